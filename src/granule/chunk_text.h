// One chunk's text: its bytes up to the value's first zero byte, in a buffer
// of its own from std::malloc that ends in a zero byte, owned until it is
// moved on or released.
#ifndef HDFMDX_CHUNK_TEXT_H
#define HDFMDX_CHUNK_TEXT_H

#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <utility>

class ChunkText {
public:
    ChunkText() = default;
    // Takes bytes (length of them, then a zero byte), from std::malloc.
    ChunkText(char *bytes, std::size_t length) : bytes_(bytes), length_(length) {}
    ~ChunkText() { std::free(bytes_); }
    ChunkText(ChunkText &&other) noexcept : bytes_(std::exchange(other.bytes_, nullptr)), length_(other.length_) {}
    ChunkText &operator=(ChunkText &&other) noexcept
    {
        std::swap(bytes_, other.bytes_);
        std::swap(length_, other.length_);
        return *this;
    }
    ChunkText(const ChunkText &) = delete;
    ChunkText &operator=(const ChunkText &) = delete;

    explicit operator bool() const { return bytes_ != nullptr; }
    std::string_view view() const { return {bytes_, length_}; }
    std::size_t size() const { return length_; }
    // The buffer, now the caller's to free.
    [[nodiscard]] char *release() { return std::exchange(bytes_, nullptr); }

private:
    char *bytes_ = nullptr;
    std::size_t length_ = 0;
};

#endif
