// A stand-in for the SD calls that group extraction makes, linked in place
// of libmfhdf so that the unit tests can make any call fail on purpose.
#ifndef HDFMDX_SD_DOUBLE_H
#define HDFMDX_SD_DOUBLE_H

#include <cstdint>
#include <string>
#include <vector>

struct FakeAttribute {
    enum Fault { None, InfoFails, ReadFails };
    std::string name;
    std::int32_t number_type;
    std::int32_t count;
    std::string value; // the bytes SDreadattr stores
    Fault fault = None;
};

// The global attributes of the one file the stand-in knows; SDstart fails
// for any path when open_fails is set.
void fake_sd_reset(std::vector<FakeAttribute> attributes, bool open_fails = false);

// Every SD call made since the reset, one line each ("SDfindattr CoreMetadata.0").
const std::vector<std::string> &fake_sd_calls();

#endif
