// Footprint geometry: rings unwrapped across the antimeridian, oriented by
// their signed area, clipped at 180 degrees (Sutherland-Hodgman, which the
// convex or nearly convex G-rings of granules suit), rings around a pole
// closed along the antimeridian and the pole, and the bbox as the shortest
// arc of longitude that covers every part.
#include "records/footprint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "odl/odl_json.h"
#include "records/json_object.h"

namespace {

// Builds a Footprint from rings or a rectangle and writes its geometry and bbox as GeoJSON.
// make_footprint sends each outline to add_outline, which unwraps the longitudes and then keeps
// the ring whole, cuts it at the antimeridian or passes it to add_polar; holes and the bbox
// follow, since they read the finished polygons. A Vertex points back to the GeoPoint it came
// from, so that the digits of the text can reach append_coordinate, while computed points have no
// text and are formatted from their value. wrap gives longitudes above -180 and up to 180, so -180
// itself becomes 180.
double wrap(double degrees)
{
    while (degrees > 180)
        degrees -= 360;
    while (degrees <= -180)
        degrees += 360;
    return degrees;
}

// A point in unwrapped longitude, with the text's point it is, if any.
struct Vertex {
    double x, y;
    // Null for a point computed by a cut or added at a pole. Otherwise it leads into the caller's
    // vector of points, which must not be changed or freed while the vertices are in use.
    const GeoPoint *source;
};

// The shoelace sum, positive for a counterclockwise ring: the square (0,0), (1,0), (1,1), (0,1)
// adds up to 2 and gives 1. Longitudes must be unwrapped first, or a jump from 180 to -180 would
// spoil the sign.
double signed_area(const std::vector<Vertex> &ring)
{
    double twice = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Vertex &a = ring[i];
        const Vertex &b = ring[(i + 1) % ring.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

// The part of ring on one side of the meridian x = at.
std::vector<Vertex> clip(const std::vector<Vertex> &ring, double at, bool below)
{
    // A vertex on the meridian counts as inside on both sides, so the two parts meet without a
    // gap.
    const auto inside = [&](const Vertex &v) { return below ? v.x <= at : v.x >= at; };
    const auto crossing = [&](const Vertex &a, const Vertex &b) {
        // Called where one end is inside and the other is not, so b.x differs from a.x. From (170,
        // 10) to (190, 20) with the cut at 180, t is 0.5 and the latitude 15.
        const double t = (at - a.x) / (b.x - a.x);
        return Vertex{at, a.y + t * (b.y - a.y), nullptr};
    };
    std::vector<Vertex> out;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Vertex &current = ring[i];
        // Adding the size first keeps the unsigned index from going below zero at i = 0, where the
        // previous vertex is the last one.
        const Vertex &previous = ring[(i + ring.size() - 1) % ring.size()];
        if (inside(current)) {
            // The ring enters here, so the crossing has to go in before the vertex to keep the
            // order along the ring.
            if (!inside(previous))
                out.push_back(crossing(previous, current));
            out.push_back(current);
        } else if (inside(previous)) {
            out.push_back(crossing(previous, current));
        }
    }
    return out;
}

GeoPoint made(double lon, double lat)
{
    return GeoPoint{lon, lat, {}, {}};
}

// A text's point with its longitude in -180..180 (its digits kept where it
// was there already).
GeoPoint normalized(const GeoPoint &point)
{
    const double lon = wrap(point.lon);
    // -180 and 180 are the same meridian, so a point written as -180 stays as it is, digits
    // included.
    if (lon == point.lon || (point.lon == -180 && lon == 180))
        return point;
    // The longitude's text no longer fits its value and is dropped; the latitude's still does.
    return GeoPoint{lon, point.lat, {}, point.lat_text};
}

// Vertices as a closed ring of points, longitudes shifted back by shift,
// repeated points dropped.
Ring closed_ring(const std::vector<Vertex> &vertices, double shift)
{
    Ring ring;
    for (const Vertex &v : vertices) {
        GeoPoint point = made(v.x - shift, v.y);
        if (v.source != nullptr) {
            // The text's point, unless it is the antimeridian's other side.
            point = normalized(*v.source);
            // A point written as -180 but reached from 170 has x = 180; it is moved to 180 so that
            // the ring does not jump across the map. The tolerance allows for rounding in the
            // summed longitudes.
            if (std::fabs(v.x - shift - point.lon) > 1e-9)
                point = GeoPoint{v.x - shift > 0 ? 180.0 : -180.0, point.lat, {}, point.lat_text};
        }
        // clip can give the same point twice where a vertex lies on the meridian: once as the
        // crossing, once as the vertex.
        if (!ring.empty() && ring.back().lon == point.lon && ring.back().lat == point.lat)
            continue;
        ring.push_back(point);
    }
    if (!ring.empty() && (ring.front().lon != ring.back().lon || ring.front().lat != ring.back().lat))
        ring.push_back(ring.front());
    return ring;
}

// The points normalized, each repeated one in a row once (CMR refuses a
// boundary with a point twice), closed.
Ring closed_points(const std::vector<GeoPoint> &points)
{
    const auto same = [](const GeoPoint &a, const GeoPoint &b) { return a.lon == b.lon && a.lat == b.lat; };
    Ring ring;
    for (const GeoPoint &point : points) {
        const GeoPoint at = normalized(point);
        if (ring.empty() || !same(ring.back(), at))
            ring.push_back(at);
    }
    // Points at the end that equal the first are removed before one closing copy is added, so the
    // first point appears twice and no more in a row across the join.
    while (ring.size() > 1 && same(ring.back(), ring.front()))
        ring.pop_back();
    if (!ring.empty())
        ring.push_back(ring.front());
    return ring;
}

// The ring's points without a closing repetition of the first.
std::vector<GeoPoint> open_points(const GRing &ring)
{
    std::vector<GeoPoint> points = ring.points;
    if (points.size() > 1 && points.front().lon == points.back().lon && points.front().lat == points.back().lat)
        points.pop_back();
    return points;
}

// Longitudes unwrapped from the first point's, and how far the ring turns
// around the pole: about 0, or +-360 for a ring around it.
std::vector<Vertex> unwrapped(const std::vector<GeoPoint> &points, double &winding)
{
    std::vector<Vertex> vertices;
    // points must not be empty. x then grows by the shorter way round at each step and may leave
    // -180..180.
    double x = wrap(points.front().lon);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // From 170 to -170 the difference of -340 wraps to 20, so x goes on to 190.
        if (i > 0)
            x += wrap(points[i].lon - points[i - 1].lon);
        vertices.push_back({x, points[i].lat, &points[i]});
    }
    // Adds the closing step from the last point to the first. Longitudes 0, 90, 180, -90 reach x =
    // 270, and the last 90 makes a winding of 360.
    winding = x + wrap(points.front().lon - points.back().lon) - wrap(points.front().lon);
    return vertices;
}

// Takes its own copy of the points because it reorders them.
void add_polar(Footprint &footprint, std::vector<GeoPoint> points, double winding)
{
    double latitudes = 0;
    for (const GeoPoint &point : points)
        latitudes += point.lat;
    // The sum of the latitudes decides which pole the ring encloses.
    const bool north = latitudes > 0;
    if (winding < 0)
        std::reverse(points.begin(), points.end()); // now eastward
    const std::size_t n = points.size();
    std::size_t k = 0;
    // Looks for the edge that passes 180 going east, such as 170 to -170, which reaches 190. An
    // edge that ends on 180 does not count; the one that leaves it does.
    for (; k < n; ++k) {
        const double from = wrap(points[k].lon);
        if (from + wrap(wrap(points[(k + 1) % n].lon) - from) > 180)
            break;
    }
    const GeoPoint &last = points[k % n];
    const GeoPoint &next = points[(k + 1) % n];
    const double x1 = wrap(last.lon);
    const double x2 = x1 + wrap(wrap(next.lon) - x1);
    // Where the edge meets the antimeridian: from 170 at latitude 60 to -170 at latitude 70, t is
    // 0.5 and the crossing lies at 65.
    const double t = x2 == x1 ? 0 : (180 - x1) / (x2 - x1);
    const double crossing = last.lat + t * (next.lat - last.lat);
    std::vector<Vertex> along{{-180, crossing, nullptr}};
    // Starts with the point after the crossing and ends with the one before it, so the line runs
    // east from -180 to 180 and has the same latitude at both ends.
    for (std::size_t j = 1; j <= n; ++j) {
        const GeoPoint &point = points[(k + j) % n];
        along.push_back({wrap(point.lon), point.lat, &point});
    }
    along.push_back({180, crossing, nullptr});
    const double pole = north ? 90 : -90;
    std::vector<Vertex> ring;
    // Either way round, the ring comes out counterclockwise on the flat map: in the north the line
    // runs east and returns along the pole, in the south the pole's edge runs east and the line
    // returns reversed.
    if (north) {
        ring = along;
        ring.push_back({180, pole, nullptr});
        ring.push_back({-180, pole, nullptr});
    } else {
        ring.push_back({-180, pole, nullptr});
        ring.push_back({180, pole, nullptr});
        ring.insert(ring.end(), along.rbegin(), along.rend());
    }
    footprint.polygons.push_back({closed_ring(ring, 0)});
    // Must come after closed_ring, because the vertices point into points and would now find other
    // points there. Around the south pole, counterclockwise seen from above is westward, hence the
    // turn.
    if (!north)
        std::reverse(points.begin(), points.end());
    footprint.spherical.push_back({closed_points(points)});
}

void add_outline(Footprint &footprint, const std::vector<GeoPoint> &points)
{
    double winding = 0;
    std::vector<Vertex> vertices = unwrapped(points, winding);
    // The winding is near 0 or near 360 either way, so 180 separates the two cases with room for
    // rounding.
    if (std::fabs(winding) > 180) {
        add_polar(footprint, points, winding);
        footprint.kind = Footprint::Polar;
        return;
    }
    // Turned before the spherical ring and the cut are made, so both inherit the counterclockwise
    // order.
    if (signed_area(vertices) < 0)
        std::reverse(vertices.begin(), vertices.end());
    std::vector<GeoPoint> counterclockwise;
    for (const Vertex &v : vertices)
        counterclockwise.push_back(*v.source);
    footprint.spherical.push_back({closed_points(counterclockwise)});
    double low = vertices.front().x, high = low;
    for (const Vertex &v : vertices) {
        low = std::min(low, v.x);
        high = std::max(high, v.x);
    }
    if (high <= 180 && low >= -180) {
        footprint.polygons.push_back({closed_ring(vertices, 0)});
        // Set only when no kind is there yet, so that a plain outline does not hide an earlier one
        // that was cut or polar.
        if (footprint.kind == Footprint::None)
            footprint.kind = Footprint::Polygons;
        return;
    }
    // The first longitude lies within -180..180, so a ring that leaves this range is cut at the
    // side it passes.
    const double at = high > 180 ? 180 : -180;
    // For a cut at 180 the western part stays and the eastern one moves by 360, 190 becoming -170.
    // For a cut at -180 the western part moves instead, -190 becoming 170, and the eastern one
    // stays.
    const double west_shift = at == 180 ? 0 : -360; // the part west of the antimeridian
    for (const bool west : {true, false}) {
        Ring part = closed_ring(clip(vertices, at, west), west ? west_shift : west_shift + 360);
        // A closed triangle has four points; a part with fewer encloses no area, as when the ring
        // merely touches the meridian.
        if (part.size() >= 4)
            footprint.polygons.push_back({std::move(part)});
    }
    if (footprint.kind != Footprint::Polar)
        footprint.kind = Footprint::Antimeridian;
}

void add_rectangle(Footprint &footprint, const BoundingBox &box)
{
    const GeoPoint &sw = box.south_west;
    const GeoPoint &ne = box.north_east;
    // The other two corners borrow each coordinate together with its text, so that all four are
    // written with the same digits.
    const GeoPoint se{ne.lon, sw.lat, ne.lon_text, sw.lat_text};
    const GeoPoint nw{sw.lon, ne.lat, sw.lon_text, ne.lat_text};
    footprint.rectangle = true;
    footprint.kind = sw.lon == -180 && ne.lon == 180 && sw.lat == -90 && ne.lat == 90 ? Footprint::Globe
                                                                                      : Footprint::Rectangle;
    // A west edge greater than the east one means the box crosses the antimeridian: 170 to -170
    // becomes one polygon from 170 to 180 and one from -180 to -170.
    if (sw.lon <= ne.lon) {
        footprint.polygons.push_back({{sw, se, ne, nw, sw}});
        return;
    }
    footprint.polygons.push_back({{sw, made(180, sw.lat), made(180, ne.lat), nw, sw}});
    footprint.polygons.push_back({{made(-180, sw.lat), se, ne, made(-180, ne.lat), made(-180, sw.lat)}});
}

// Tests the bounding box of the outer ring, not its exact shape. An empty ring leaves west above
// east and so holds nothing.
bool holds(const Polygon &polygon, const GeoPoint &point)
{
    double west = 180, east = -180, south = 90, north = -90;
    for (const GeoPoint &p : polygon.front()) {
        west = std::min(west, p.lon);
        east = std::max(east, p.lon);
        south = std::min(south, p.lat);
        north = std::max(north, p.lat);
    }
    const double lon = wrap(point.lon);
    return lon >= west && lon <= east && point.lat >= south && point.lat <= north;
}

void add_hole(Footprint &footprint, const std::vector<GeoPoint> &points)
{
    double winding = 0;
    std::vector<Vertex> vertices = unwrapped(points, winding);
    // Holes run clockwise, opposite to the outer ring, as GeoJSON asks.
    if (signed_area(vertices) > 0)
        std::reverse(vertices.begin(), vertices.end());
    std::vector<GeoPoint> clockwise;
    for (const Vertex &v : vertices)
        clockwise.push_back(*v.source);
    // The hole goes to the first polygon whose box holds its first point, and to that one alone.
    for (Polygon &polygon : footprint.polygons)
        if (holds(polygon, points.front())) {
            polygon.push_back(closed_points(clockwise));
            break;
        }
    // UMM-G's exclusive zones are boundaries like any other: counterclockwise.
    if (!footprint.spherical.empty())
        footprint.spherical.front().push_back(closed_points({clockwise.rbegin(), clockwise.rend()}));
}

// The bbox: the one that covers every polygon's (none of which crosses the
// antimeridian now) and the text's rectangle, where it has one: the
// G-rings' corners can lie within the rectangle (a swath over a pole).
void add_bbox(Footprint &footprint, const BoundingBox *rectangle)
{
    std::vector<BoundingBox> boxes;
    for (const Polygon &polygon : footprint.polygons) {
        if (polygon.front().empty())
            continue;
        // Whole points are kept rather than bare numbers, so each edge of the box brings its own
        // text along.
        GeoPoint west = polygon.front().front(), east = west, south = west, north = west;
        for (const GeoPoint &p : polygon.front()) {
            if (p.lon < west.lon)
                west = p;
            if (p.lon > east.lon)
                east = p;
            if (p.lat < south.lat)
                south = p;
            if (p.lat > north.lat)
                north = p;
        }
        boxes.push_back({{west.lon, south.lat, west.lon_text, south.lat_text},
                         {east.lon, north.lat, east.lon_text, north.lat_text}});
    }
    if (boxes.empty())
        return;
    if (rectangle != nullptr)
        boxes.push_back(*rectangle);
    footprint.bbox = covering(boxes);
}

void append_polygon(std::string &out, const Polygon &polygon)
{
    append_array(out, polygon, [](std::string &to, const Ring &ring) { append_array(to, ring, append_point); });
}

} // namespace

