// Group extraction: copies the numbered chunk attributes of one metadata
// group (CoreMetadata.0 to CoreMetadata.9, say) from an HDF4 file into an
// open output stream, one opening of the file per group, nothing added.
#ifndef HDFMDX_METADATA_GROUP_H
#define HDFMDX_METADATA_GROUP_H

#include <cstdint>
#include <cstdio>

#include "granule/chunk_text.h"
#include "granule/hdf_handle.h"

// Owns an SD file identifier from SDstart to SDend.
int sd_end(std::int32_t sd_id);
using SdFile = HdfHandle<sd_end>;

// Writes every chunk of group (0 to 2, chunk_names.h) that exists, in index
// order, and returns 0. An input that cannot be opened ends the process
// with status 1.
int extract_metadata_group(const char *input_path, std::FILE *output, int group);

// The same course, except that an input that cannot be opened is reported
// and returns 1, so that a caller that must go on (the fuzz target) can end
// its run there without ending the process.
int copy_metadata_group(const char *input_path, std::FILE *output, int group);

// Writes one chunk's value as text: 0 when written, 1 when absent or skipped.
int copy_metadata_chunk(std::int32_t sd_id, std::FILE *output, const char *chunk_name);

// What became of one chunk: its text read, no such attribute, or an
// attribute that could not be described, buffered or read.
enum ChunkResult { ChunkTaken, ChunkAbsent, ChunkNotDescribed, ChunkNotBuffered, ChunkNotRead };

// Reads the chunk's value, up to its first zero byte, into text when the
// result is ChunkTaken; count is the value count the library gave, for the
// message of a buffer not had.
ChunkResult read_metadata_chunk(std::int32_t sd_id, const char *chunk_name, ChunkText &text, std::int32_t &count);

// The same for the global attribute at attr_index.
ChunkResult read_attribute_text(std::int32_t sd_id, std::int32_t attr_index, ChunkText &text, std::int32_t &count);

// The message of a chunk that exists but was not taken, on the standard
// error stream; nothing for one taken or absent.
void report_chunk(ChunkResult result, const char *chunk_name, std::int32_t count);

#endif
