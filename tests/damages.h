// Damaged granules for the tests: a granule from the fixture writer with
// text, data sets and their attributes, cut short at many lengths and
// overwritten at many places (fixed seeds, so every run sees the same
// files), and the inputs kept from fuzzing.
#ifndef HDFMDX_DAMAGES_H
#define HDFMDX_DAMAGES_H

#include <ostream>
#include <string>
#include <vector>

#include "fixture_writer.h"
#include "run_tool.h"

FixtureGranule whole_granule();

struct Damage {
    enum Kind { Cut, Overwrite, Kept } kind;
    unsigned n;       // Cut: a share of the length in 1/64ths, or below 8 a few bytes; Overwrite: the seed
    std::string kept; // Kept: an input the fuzzer found, from the folder of regressions
};

// 65 cuts, overwrites with seeds 1 to overwrites, and the files in
// kept_folder (none when it is empty).
std::vector<Damage> damages(unsigned overwrites, const std::string &kept_folder);
std::string damage_name(const Damage &damage);
void PrintTo(const Damage &damage, std::ostream *os);
// whole's bytes with the damage done.
std::string damaged(const std::string &whole, const Damage &damage);

// Whether a run ended in a sanitizer's report (status 86) of a fault
// inside HDF4: the first frame past the sanitizer's own interceptors is in
// one of the HDF4 libraries the build links.
bool reported_inside_hdf4(const RunResult &run);

#endif
