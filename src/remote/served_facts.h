// What a served file is, from its first bytes, as a local one is told
// (platform/file_kind.h).
#ifndef HDFMDX_SERVED_FACTS_H
#define HDFMDX_SERVED_FACTS_H

#include "platform/file_kind.h"
#include "remote/served_file.h"

// A served file's bytes as a reader of a file's takes them: a read past
// the end gives 0, one that cannot be had -1 with EIO.
class ServedReader final : public ByteReader {
public:
    explicit ServedReader(ServedBytes &bytes) : served_(bytes) {}
    long read(long offset, unsigned char *into, std::size_t size) override;

private:
    ServedBytes &served_;
};

// Unreadable, with EIO, where its first bytes cannot be had.
FileFacts recognise_served(ServedBytes &bytes);

#endif
