// What a served file is, from its first bytes, as a local one is told
// (platform/file_kind.h).
#ifndef HDFMDX_SERVED_FACTS_H
#define HDFMDX_SERVED_FACTS_H

#include "platform/file_kind.h"
#include "remote/served_file.h"

// Unreadable, with EIO, where its first bytes cannot be had.
FileFacts recognise_served(ServedBytes &bytes);

#endif
