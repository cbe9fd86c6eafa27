// A file whose bytes come from the program rather than the file system: a
// granule on a server, read by ranges. While one is served, the C
// library's fopen of its name for reading (which is how HDF4 opens a
// file) gives a stream of those bytes; every other name opens as before.
// Built on the GNU C library's cookie streams, with fopen interposed in a
// build that loads HDF4 as shared libraries and wrapped at the link in one
// that links it in; other systems serve nothing.
#ifndef HDFMDX_SERVED_FILE_H
#define HDFMDX_SERVED_FILE_H

#include <cstddef>
#include <cstdint>

class ServedBytes {
public:
    virtual std::uint64_t size() const = 0;
    // size bytes at offset (all inside the file) into bytes; false when
    // they cannot be had, which fails the stream's read.
    virtual bool read_at(std::uint64_t offset, unsigned char *bytes, std::size_t size) = 0;

protected:
    ~ServedBytes() = default;
};

// The most of a file that is fetched whole, for the netCDF reading, which
// opens and reads a descriptor.
constexpr std::uint64_t served_descriptor_limit = 256ULL * 1024 * 1024;

// Whether this build can serve a file at all.
bool files_can_be_served();

// Serves bytes under name until the next call (nullptr: none); name and
// bytes must outlive it. Nothing where files cannot be served.
void serve_file(const char *name, ServedBytes *bytes);

#endif
