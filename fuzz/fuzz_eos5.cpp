// Fuzz target of the HDF-EOS5 reading: any bytes, served to the HDF5
// library through the program's own file driver as a granule on a server
// is, and its ECS datasets read as hdfmdx-json reads them. Every text must
// end at its first zero byte and be no longer than the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "eos5/eos5_metadata.h"

namespace {

class Memory final : public ByteReader {
public:
    Memory(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    long read(long offset, unsigned char *into, std::size_t size) override
    {
        if (offset < 0 || std::size_t(offset) >= size_)
            return 0;
        size = std::min(size, size_ - std::size_t(offset));
        std::memcpy(into, data_ + offset, size);
        return long(size);
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Memory memory(data, size);
    const Eos5Metadata metadata = read_eos5_metadata("fuzz-input.he5", size, &memory);
    for (const Eos5Text &text : metadata.texts)
        if (text.bytes && (text.size > size || std::strlen(text.bytes.get()) != text.size))
            std::abort();
    return 0;
}
