// The owner of one HDF4 identifier (a file's, a vgroup's, a vdata's): move
// only, closed by its library's call at the end unless it is FAIL.
#ifndef HDFMDX_HDF_HANDLE_H
#define HDFMDX_HDF_HANDLE_H

#include <cstdint>
#include <utility>

template <auto close>
class HdfHandle {
public:
    HdfHandle() = default;
    explicit HdfHandle(std::int32_t id) : id_(id) {}
    ~HdfHandle()
    {
        if (id_ != -1)
            close(id_);
    }
    HdfHandle(HdfHandle &&other) noexcept : id_(std::exchange(other.id_, -1)) {}
    HdfHandle &operator=(HdfHandle &&other) noexcept
    {
        std::swap(id_, other.id_);
        return *this;
    }
    HdfHandle(const HdfHandle &) = delete;
    HdfHandle &operator=(const HdfHandle &) = delete;

    std::int32_t id() const { return id_; }
    explicit operator bool() const { return id_ != -1; }

private:
    std::int32_t id_ = -1;
};

#endif
