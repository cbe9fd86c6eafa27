// The protocol's client side: lines of ASCII, a name and the data by their
// lengths.
#include "remote/range_channel.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t line_limit = 4096;
constexpr const char *stream_ended = "the process serving its ranges ended the stream";

// A decimal number that is the whole of text.
bool parse_count(const std::string &text, std::uint64_t &value)
{
    // Nineteen digits at most, so strtoull cannot overflow: 9999999999999999999 is below 2^64.
    // Signs and leading blanks, which strtoull would take, are refused, as is an empty text.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

} // namespace

// rest is set only on success. A FAIL leaves broken_ unset, since the stream is still in step and
// another request can follow; an ended stream or an unexpected line sets it, and open and fetch
// then refuse without writing.
bool RangeChannel::answer(const char *word, std::string &rest, std::string &why)
{
    std::string line;
    if (!channel_.read_line(line, line_limit)) {
        broken_ = true;
        why = stream_ended;
        return false;
    }
    if (line.compare(0, 5, "FAIL ") == 0) {
        why = line.substr(5);
        return false;
    }
    const std::size_t length = std::strlen(word);
    // The word must be followed by a blank: "SIZE 100 20" leaves "100 20" in rest, while a bare
    // "SIZE" or "SIZED 100" breaks the channel.
    if (line.compare(0, length, word) != 0 || line.size() <= length || line[length] != ' ') {
        broken_ = true;
        why = "the process serving its ranges answered \"" + line.substr(0, 80) + "\", not " + word;
        return false;
    }
    rest = line.substr(length + 1);
    return true;
}

bool RangeChannel::open(const char *name, std::uint64_t &size, std::uint64_t &held, std::string &why)
{
    if (broken_) {
        why = stream_ended;
        return false;
    }
    // The name follows its line by byte count, with no newline of its own, so blanks or newlines
    // in it need no escaping.
    const std::size_t length = std::strlen(name);
    const std::string request = "OPEN " + std::to_string(length) + "\n";
    std::string rest;
    if (!channel_.write_all(request.data(), request.size()) || !channel_.write_all(name, length)) {
        broken_ = true;
        why = std::string("cannot ask the process serving its ranges: ") + std::strerror(errno);
        return false;
    }
    if (!answer("SIZE", rest, why))
        return false;
    const std::size_t blank = rest.find(' ');
    held = 0;
    // "100 20" gives size 100 and held 20; "100" alone leaves held 0; "100 200" is refused, as no
    // more can be held than there is.
    if (!parse_count(rest.substr(0, blank), size) ||
        (blank != std::string::npos && (!parse_count(rest.substr(blank + 1), held) || held > size))) {
        broken_ = true;
        why = "the process serving its ranges gave the size \"" + rest.substr(0, 80) + "\"";
        return false;
    }
    return true;
}

bool RangeChannel::fetch(const std::vector<Range> &ranges, std::vector<std::string> &bytes, std::string &why)
{
    if (broken_) {
        why = stream_ended;
        return false;
    }
    std::string request = "RANGES " + std::to_string(ranges.size()) + "\n";
    for (const Range &range : ranges)
        request += std::to_string(range.offset) + " " + std::to_string(range.length) + "\n";
    if (!channel_.write_all(request.data(), request.size())) {
        broken_ = true;
        why = std::string("cannot ask the process serving its ranges: ") + std::strerror(errno);
        return false;
    }
    bytes.assign(ranges.size(), std::string());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        std::string rest;
        std::uint64_t length = 0;
        // A failure here leaves the earlier ranges' bytes filled and the later ones empty, so
        // bytes is whole only when fetch returns true.
        if (!answer("DATA", rest, why))
            return false;
        if (!parse_count(rest, length) || length != ranges[i].length) {
            // The bytes that follow cannot be told from the next answer.
            broken_ = true;
            why = "the range at " + std::to_string(ranges[i].offset) + " came back with " + rest.substr(0, 20) +
                  " of its " + std::to_string(ranges[i].length) + " bytes";
            return false;
        }
        // The length has been matched to the range asked for, so an answer cannot make this
        // allocate more than that.
        bytes[i].resize(length);
        if (!channel_.read_exact(&bytes[i][0], length)) {
            broken_ = true;
            why = stream_ended;
            return false;
        }
    }
    return true;
}
