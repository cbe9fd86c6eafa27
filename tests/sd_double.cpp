// The stand-in's SD calls: SDstart hands out one identifier, SDfindattr
// matches names exactly, and the other calls serve or fail as scripted.
#include "sd_double.h"

#include <cstring>

#include <mfhdf.h>

namespace {

// The script and log that all the calls below share; an attribute's position here is the index
// SDfindattr returns.
std::vector<FakeAttribute> attributes;
std::vector<std::string> calls;
bool open_fails = false;
constexpr int32 fake_sd_id = 0x50000;

bool known(int32 sd_id, int32 index)
{
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    return sd_id == fake_sd_id && index >= 0 && std::size_t(index) < attributes.size();
}

} // namespace

void fake_sd_reset(std::vector<FakeAttribute> new_attributes, bool new_open_fails)
{
    attributes = std::move(new_attributes);
    open_fails = new_open_fails;
    // Clearing the log keeps one test's calls out of the next.
    calls.clear();
}

const std::vector<std::string> &fake_sd_calls()
{
    // This is the live log: later calls appear in it and a reset empties it.
    return calls;
}

extern "C" {

int32 SDstart(const char *name, int32 accs)
{
    calls.push_back("SDstart " + std::string(name) + " " + std::to_string(accs));
    return open_fails ? FAIL : fake_sd_id;
}

intn SDend(int32 fid)
{
    // Logs "SDend 1" for the identifier SDstart hands out and "SDend 0" for another.
    calls.push_back("SDend " + std::to_string(fid == fake_sd_id));
    return fid == fake_sd_id ? SUCCEED : FAIL;
}

int32 SDfindattr(int32 id, const char *attrname)
{
    calls.push_back("SDfindattr " + std::string(attrname));
    // A foreign identifier skips the loop and fails; of equal names the first wins.
    for (std::size_t i = 0; id == fake_sd_id && i < attributes.size(); ++i)
        if (attributes[i].name == attrname)
            return int32(i);
    return FAIL;
}

intn SDattrinfo(int32 id, int32 idx, char *name, int32 *nt, int32 *count)
{
    calls.push_back("SDattrinfo " + std::to_string(idx));
    if (!known(id, idx) || attributes[idx].fault == FakeAttribute::InfoFails)
        return FAIL;
    std::strcpy(name, attributes[idx].name.c_str());
    *nt = attributes[idx].number_type;
    *count = attributes[idx].count;
    return SUCCEED;
}

intn SDreadattr(int32 id, int32 idx, void *buf)
{
    calls.push_back("SDreadattr " + std::to_string(idx));
    if (!known(id, idx) || attributes[idx].fault == FakeAttribute::ReadFails)
        return FAIL;
    // The value's own size decides what is copied, not the scripted count, so buf must have room
    // for all of it.
    std::memcpy(buf, attributes[idx].value.data(), attributes[idx].value.size());
    return SUCCEED;
}

} // extern "C"
