// The ranges of remote files, asked of the parent process over an
// inherited stream, by the protocol docs/remote.md describes: OPEN a name
// (the answer its size, and how many of its first bytes the parent holds
// already, or why not), then RANGES of it, all of a round
// trip sent at once and answered in order. A FAIL from the parent, an
// answer not as the protocol has it, or the stream's end is a failure of
// the file, with its own message.
#ifndef HDFMDX_RANGE_CHANNEL_H
#define HDFMDX_RANGE_CHANNEL_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/channel.h"
#include "remote/block_cache.h"

class RangeChannel final : public RangeSource {
public:
    explicit RangeChannel(int descriptor) : channel_(descriptor) {}
    bool usable() const { return channel_.open(); }
    // Opens name for the ranges after it: its size, and held, the bytes
    // from its start that the parent has at hand (0 where it does not say);
    // false, with why, when the parent cannot serve it.
    bool open(const char *name, std::uint64_t &size, std::uint64_t &held, std::string &why);
    bool fetch(const std::vector<Range> &ranges, std::vector<std::string> &bytes, std::string &why) override;

private:
    bool answer(const char *word, std::string &rest, std::string &why);

    Channel channel_;
    bool broken_ = false;
};

#endif
