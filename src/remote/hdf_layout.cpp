// HDF4's big-endian descriptors and vdata headers, read as HDF4 reads them.
#include "remote/hdf_layout.h"

namespace {

std::uint16_t u16(const unsigned char *at)
{
    return std::uint16_t(at[0] << 8 | at[1]);
}

std::uint32_t u32(const unsigned char *at)
{
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
}

} // namespace

DdBlockHead parse_dd_block_head(const unsigned char *head)
{
    return {u16(head), u32(head + 2)};
}

void parse_dds(const unsigned char *dds, std::size_t count, std::vector<HdfObject> &objects)
{
    constexpr std::uint16_t tag_null = 1;
    for (std::size_t i = 0; i < count; ++i, dds += dd_size) {
        const HdfObject object{u16(dds), u16(dds + 2), u32(dds + 4), u32(dds + 8)};
        if (object.tag != tag_null && object.tag != 0 && object.length > 0)
            objects.push_back(object);
    }
}

bool vdata_header_class(const unsigned char *header, std::size_t size, std::string &name)
{
    // interlace, records, record size, field count; then per field its
    // type, size, offset and order; then the fields' names, the vdata's
    // name and its class, each a length and its characters.
    std::size_t at = 10;
    if (size < at)
        return false;
    const std::size_t fields = u16(header + 8);
    at += fields * 8;
    for (std::size_t i = 0; i < fields + 1; ++i) {
        if (at + 2 > size)
            return false;
        at += 2 + u16(header + at);
    }
    if (at + 2 > size)
        return false;
    const std::size_t length = u16(header + at);
    if (at + 2 + length > size)
        return false;
    name.assign(reinterpret_cast<const char *>(header + at + 2), length);
    return true;
}
