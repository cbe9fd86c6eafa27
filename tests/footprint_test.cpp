// The footprint rules on a table of rings: each ring's GeoJSON geometry,
// bbox and kind, and its UMM-G outline, whatever the order the text gives
// its points in; the real granules' rings among them (MOD09GA's tile across
// the antimeridian, MOD10_L2's swath around the north pole, AMSR-E's whole
// globe) and rings of our own around each pole; each UMM-G ring through
// CMR's checks.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/footprint.h"

namespace {

struct Point {
    double lon, lat;
};

// Passes the points on in the order given, neither closed nor turned, so ordering and closing are
// left to make_footprint. The two remaining fields of each point stay empty.
GRing ring(const std::vector<Point> &points, bool exclusion = false)
{
    GRing out;
    for (const Point &p : points)
        out.points.push_back({p.lon, p.lat, {}, {}});
    out.exclusion = exclusion;
    return out;
}

// Corners go in as west-south, then east-north. A west greater than east, such as box(170, -10,
// -170, 10), stands for a rectangle across the antimeridian.
BoundingBox box(double west, double south, double east, double north)
{
    return {{west, south, {}, {}}, {east, north, {}, {}}};
}

std::string geometry(const Footprint &footprint)
{
    std::string out;
    append_geometry(out, footprint);
    return out;
}

std::string bbox(const Footprint &footprint)
{
    std::string out;
    append_bbox(out, footprint);
    return out;
}

double wrapped(double degrees)
{
    while (degrees > 180)
        degrees -= 360;
    while (degrees <= -180)
        degrees += 360;
    return degrees;
}

// True only when each segment's ends lie strictly on opposite sides of the other. An end that
// touches the other segment, or collinear points, gives a side of 0 and a product that is not
// negative, so that is no crossing.
bool crosses(const Point &a, const Point &b, const Point &c, const Point &d)
{
    const auto side = [](const Point &p, const Point &q, const Point &r) {
        // Positive when r lies to the left of the direction from p to q, negative to the right;
        // only the sign is returned.
        const double cross = (q.lon - p.lon) * (r.lat - p.lat) - (q.lat - p.lat) * (r.lon - p.lon);
        return (cross > 0) - (cross < 0);
    };
    return side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0;
}

// CMR's checks of a UMM-G boundary: closed, no point twice, not crossing
// itself, counterclockwise (the area on its left), and holding at most one
// pole: a ring around a pole has it on its left, eastward around the north
// pole and westward around the south one.
void expect_cmr_ring(const Ring &ring, const std::string &what)
{
    // Three corners and the closing point are the least a ring can have. The assertion also guards
    // front() and back() below; it leaves this helper only, and the calling test goes on.
    ASSERT_GE(ring.size(), 4u) << what;
    EXPECT_TRUE(ring.front().lon == ring.back().lon && ring.front().lat == ring.back().lat) << what;
    std::vector<Point> unwrapped{{ring.front().lon, ring.front().lat}};
    for (std::size_t i = 1; i < ring.size(); ++i) {
        // Each point is compared with all before it, exactly and without tolerance. The last point
        // is exempt, since it has to repeat the first.
        for (std::size_t j = 0; j < i && i + 1 < ring.size(); ++j)
            EXPECT_FALSE(ring[i].lon == ring[j].lon && ring[i].lat == ring[j].lat) << what << ": point " << i << " again";
        // Longitudes are summed from the shortest steps, so a ring across the antimeridian becomes
        // continuous: after -179.993 the point 179.848 is placed at -180.152. The planar tests
        // below would otherwise see an edge running almost all the way round the globe.
        unwrapped.push_back({unwrapped.back().lon + wrapped(ring[i].lon - ring[i - 1].lon), ring[i].lat});
    }
    // The sum of the steps is near 0 for an ordinary ring and near 360 or -360 for one around a
    // pole. The expected ring at 70 south, from -90 to 180, 90, 0 and back, takes four steps of
    // -90 and gives -360.
    const double winding = unwrapped.back().lon - unwrapped.front().lon;
    if (std::abs(winding) > 180) {
        // The sign of the summed latitudes tells which pole is meant. An unwrapped ring around a
        // pole does not end where it began, so the area and crossing tests do not apply and the
        // function returns early.
        double latitudes = 0;
        for (const GeoPoint &p : ring)
            latitudes += p.lat;
        EXPECT_EQ(winding > 0, latitudes > 0) << what << ": its pole on the right";
        return;
    }
    EXPECT_NEAR(winding, 0, 1e-9) << what;
    // The shoelace sum is twice the signed area, positive when counterclockwise. The square from
    // 10 to 20 east and 0 to 10 north gives 0 + 200 + 100 - 100 = 200, twice its area of 100.
    double twice = 0;
    for (std::size_t i = 0; i + 1 < unwrapped.size(); ++i)
        twice += unwrapped[i].lon * unwrapped[i + 1].lat - unwrapped[i + 1].lon * unwrapped[i].lat;
    EXPECT_GT(twice, 0) << what << ": clockwise";
    // Starting at i + 2 leaves out the following edge, which shares an endpoint with edge i. Every
    // other pair is tested once.
    for (std::size_t i = 0; i + 1 < unwrapped.size(); ++i)
        for (std::size_t j = i + 2; j + 1 < unwrapped.size(); ++j) {
            // The summed longitude of the last point may differ from the first by rounding, so
            // this pair could otherwise look like a crossing.
            if (i == 0 && j + 2 == unwrapped.size())
                continue; // the first and the last edge meet at the first point
            EXPECT_FALSE(crosses(unwrapped[i], unwrapped[i + 1], unwrapped[j], unwrapped[j + 1]))
                << what << ": edges " << i << " and " << j << " cross";
        }
}

// Writes the UMM-G rings one after another in parentheses, outer rings and holes alike, with no
// mark between polygons. A footprint without such rings gives an empty string.
std::string spherical(const Footprint &footprint)
{
    std::string out;
    for (const Polygon &polygon : footprint.spherical)
        for (const Ring &r : polygon) {
            out += '(';
            for (const GeoPoint &p : r)
                append_point(out, p);
            out += ')';
        }
    return out;
}

// Clockwise once unwrapped: up the west side, east, then down. The expected UMM-G ring therefore
// runs backwards and starts at the last point here.
const std::vector<Point> mod09ga = {{179.847965564778, -80.4067206299642},
                                    {-179.993019423794, -79.9805031575573},
                                    {-172.725395483265, -79.9800210783049},
                                    {-172.564431309976, -80.4061969811949}};
// Runs westward all the way, with steps of about -66, -51, -106 and -138 that add up to -360, so
// it has to be turned to keep the north pole on its left.
const std::vector<Point> mod10_l2 = {{-16.1156100801833, 75.9397547991488},
                                     {-82.0123838467019, 66.6879684958137},
                                     {-132.56446765722, 70.4350522271522},
                                     {121.784106087296, 84.7991101339633}};

// Works on its own copy. A reversed ring starts at the former last point, which is also where a
// ring turned by make_footprint starts, so both orders share the same expected strings.
std::vector<Point> reversed(std::vector<Point> points)
{
    std::reverse(points.begin(), points.end());
    return points;
}

struct Case {
    const char *what;
    std::vector<GRing> rings;
    bool has_rectangle;
    BoundingBox rectangle;
    Footprint::Kind kind;
    std::string geometry, bbox, spherical;
};

TEST(Footprint, RingsRectanglesAndPoles)
{
    const std::string square_ccw = "{\"type\":\"Polygon\",\"coordinates\":[[[10.0,0.0],[20.0,0.0],[20.0,10.0],[10.0,"
                                   "10.0],[10.0,0.0]]]}";
    // The tile is cut at the antimeridian, and both parts get the same interpolated latitudes
    // there. On the southern edge 180 lies 0.152 of 7.588 degrees along, which gives -80.40671.
    const std::string mod09ga_geometry =
        "{\"type\":\"MultiPolygon\",\"coordinates\":[[[[180.0,-80.40671013750122],[180.0,-79.99921361463768],"
        "[179.847965564778,-80.4067206299642],[180.0,-80.40671013750122]]],[[[-180.0,-80.40671013750122],"
        "[-172.564431309976,-80.4061969811949],[-172.725395483265,-79.9800210783049],[-179.993019423794,"
        "-79.9805031575573],[-180.0,-79.99921361463768],[-180.0,-80.40671013750122]]]]}";
    // The ring is opened at the antimeridian at the interpolated latitude 76.884, then led up to
    // 90, along the pole and down again, so that the planar polygon covers the pole.
    const std::string mod10_geometry =
        "{\"type\":\"Polygon\",\"coordinates\":[[[-180.0,76.8842480171308],[-132.56446765722,70.4350522271522],"
        "[-82.0123838467019,66.6879684958137],[-16.1156100801833,75.9397547991488],[121.784106087296,"
        "84.7991101339633],[180.0,76.8842480171308],[180.0,90.0],[-180.0,90.0],[-180.0,76.8842480171308]]]}";
    // Opposite input orders share one expected result. In the first swath row the bbox takes its
    // south from the rectangle, 65 instead of the ring's 66.69, while its north is 90 and not
    // 89.98 because the pole is inside. Holes run clockwise in the GeoJSON but counterclockwise in
    // UMM-G, and rows with only a rectangle or a lone exclusion ring expect no UMM-G ring.
    const std::vector<Case> cases = {
        {"a ring in the text's clockwise order", {ring({{10, 10}, {20, 10}, {20, 0}, {10, 0}})}, false, {},
         Footprint::Polygons, square_ccw, "[10.0,0.0,20.0,10.0]",
         "([10.0,0.0][20.0,0.0][20.0,10.0][10.0,10.0][10.0,0.0])"},
        {"the same ring counterclockwise, closed", {ring({{10, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 0}})}, false, {},
         Footprint::Polygons, square_ccw, "[10.0,0.0,20.0,10.0]",
         "([10.0,0.0][20.0,0.0][20.0,10.0][10.0,10.0][10.0,0.0])"},
        {"MOD09GA's tile across the antimeridian", {ring(mod09ga)}, false, {}, Footprint::Antimeridian,
         mod09ga_geometry, "[179.847965564778,-80.4067206299642,-172.564431309976,-79.9800210783049]",
         "([-172.564431309976,-80.4061969811949][-172.725395483265,-79.9800210783049][-179.993019423794,"
         "-79.9805031575573][179.847965564778,-80.4067206299642][-172.564431309976,-80.4061969811949])"},
        {"the same tile in the other order", {ring(reversed(mod09ga))}, false, {}, Footprint::Antimeridian,
         mod09ga_geometry, "[179.847965564778,-80.4067206299642,-172.564431309976,-79.9800210783049]",
         "([-172.564431309976,-80.4061969811949][-172.725395483265,-79.9800210783049][-179.993019423794,"
         "-79.9805031575573][179.847965564778,-80.4067206299642][-172.564431309976,-80.4061969811949])"},
        {"MOD10_L2's swath around the north pole, the bbox holding a rectangle further south",
         {ring(mod10_l2)}, true, box(-180, 65, 180, 89.98), Footprint::Polar, mod10_geometry,
         "[-180.0,65.0,180.0,90.0]",
         "([121.784106087296,84.7991101339633][-132.56446765722,70.4350522271522][-82.0123838467019,"
         "66.6879684958137][-16.1156100801833,75.9397547991488][121.784106087296,84.7991101339633])"},
        {"the same swath eastward", {ring(reversed(mod10_l2))}, false, {}, Footprint::Polar, mod10_geometry,
         "[-180.0,66.6879684958137,180.0,90.0]",
         "([121.784106087296,84.7991101339633][-132.56446765722,70.4350522271522][-82.0123838467019,"
         "66.6879684958137][-16.1156100801833,75.9397547991488][121.784106087296,84.7991101339633])"},
        {"a ring around the south pole", {ring({{0, -70}, {90, -70}, {180, -70}, {-90, -70}})}, false, {},
         Footprint::Polar,
         "{\"type\":\"Polygon\",\"coordinates\":[[[-180.0,-90.0],[180.0,-90.0],[180.0,-70.0],[90.0,-70.0],[0.0,"
         "-70.0],[-90.0,-70.0],[-180.0,-70.0],[-180.0,-90.0]]]}",
         "[-180.0,-90.0,180.0,-70.0]", "([-90.0,-70.0][180.0,-70.0][90.0,-70.0][0.0,-70.0][-90.0,-70.0])"},
        {"a ring around the north pole, westward", {ring({{170, 80}, {80, 80}, {-10, 80}, {-100, 80}})}, false, {},
         Footprint::Polar,
         "{\"type\":\"Polygon\",\"coordinates\":[[[-180.0,80.0],[-100.0,80.0],[-10.0,80.0],[80.0,80.0],[170.0,80.0],"
         "[180.0,80.0],[180.0,90.0],[-180.0,90.0],[-180.0,80.0]]]}",
         "[-180.0,80.0,180.0,90.0]", "([-100.0,80.0][-10.0,80.0][80.0,80.0][170.0,80.0][-100.0,80.0])"},
        {"AMSR-E's whole globe", {}, true, box(-180, -90, 180, 90), Footprint::Globe,
         "{\"type\":\"Polygon\",\"coordinates\":[[[-180.0,-90.0],[180.0,-90.0],[180.0,90.0],[-180.0,90.0],[-180.0,"
         "-90.0]]]}",
         "[-180.0,-90.0,180.0,90.0]", ""},
        {"a rectangle without a ring", {}, true, box(10, 0, 20, 10), Footprint::Rectangle, square_ccw,
         "[10.0,0.0,20.0,10.0]", ""},
        {"a rectangle across the antimeridian", {}, true, box(170, -10, -170, 10), Footprint::Rectangle,
         "{\"type\":\"MultiPolygon\",\"coordinates\":[[[[170.0,-10.0],[180.0,-10.0],[180.0,10.0],[170.0,10.0],"
         "[170.0,-10.0]]],[[[-180.0,-10.0],[-170.0,-10.0],[-170.0,10.0],[-180.0,10.0],[-180.0,-10.0]]]]}",
         "[170.0,-10.0,-170.0,10.0]", ""},
        {"an exclusion ring is a hole, clockwise (in UMM-G counterclockwise)",
         {ring({{0, 0}, {30, 0}, {30, 30}, {0, 30}}), ring({{10, 10}, {20, 10}, {20, 20}, {10, 20}}, true)}, false,
         {}, Footprint::Polygons,
         "{\"type\":\"Polygon\",\"coordinates\":[[[0.0,0.0],[30.0,0.0],[30.0,30.0],[0.0,30.0],[0.0,0.0]],[[10.0,"
         "20.0],[20.0,20.0],[20.0,10.0],[10.0,10.0],[10.0,20.0]]]}",
         "[0.0,0.0,30.0,30.0]",
         "([0.0,0.0][30.0,0.0][30.0,30.0][0.0,30.0][0.0,0.0])([10.0,10.0][20.0,10.0][20.0,20.0][10.0,20.0][10.0,"
         "10.0])"},
        {"an exclusion ring alone is a hole in the rectangle",
         {ring({{10, 10}, {20, 10}, {20, 20}, {10, 20}}, true)}, true, box(0, 0, 30, 30), Footprint::Rectangle,
         "{\"type\":\"Polygon\",\"coordinates\":[[[0.0,0.0],[30.0,0.0],[30.0,30.0],[0.0,30.0],[0.0,0.0]],[[10.0,"
         "20.0],[20.0,20.0],[20.0,10.0],[10.0,10.0],[10.0,20.0]]]}",
         "[0.0,0.0,30.0,30.0]", ""},
        {"a ring of two points is none", {ring({{0, 0}, {1, 1}})}, false, {}, Footprint::None, "", "", ""},
    };
    for (const Case &c : cases) {
        const Footprint footprint = make_footprint(c.rings, c.has_rectangle, c.rectangle);
        EXPECT_STREQ(footprint_kind_name(footprint.kind), footprint_kind_name(c.kind)) << c.what;
        // A footprint of no kind has no expected text, so only its kind is checked.
        if (c.kind == Footprint::None)
            continue;
        EXPECT_EQ(geometry(footprint), c.geometry) << c.what;
        EXPECT_EQ(bbox(footprint), c.bbox) << c.what;
        EXPECT_EQ(spherical(footprint), c.spherical) << c.what;
        // Holes go through the same check as outer rings, so they too must be counterclockwise
        // here.
        for (const Polygon &polygon : footprint.spherical)
            for (const Ring &boundary : polygon)
                expect_cmr_ring(boundary, c.what);
    }
}

// UMM-G's rings pass CMR's checks whatever the text repeats: a point twice
// in a row (as a writer's doubled corner) is once, a ring closed by the
// text is closed once; and MISR's 580 block corners, in the order of their
// GRINGPOINTSEQUENCENO, make one ring down the swath and back.
TEST(Footprint, UmmGRingsPassCmrsChecks)
{
    // Two corners for each of 145 blocks go down the western side, then two for each go back up
    // the side 4 degrees further east, 580 in all and counterclockwise. A block ends at 79 - 1.1k
    // and the next begins at 78.9 - 1.1k, so no corner repeats.
    std::vector<Point> swath;
    for (int k = 0; k < 145; ++k)
        swath.push_back({-100 + 0.1 * k, 80 - 1.1 * k}), swath.push_back({-100 + 0.1 * k, 79 - 1.1 * k});
    for (int k = 144; k >= 0; --k)
        swath.push_back({-96 + 0.1 * k, 79 - 1.1 * k}), swath.push_back({-96 + 0.1 * k, 80 - 1.1 * k});
    // The second ring is clockwise as well as closed, so it is both turned and freed of its
    // doubled corner. In the last one the repeated point adds a step of 0, and the winding stays
    // 360.
    const std::vector<std::pair<std::string, std::vector<Point>>> rings = {
        {"a corner twice", {{10, 0}, {20, 0}, {20, 0}, {20, 10}, {10, 10}}},
        {"closed, with its last corner twice", {{10, 0}, {10, 10}, {20, 10}, {20, 0}, {20, 0}, {10, 0}}},
        {"MISR's blocks", swath},
        {"around the north pole, a point twice", {{0, 80}, {90, 80}, {90, 80}, {180, 80}, {-90, 80}}},
    };
    for (const auto &[what, points] : rings) {
        const Footprint footprint = make_footprint({ring(points)}, false, {});
        // Stops the whole test when there is not exactly one polygon, since front() on an empty
        // list would be undefined.
        ASSERT_EQ(footprint.spherical.size(), 1u) << what;
        expect_cmr_ring(footprint.spherical.front().front(), what);
    }
}

} // namespace
