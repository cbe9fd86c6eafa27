// The grids a granule's StructMetadata states (HDF-EOS's GridStructure):
// each grid's name, size, data fields and, where its GCTP projection is
// one PROJ knows, the affine transform of its pixels and its CRS as WKT2,
// computed as GDAL's HDF4 driver reads the same grid. Views into the
// parsed StructMetadata, which outlives them.
#ifndef HDFMDX_GRIDS_H
#define HDFMDX_GRIDS_H

#include <string>
#include <string_view>
#include <vector>

#include "odl/odl_parser.h"

struct Grid {
    std::string_view name;
    std::string_view projection; // GCTP_SNSOID, GCTP_GEO, ... (HDF-EOS5's HE5_GCTP_SNSOID read as GCTP_SNSOID)
    long columns = 0, rows = 0;  // XDim, YDim
    std::vector<std::string_view> fields;
    // Where the projection is known and the corners are numbers: GDAL's
    // geotransform as STAC's proj:transform (x pixel size, 0, x of the
    // upper left corner, 0, y pixel size, y of the upper left corner), the
    // CRS's EPSG code where one exists (0 otherwise), and what its WKT is
    // made of.
    bool placed = false;
    double transform[6] = {0, 0, 0, 0, 0, 0};
    int epsg = 0;
    std::string ellipsoid;
    double major = 0, minor = 0;
    std::vector<double> params; // ProjParams
};

// Every grid of GridStructure, in the text's order (GRID_1, GRID_2, ...).
std::vector<Grid> grids_of(const OdlDocument &structure);

// A placed grid's CRS as WKT 2.
std::string grid_wkt2(const Grid &grid);

// A GCTP packed degrees-minutes-seconds angle (DDDMMMSSS.SS) in degrees.
double packed_degrees(double packed);

#endif
