// Whether two paths name one file on Windows, where stat gives every file
// the inode 0: the volume serial number and file index of each, asked of a
// handle opened for no access at all, so that nothing is read or locked.
// Paths are taken in the process's code page, as fopen and HDF4 take them.
#include "platform/output_file.h"

#include <windows.h>

namespace {

// Owns a Windows file handle; INVALID_HANDLE_VALUE holds none.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

bool identify(const char *path, BY_HANDLE_FILE_INFORMATION &information)
{
    // Backup semantics let a folder be opened too: it is a file like another here.
    const FileHandle file(CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.get() != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file.get(), &information);
}

} // namespace

bool is_same_file(const char *output_path, const char *input_path)
{
    BY_HANDLE_FILE_INFORMATION output;
    BY_HANDLE_FILE_INFORMATION input;
    return identify(output_path, output) && identify(input_path, input) &&
           output.dwVolumeSerialNumber == input.dwVolumeSerialNumber &&
           output.nFileIndexHigh == input.nFileIndexHigh && output.nFileIndexLow == input.nFileIndexLow;
}
