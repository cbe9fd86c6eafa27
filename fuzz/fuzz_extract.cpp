// Fuzz target: each input is written to a file and extracted the way a run
// of hdfmdx extracts it, all three groups and thirty chunk names, into
// /dev/null. An opening HDF4 refuses ends a real run at that group (HDF4
// may open a file once and refuse the same bytes later), so it ends the
// target's call there too, without ending the process as the tool does.
// Then the same file is read as hdfmdx-json first reads it, through the
// V interface.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "names/chunk_names.h"
#include "granule/metadata_group.h"
#include "granule/metadata_vdatas.h"

namespace {

std::string input_path()
{
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/hdfmdx-fuzz-" + std::to_string(getpid()) + ".hdf";
}

bool write_input(const std::string &path, const std::uint8_t *data, std::size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd == -1)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        ok = n > 0;
        done += ok ? std::size_t(n) : 0;
    }
    return close(fd) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::string path = input_path();
    static std::FILE *const output = std::fopen("/dev/null", "w");
    if (output == nullptr || !write_input(path, data, size))
        std::abort();

    for (int group = 0; group < metadata_group_count; ++group)
        if (copy_metadata_group(path.c_str(), output, group) != 0)
            break;
    MetadataChunks chunks;
    read_metadata_vdatas(open_v_file(path.c_str()), chunks);
    return 0;
}
