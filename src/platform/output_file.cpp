// The signature check and the checked close of the output, kept apart from
// the driver so that main stays the course of a run.
#include "platform/output_file.h"

#include <sys/stat.h>

#include "platform/file_kind.h"

const char *data_file_kind(const char *output_path)
{
    // Only a regular file is read: opening a FIFO, or /dev/stdout on a pipe,
    // to look at its start would wait for a writer or take the bytes.
    struct stat status;
    if (stat(output_path, &status) != 0 || !S_ISREG(status.st_mode))
        return nullptr;
    const std::unique_ptr<std::FILE, StreamCloser> file(std::fopen(output_path, "rb"));
    unsigned char start[8] = {};
    if (!file)
        return nullptr;
    switch (signature_kind(start, std::fread(start, 1, sizeof start, file.get()))) {
    case FileKind::Hdf4: return "an HDF4";
    case FileKind::Hdf5: return "an HDF5";
    case FileKind::NetCdf: return "a netCDF";
    default: return nullptr;
    }
}

bool close_output(OutputStream output)
{
    std::FILE *stream = output.release();
    // Flushed before it is closed: not every C library's fclose reports a
    // write of what it still held that failed (Wine's msvcrt does not).
    const bool written = std::fflush(stream) == 0 && !std::ferror(stream);
    return std::fclose(stream) == 0 && written;
}
