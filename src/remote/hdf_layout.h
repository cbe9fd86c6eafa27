// What an HDF4 file's bytes say of where its objects are, for reading
// ahead of HDF4: a DD block (the header of a block of data descriptors:
// their count and the next block's offset, then each object's tag, ref,
// offset and length) and a vdata header's class. Only hints: whatever they
// say, the bytes HDF4 reads are the server's.
#ifndef HDFMDX_HDF_LAYOUT_H
#define HDFMDX_HDF_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::uint64_t first_dd_block = 4; // after the signature
constexpr std::size_t dd_block_head = 6;
constexpr std::size_t dd_size = 12;

constexpr std::uint16_t tag_version = 30;
constexpr std::uint16_t tag_vdata_header = 1962;
constexpr std::uint16_t tag_vdata = 1963;
constexpr std::uint16_t tag_vgroup = 1965;

struct HdfObject {
    std::uint16_t tag = 0;
    std::uint16_t ref = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// A DD block's head: how many descriptors follow, and where the next
// block is (0: none).
struct DdBlockHead {
    std::uint16_t count = 0;
    std::uint64_t next = 0;
};

DdBlockHead parse_dd_block_head(const unsigned char *head);

// The objects of count descriptors at dds; the empty ones left out.
void parse_dds(const unsigned char *dds, std::size_t count, std::vector<HdfObject> &objects);

// The class a vdata header of size bytes names; false where it is not
// laid out as a vdata header.
bool vdata_header_class(const unsigned char *header, std::size_t size, std::string &name);

#endif
