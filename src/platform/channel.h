// A stream to the parent process, inherited as a descriptor (one end of a
// socket pair): whole writes, exact reads and lines. channel_posix.cpp,
// and channel_none.cpp where there is none.
#ifndef HDFMDX_CHANNEL_H
#define HDFMDX_CHANNEL_H

#include <cstddef>
#include <string>

class Channel {
public:
    explicit Channel(int descriptor) : descriptor_(descriptor) {}
    // Whether descriptor is open in this process.
    bool open() const;
    bool write_all(const char *bytes, std::size_t size);
    // Exactly size bytes; false at an error or the end of the stream.
    bool read_exact(char *bytes, std::size_t size);
    // One line, its newline dropped; false at an error, the end of the
    // stream, or a line longer than limit.
    bool read_line(std::string &line, std::size_t limit);

private:
    int descriptor_;
};

#endif
