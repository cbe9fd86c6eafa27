// The signature check and the checked close of the output, kept apart from
// the driver so that main stays the course of a run.
#include "output_file.h"

#include <sys/stat.h>

#include <cstring>

const char *data_file_kind(const char *output_path)
{
    // Only a regular file is read: opening a FIFO, or /dev/stdout on a pipe,
    // to look at its start would wait for a writer or take the bytes.
    struct stat status;
    if (stat(output_path, &status) != 0 || !S_ISREG(status.st_mode))
        return nullptr;
    const std::unique_ptr<std::FILE, StreamCloser> file(std::fopen(output_path, "rb"));
    char start[8] = {};
    if (!file || std::fread(start, 1, sizeof start, file.get()) < 4)
        return nullptr;
    if (std::memcmp(start, "\x0e\x03\x13\x01", 4) == 0)
        return "an HDF4";
    if (std::memcmp(start, "\x89HDF\r\n\x1a\n", 8) == 0)
        return "an HDF5";
    if (std::memcmp(start, "CDF", 3) == 0 && (start[3] == 1 || start[3] == 2 || start[3] == 5))
        return "a netCDF";
    return nullptr;
}

bool close_output(OutputStream output)
{
    std::FILE *stream = output.release();
    // Flushed before it is closed: not every C library's fclose reports a
    // write of what it still held that failed (Wine's msvcrt does not).
    const bool written = std::fflush(stream) == 0 && !std::ferror(stream);
    return std::fclose(stream) == 0 && written;
}