// Cuts the boxes into spans of longitude, merges those that meet, and takes everything but the
// widest gap as the result. No boxes give a default BoundingBox.
BoundingBox covering(const std::vector<BoundingBox> &boxes)
{
    struct Span {
        GeoPoint west, east;
    };
    std::vector<Span> spans;
    GeoPoint south = made(0, 90), north = made(0, -90);
    for (const BoundingBox &box : boxes) {
        const GeoPoint &sw = box.south_west, &ne = box.north_east;
        // After this split each span has its west at or below its east, which the sort and the
        // merge rely on.
        if (sw.lon <= ne.lon) {
            spans.push_back({sw, ne});
        } else {
            spans.push_back({sw, made(180, sw.lat)});
            spans.push_back({made(-180, sw.lat), ne});
        }
        if (sw.lat < south.lat)
            south = sw;
        if (ne.lat > north.lat)
            north = ne;
    }
    BoundingBox out;
    if (spans.empty())
        return out;
    // With the spans in order of their west ends, a span need only be compared with the last
    // merged one.
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.west.lon < b.west.lon; });
    std::vector<Span> merged;
    for (const Span &span : spans) {
        if (!merged.empty() && span.west.lon <= merged.back().east.lon) {
            // A span that lies within the merged one must not pull its east end back.
            if (span.east.lon > merged.back().east.lon)
                merged.back().east = span.east;
        } else {
            merged.push_back(span);
        }
    }
    // The widest gap between spans; the arc begins after it.
    std::size_t after = merged.size() - 1;
    // Starts with the gap across the antimeridian. For -180..-170 and 170..180 it is 0, the gap
    // between them is 340, and the arc therefore runs from 170 east to -170. On a tie this first
    // gap stays, so the box does not cross the antimeridian.
    double widest = merged.front().west.lon + 360 - merged.back().east.lon;
    for (std::size_t i = 0; i + 1 < merged.size(); ++i)
        if (merged[i + 1].west.lon - merged[i].east.lon > widest) {
            widest = merged[i + 1].west.lon - merged[i].east.lon;
            after = i;
        }
    const GeoPoint &west = merged[(after + 1) % merged.size()].west;
    const GeoPoint &east = merged[after].east;
    out.south_west = {west.lon, south.lat, west.lon_text, south.lat_text};
    out.north_east = {east.lon, north.lat, east.lon_text, north.lat_text};
    // With no gap left the spans go all the way round, and the box is written as -180 to 180.
    if (widest <= 0 || (merged.size() == 1 && west.lon == -180 && east.lon == 180)) {
        out.south_west = {-180, south.lat, {}, south.lat_text};
        out.north_east = {180, north.lat, {}, north.lat_text};
    }
    return out;
}

