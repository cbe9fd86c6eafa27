// Whether two paths name one file, on systems whose stat tells files apart
// by device and inode: the same path, another path to it, a symbolic link
// either way, a hard link.
#include "platform/output_file.h"

#include <sys/stat.h>

bool is_same_file(const char *output_path, const char *input_path)
{
    struct stat output_status;
    struct stat input_status;
    return stat(output_path, &output_status) == 0 && stat(input_path, &input_status) == 0 &&
           output_status.st_dev == input_status.st_dev && output_status.st_ino == input_status.st_ino;
}
