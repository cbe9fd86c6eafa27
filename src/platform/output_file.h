// The output file: its owner, the checks that keep a run from truncating its
// own input or another data file, and the checked close that tells a
// complete file from a lost one.
#ifndef HDFMDX_OUTPUT_FILE_H
#define HDFMDX_OUTPUT_FILE_H

#include <cstdio>
#include <memory>

struct StreamCloser {
    void operator()(std::FILE *stream) const { std::fclose(stream); }
};

// Closes the stream on every path; close_output closes it with a check.
using OutputStream = std::unique_ptr<std::FILE, StreamCloser>;

// True when output_path exists and is the same file as input_path, under
// whatever name or link.
bool is_same_file(const char *output_path, const char *input_path);

// What kind of data file output_path already holds, named for a message
// ("an HDF4", "an HDF5", "a netCDF"), told by the signature at its start as
// file(1) tells it; null when it is no regular file or holds none of them.
const char *data_file_kind(const char *output_path);

// True when every write reached the file and it closed cleanly.
bool close_output(OutputStream output);

#endif
