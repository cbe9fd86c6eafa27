// Group extraction through HDF4's SD interface. Each group is one opening
// of the input; each chunk's value lives in a buffer of its own, released
// before the next chunk is looked up.
#include "granule/metadata_group.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include <mfhdf.h>

#include "names/chunk_names.h"

static_assert(std::is_same<int32, std::int32_t>::value, "HDF4's int32 is the header's int32_t");

namespace {

struct BufferFreer {
    void operator()(char *buffer) const { std::free(buffer); }
};
using ValueBuffer = std::unique_ptr<char[], BufferFreer>;

// The value plus one zero byte, so that it always reads as a terminated
// string. Null when no buffer can hold it: a negative count, a type whose
// size the library does not know, a size memory cannot address, or an
// allocation that fails.
ValueBuffer value_buffer(int32 number_type, int32 count, std::size_t &value_bytes)
{
    const int value_size = DFKNTsize(number_type);
    if (count < 0 || value_size <= 0)
        return nullptr;
    const std::uint64_t bytes = std::uint64_t(count) * std::uint64_t(value_size);
    if (bytes >= std::numeric_limits<std::size_t>::max())
        return nullptr;
    value_bytes = std::size_t(bytes);
    return ValueBuffer(static_cast<char *>(std::malloc(value_bytes + 1)));
}

} // namespace

int sd_end(std::int32_t sd_id)
{
    return SDend(sd_id);
}

ChunkResult read_metadata_chunk(std::int32_t sd_id, const char *chunk_name, ChunkText &text, std::int32_t &count)
{
    const int32 attr_index = SDfindattr(sd_id, chunk_name);
    if (attr_index == -1)
        return ChunkAbsent;
    return read_attribute_text(sd_id, attr_index, text, count);
}

ChunkResult read_attribute_text(std::int32_t sd_id, std::int32_t attr_index, ChunkText &text, std::int32_t &count)
{
    char attr_name[H4_MAX_NC_NAME + 1];
    int32 number_type = 0;
    count = 0;
    if (SDattrinfo(sd_id, attr_index, attr_name, &number_type, &count) == -1)
        return ChunkNotDescribed;

    std::size_t value_bytes = 0;
    ValueBuffer value = value_buffer(number_type, count, value_bytes);
    if (!value)
        return ChunkNotBuffered;
    if (SDreadattr(sd_id, attr_index, value.get()) == -1)
        return ChunkNotRead;
    value[value_bytes] = '\0';
    const std::size_t length = std::strlen(value.get());
    text = ChunkText(value.release(), length);
    return ChunkTaken;
}

void report_chunk(ChunkResult result, const char *chunk_name, std::int32_t count)
{
    switch (result) {
    case ChunkNotDescribed:
        std::fprintf(stderr, "SDattrinfo failed for existing attribute %s.\n", chunk_name);
        break;
    case ChunkNotBuffered: std::fprintf(stderr, "Unable to allocate %d bytes for %s.\n", int(count), chunk_name); break;
    case ChunkNotRead: std::fprintf(stderr, "Unable to read attribute %s.\n", chunk_name); break;
    case ChunkTaken:
    case ChunkAbsent: break;
    }
}

int copy_metadata_chunk(std::int32_t sd_id, std::FILE *output, const char *chunk_name)
{
    std::int32_t count = 0;
    ChunkText text;
    const ChunkResult result = read_metadata_chunk(sd_id, chunk_name, text, count);
    if (result == ChunkTaken)
        std::fwrite(text.view().data(), 1, text.size(), output);
    report_chunk(result, chunk_name, count);
    return result == ChunkTaken ? 0 : 1;
}

int copy_metadata_group(const char *input_path, std::FILE *output, int group)
{
    const SdFile input(SDstart(input_path, DFACC_READ));
    if (!input) {
        std::fprintf(stderr, "Unable to open HDF file %s \n", input_path);
        return 1;
    }
    for (int index = 0; index < chunks_per_group; ++index)
        copy_metadata_chunk(input.id(), output, metadata_chunk_name(group * chunks_per_group + index));
    return 0;
}

int extract_metadata_group(const char *input_path, std::FILE *output, int group)
{
    if (copy_metadata_group(input_path, output, group) != 0)
        std::exit(1);
    return 0;
}
