// The checked close of the output, kept apart from the driver so that main
// stays the course of a run.
#include "output_file.h"

bool close_output(OutputStream output)
{
    std::FILE *stream = output.release();
    // Flushed before it is closed: not every C library's fclose reports a
    // write of what it still held that failed (Wine's msvcrt does not).
    const bool written = std::fflush(stream) == 0 && !std::ferror(stream);
    return std::fclose(stream) == 0 && written;
}