const char *footprint_kind_name(Footprint::Kind kind)
{
    switch (kind) {
    case Footprint::None: return "none";
    case Footprint::Polygons: return "polygon";
    case Footprint::Antimeridian: return "antimeridian";
    case Footprint::Polar: return "polar";
    case Footprint::Rectangle: return "rectangle";
    case Footprint::Globe: return "globe";
    }
    return "none";
}

Footprint make_footprint(const std::vector<GRing> &rings, bool has_rectangle, const BoundingBox &rectangle)
{
    Footprint footprint;
    std::vector<std::vector<GeoPoint>> outlines, holes;
    for (const GRing &ring : rings) {
        std::vector<GeoPoint> points = open_points(ring);
        // Counted without the closing point: fewer than three points enclose no area.
        if (points.size() >= 3)
            (ring.exclusion ? holes : outlines).push_back(std::move(points));
    }
    for (const std::vector<GeoPoint> &outline : outlines)
        add_outline(footprint, outline);
    // Outlines take precedence over the rectangle as the shape. Holes with neither are cut out of
    // the whole globe.
    if (outlines.empty()) {
        if (has_rectangle)
            add_rectangle(footprint, rectangle);
        else if (!holes.empty())
            add_rectangle(footprint, {made(-180, -90), made(180, 90)});
        else
            return footprint;
    }
    // Every outline may have been lost in the cut; the result is then a fresh Footprint without
    // rings or kind.
    if (footprint.polygons.empty())
        return Footprint();
    for (const std::vector<GeoPoint> &hole : holes)
        add_hole(footprint, hole);
    // A rectangle that is itself the shape is also the bbox, with its own digits. Otherwise the
    // box is computed, widened by the rectangle where there is one.
    if (footprint.rectangle && has_rectangle)
        footprint.bbox = rectangle;
    else
        add_bbox(footprint, has_rectangle ? &rectangle : nullptr);
    return footprint;
}

