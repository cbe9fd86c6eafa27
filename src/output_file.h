// The output file: its owner, the check that keeps a run from truncating its
// own input, and the checked close that tells a complete file from a lost one.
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

// True when every write reached the file and it closed cleanly.
bool close_output(OutputStream output);

#endif
