// A granule's footprint, from its G-rings or its bounding rectangle, as
// RFC 7946 wants it: exterior rings counterclockwise and holes clockwise,
// closed, whatever the text's order; a ring across the antimeridian split
// there into a MultiPolygon, with a bbox whose west is greater than its
// east; a ring around a pole closed along the antimeridian and the pole; an
// exclusion ring a hole. The rules, each kind with an example, are in
// docs/records.md. Points keep the text's digits; points made here (on the
// antimeridian, at a pole) are written in the fewest digits that read back
// as the same double.
#ifndef HDFMDX_FOOTPRINT_H
#define HDFMDX_FOOTPRINT_H

#include <string>
#include <string_view>
#include <vector>

struct GeoPoint {
    double lon = 0, lat = 0;
    std::string_view lon_text, lat_text; // the text's digits, empty for a point made here
};

struct GRing {
    std::vector<GeoPoint> points;
    bool exclusion = false; // EXCLUSIONGRINGFLAG = Y: the area outside the ring
};

struct BoundingBox {
    GeoPoint south_west, north_east; // west and south, east and north
};

using Ring = std::vector<GeoPoint>;
using Polygon = std::vector<Ring>; // the outline, then its holes

struct Footprint {
    // none: no ring and no rectangle; polygon: one or more rings within
    // -180..180; antimeridian: split there; polar: a ring around a pole;
    // rectangle: a bounding rectangle (split where west > east); globe: the
    // whole Earth.
    enum Kind { None, Polygons, Antimeridian, Polar, Rectangle, Globe } kind = None;
    std::vector<Polygon> polygons;
    BoundingBox bbox;
    // For UMM-G: each outline ring unsplit, counterclockwise (the area on the
    // left), longitudes in -180..180, closed, with its holes (counterclockwise
    // too, as UMM-G's boundaries all are).
    std::vector<Polygon> spherical;
    bool rectangle = false; // UMM-G gets bbox as a BoundingRectangle
};

const char *footprint_kind_name(Footprint::Kind kind);

// The footprint of rings (the text's G-rings, in their order) or, without
// any ring that has three points, of the rectangle, where has_rectangle;
// its bbox holds the rectangle too.
Footprint make_footprint(const std::vector<GRing> &rings, bool has_rectangle, const BoundingBox &rectangle);

// The bbox that holds every one of boxes (each across the antimeridian
// where its west is greater than its east): the latitudes' extremes and
// the shortest arc of longitude over them all, or every longitude.
BoundingBox covering(const std::vector<BoundingBox> &boxes);

// A coordinate: the text's digits, or the shortest form of the double.
void append_coordinate(std::string &out, double value, std::string_view text);

// "[lon,lat]".
void append_point(std::string &out, const GeoPoint &point);

// The GeoJSON geometry (Polygon or MultiPolygon), and the bbox array.
void append_geometry(std::string &out, const Footprint &footprint);
void append_bbox(std::string &out, const Footprint &footprint);

#endif