void append_coordinate(std::string &out, double value, std::string_view text)
{
    if (!text.empty()) {
        append_json_number(out, text);
        return;
    }
    char buffer[32];
    // Whole numbers get one decimal, 180 becoming 180.0; the limit keeps the text well within the
    // buffer.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(buffer, sizeof buffer, "%.1f", value);
        out += buffer;
        return;
    }
    // The fewest digits that read back as value: where 15 do, %g's 15
    // digits without their trailing zeros are those fewest (a double is
    // within half a unit of its 15th digit of any shorter decimal it reads
    // as); else 16, else 17.
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (std::strtod(buffer, nullptr) == value)
            break;
    }
    out += buffer;
}

// Longitude comes first, as in GeoJSON.
void append_point(std::string &out, const GeoPoint &point)
{
    out += '[';
    append_coordinate(out, point.lon, point.lon_text);
    out += ',';
    append_coordinate(out, point.lat, point.lat_text);
    out += ']';
}

void append_geometry(std::string &out, const Footprint &footprint)
{
    // Exactly one polygon is written as a Polygon; any other number becomes a MultiPolygon.
    if (footprint.polygons.size() == 1) {
        out += "{\"type\":\"Polygon\",\"coordinates\":";
        append_polygon(out, footprint.polygons.front());
    } else {
        out += "{\"type\":\"MultiPolygon\",\"coordinates\":";
        append_array(out, footprint.polygons, append_polygon);
    }
    out += '}';
}

// West, south, east, north. A west greater than the east tells the reader that the box crosses the
// antimeridian.
void append_bbox(std::string &out, const Footprint &footprint)
{
    const BoundingBox &box = footprint.bbox;
    out += '[';
    append_coordinate(out, box.south_west.lon, box.south_west.lon_text);
    out += ',';
    append_coordinate(out, box.south_west.lat, box.south_west.lat_text);
    out += ',';
    append_coordinate(out, box.north_east.lon, box.north_east.lon_text);
    out += ',';
    append_coordinate(out, box.north_east.lat, box.north_east.lat_text);
    out += ']';
}
