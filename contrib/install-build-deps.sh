#!/bin/sh
# Installs what building and testing hdfmdx needs on Debian or Ubuntu (as
# root): CMake, make, g++, HDF4 and its tools, HDF5 (for hdfmdx-json's
# HDF-EOS5 granules), valgrind and GoogleTest. It
# never removes or upgrades a package: where libhdf4-alt-dev (the HDF4 that
# GDAL's development files bring) is installed, it builds on that one rather
# than swap in libhdf4-dev, which cannot stand beside it.
#
# usage: contrib/install-build-deps.sh
set -eu
if dpkg-query -W -f='${Status}' libhdf4-alt-dev 2>/dev/null | grep -q 'ok installed'; then
    hdf4=libhdf4-alt-dev
else
    hdf4=libhdf4-dev
fi
apt-get update -q
apt-get install -y -q --no-remove --no-upgrade cmake make g++ "$hdf4" hdf4-tools libhdf5-dev valgrind libgtest-dev
