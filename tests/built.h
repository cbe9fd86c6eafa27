// The paths of what this build made that the suites run. CMake writes
// their definitions into the build folder (built.cpp), so that the suites'
// own sources name no build folder and compile to the same objects in
// every build of one clone.
#pragma once

namespace built {

extern const char hdfmdx[];
extern const char hdfmdx_json[];
extern const char hdfmdx_chunks[];
// The minimal reader, on the same HDF4, that the damage and confinement tests judge by.
extern const char hdfmdx_reference[];
// The stand-in for a hostile granule, preloaded in front of HDF4's SDstart.
extern const char hostile_library[];
// The folder of the filter plugin the HDF-EOS5 tests put on HDF5's path.
extern const char plugin_dir[];

} // namespace built
