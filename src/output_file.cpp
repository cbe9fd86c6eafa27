// The output file's checks, kept apart from the driver so that main stays
// the course of a run.
#include "output_file.h"

#include <sys/stat.h>

bool is_same_file(const char *output_path, const char *input_path)
{
    struct stat output_status;
    struct stat input_status;
    return stat(output_path, &output_status) == 0 && stat(input_path, &input_status) == 0 &&
           output_status.st_dev == input_status.st_dev && output_status.st_ino == input_status.st_ino;
}

bool close_output(OutputStream output)
{
    std::FILE *stream = output.release();
    const bool written = !std::ferror(stream);
    return std::fclose(stream) == 0 && written;
}
