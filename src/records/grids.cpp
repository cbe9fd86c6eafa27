// Reading HDF-EOS grids from StructMetadata, and their place on the Earth
// as GDAL's HDF4 driver gives it: the upper left corner and the pixel size
// from UpperLeftPointMtrs, LowerRightMtrs, XDim and YDim (degrees packed as
// DDDMMMSSS.SS for GCTP_GEO, metres otherwise), the ellipsoid from
// SphereCode (GCTP's table) or, without one, from ProjParams' first two
// values, and the projection's parameters from the rest of ProjParams.
#include "records/grids.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "records/ecs_index.h"
#include "records/ecs_values.h"
#include "records/footprint.h"

namespace {

// Axes are in metres. The name is more than a label: the functions below compare it with "WGS 84",
// "Clarke 1866" and "Custom spheroid" to choose codes and wording, so those spellings must match
// the table and ellipsoid_of.
struct Ellipsoid {
    std::string name;
    double major = 0, minor = 0;
};

// GCTP's spheroids, by SphereCode.
const struct {
    // A row's place in the table is its SphereCode, from 0 for Clarke 1866 through 12 for WGS 84
    // to 19 for the sphere, so rows must not be moved, removed or inserted before others.
    const char *name;
    double major, minor;
} gctp_spheroids[] = {
    {"Clarke 1866", 6378206.4, 6356583.8},
    {"Clarke 1880", 6378249.145, 6356514.86955},
    {"Bessel", 6377397.155, 6356078.96284},
    {"International 1967", 6378157.5, 6356772.2},
    {"International 1909", 6378388.0, 6356911.94613},
    {"WGS 72", 6378135.0, 6356750.519915},
    {"Everest", 6377276.3452, 6356075.4133},
    {"WGS 66", 6378145.0, 6356759.769356},
    {"GRS 1980", 6378137.0, 6356752.31414},
    {"Airy", 6377563.396, 6356256.91},
    {"Modified Everest", 6377304.063, 6356103.039},
    {"Modified Airy", 6377340.189, 6356034.448},
    {"WGS 84", 6378137.0, 6356752.314245},
    {"Southeast Asia", 6378155.0, 6356773.3205},
    {"Australian National", 6378160.0, 6356774.719},
    {"Krassovsky", 6378245.0, 6356863.0188},
    {"Hough", 6378270.0, 6356794.343479},
    {"Mercury 1960", 6378166.0, 6356784.283666},
    {"Modified Mercury 1968", 6378150.0, 6356768.337303},
    {"Sphere of radius 6370997 m", 6370997.0, 6370997.0},
};

// Accepts only a bare, finite number. A quoted one fails, and number may have been changed by
// then, so callers use it only after true.
bool number_of(const OdlValue *value, double &number)
{
    return value != nullptr && value->kind == OdlValue::Number && as_number(value, number) && std::isfinite(number);
}

// The numbers of a sequence, as many as it has up to count.
std::vector<double> numbers_of(const OdlValue *value, std::size_t count)
{
    std::vector<double> out;
    if (value == nullptr || value->kind != OdlValue::Sequence)
        return out;
    for (const OdlValue &item : value->items) {
        double number = 0;
        // Stops at the first item that is no number and does not skip it, which keeps each number
        // at its own index: (1, 2, "x", 4) gives two numbers, not three. Callers check the size
        // before they index.
        if (out.size() == count || !number_of(&item, number))
            break;
        out.push_back(number);
    }
    return out;
}

// Without a SphereCode the code stays 0, so Clarke 1866 is used whatever ProjParams says.
// ProjParams' axes count only when a code is given that is not in the table, such as -1. A
// SphereCode that is there but is no number fails outright.
bool ellipsoid_of(const std::vector<OdlStatement> &grid, const std::vector<double> &params, Ellipsoid &out)
{
    double code = 0; // HDF-EOS's default, Clarke 1866
    const OdlValue *given = find_value(grid, "SphereCode");
    if (given != nullptr && !number_of(given, code))
        return false;
    // Range and wholeness are settled before the code is cast to an index.
    if (code >= 0 && code < double(std::size(gctp_spheroids)) && code == std::floor(code)) {
        const auto &spheroid = gctp_spheroids[std::size_t(code)];
        out = {spheroid.name, spheroid.major, spheroid.minor};
        return true;
    }
    if (params.size() < 2 || params[0] <= 0 || params[1] < 0)
        return false;
    out.name = "Custom spheroid";
    out.major = params[0];
    // The second parameter has three readings. Above 1 it is the minor axis in metres; between 0
    // and 1 it is the eccentricity squared, so 0.0067 gives a minor axis of about 0.9966 times the
    // major; 0 means a sphere, with the minor axis equal to the major.
    out.minor = params[1] > 1 ? params[1] : params[1] > 0 ? params[0] * std::sqrt(1 - params[1]) : params[0];
    return true;
}

std::string number_text(double value)
{
    std::string out;
    // The empty text makes append_coordinate write the double in its shortest form.
    append_coordinate(out, value, {});
    return out;
}

// Nothing inside the text is escaped, so it suits only names without quotation marks, as those of
// this file are.
std::string quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

const char degree[] = "ANGLEUNIT[\"degree\",0.0174532925199433]";
const char metre[] = "LENGTHUNIT[\"metre\",1]";

std::string ellipsoid_wkt(const Ellipsoid &e)
{
    // WKT writes a sphere's inverse flattening as 0, and the test also avoids a division by zero
    // when the axes are equal. For WGS 84 the quotient is about 298.257.
    const double inverse_flattening = e.major == e.minor ? 0 : e.major / (e.major - e.minor);
    return "ELLIPSOID[" + quoted(e.name) + "," + number_text(e.major) + "," + number_text(inverse_flattening) + "," +
           metre + "]";
}

// The geographic CRS of the ellipsoid: WGS 84's own for WGS 84, else an
// unknown datum on it, named as EPSG names those (EPSG:4008 on Clarke
// 1866), or as GDAL names one on a custom spheroid.
std::string spheroid_words(const Ellipsoid &e)
{
    return e.name == "Custom spheroid" ? "custom spheroid" : e.name + " ellipsoid";
}

std::string datum_wkt(const Ellipsoid &e)
{
    // Clarke 1866, for example, becomes "Not specified (based on Clarke 1866 ellipsoid)". Only the
    // exact name "WGS 84" gets a named datum.
    const std::string datum =
        e.name == "WGS 84" ? "World Geodetic System 1984" : "Not specified (based on " + spheroid_words(e) + ")";
    return "DATUM[" + quoted(datum) + "," + ellipsoid_wkt(e) + "],PRIMEM[\"Greenwich\",0," + degree + "]";
}

std::string geographic_name(const Ellipsoid &e)
{
    return e.name == "WGS 84" ? "WGS 84" : "Unknown datum based upon the " + spheroid_words(e);
}

// The value must already be in the unit that angle selects: decimal degrees, not packed ones, or
// metres. Callers unpack first.
std::string parameter(const char *name, double value, bool angle, int epsg)
{
    return "PARAMETER[" + quoted(name) + "," + number_text(value) + "," + (angle ? degree : metre) + ",ID[\"EPSG\"," +
           std::to_string(epsg) + "]]";
}

// The CRS of a grid's projection, its EPSG code where it is one, in wkt
// where it is not null; false for a projection not read here.
bool crs_of(std::string_view projection, const Ellipsoid &e, const std::vector<double> &params, std::string *wkt,
            int &epsg)
{
    if (projection == "GCTP_GEO") {
        // An epsg of 0 stands for no code. This branch needs nothing from ProjParams, so a
        // geographic grid passes without them.
        epsg = e.name == "WGS 84" ? 4326 : e.name == "Clarke 1866" ? 4008 : 0;
        if (wkt == nullptr)
            return true;
        *wkt = "GEOGCRS[" + quoted(geographic_name(e)) + "," + datum_wkt(e) +
              ",CS[ellipsoidal,2],AXIS[\"geodetic latitude (Lat)\",north,ORDER[1]," + degree +
              "],AXIS[\"geodetic longitude (Lon)\",east,ORDER[2]," + degree + "]]";
        return true;
    }
    const bool known = projection == "GCTP_SNSOID" || projection == "GCTP_LAMAZ" || projection == "GCTP_PS";
    epsg = 0;
    // A null wkt asks only whether the projection can be described. The answer rests on the same
    // two conditions as the writing below, so a grid accepted by grid_of can also be written by
    // grid_wkt2. On failure wkt is left untouched.
    if (params.size() < 8 || !known || wkt == nullptr)
        return params.size() >= 8 && known;
    // Indices 4 to 7 are used here, hence the eight parameters demanded above. 4 and 5 are a
    // longitude and a latitude, packed, so 90000000 becomes 90; 6 and 7 are the false easting and
    // northing, plain metres.
    const double east = params[6], north = params[7];
    std::string method;
    if (projection == "GCTP_SNSOID")
        method = "METHOD[\"Sinusoidal\"]," +
                 parameter("Longitude of natural origin", packed_degrees(params[4]), true, 8802);
    else if (projection == "GCTP_LAMAZ")
        method = "METHOD[\"Lambert Azimuthal Equal Area\",ID[\"EPSG\",9820]]," +
                 parameter("Latitude of natural origin", packed_degrees(params[5]), true, 8801) + "," +
                 parameter("Longitude of natural origin", packed_degrees(params[4]), true, 8802);
    else
        method = "METHOD[\"Polar Stereographic (variant B)\",ID[\"EPSG\",9829]]," +
                 parameter("Latitude of standard parallel", packed_degrees(params[5]), true, 8832) + "," +
                 parameter("Longitude of origin", packed_degrees(params[4]), true, 8833);
    const std::string name = projection == "GCTP_SNSOID" ? "Sinusoidal"
                             : projection == "GCTP_LAMAZ" ? "Lambert Azimuthal Equal Area"
                                                          : "Polar Stereographic";
    *wkt = "PROJCRS[" + quoted(name + " on the " + spheroid_words(e)) + ",BASEGEOGCRS[" + quoted(geographic_name(e)) +
           "," + datum_wkt(e) + "],CONVERSION[" + quoted(name) + "," + method + "," +
           parameter("False easting", east, false, 8806) + "," + parameter("False northing", north, false, 8807) +
           "],CS[Cartesian,2],AXIS[\"easting (X)\",east,ORDER[1]," + metre +
           "],AXIS[\"northing (Y)\",north,ORDER[2]," + metre + "]]";
    return true;
}

// A grid always comes back, with whatever could be read; placed is set only at the very end, once
// corners, ellipsoid and projection have all proved usable. Its name, projection and fields are
// views into the parsed text.
Grid grid_of(const OdlStatement &group)
{
    Grid grid;
    const std::vector<OdlStatement> &scope = group.statements;
    grid.name = trimmed(scalar_text(find_value(scope, "GridName")));
    grid.projection = trimmed(scalar_text(find_value(scope, "Projection")));
    // HDF-EOS5 spells the same GCTP codes HE5_GCTP_...
    if (grid.projection.substr(0, 4) == "HE5_")
        grid.projection.remove_prefix(4);
    double columns = 0, rows = 0;
    // Both dimensions are taken or neither, which is why the test further down looks at columns
    // alone. The upper limit also keeps the casts within a 32-bit long.
    if (number_of(find_value(scope, "XDim"), columns) && number_of(find_value(scope, "YDim"), rows) && columns >= 1 &&
        rows >= 1 && columns < 1e9 && rows < 1e9 && columns == std::floor(columns) && rows == std::floor(rows)) {
        grid.columns = long(columns);
        grid.rows = long(rows);
    }
    if (const OdlStatement *fields = find_statement(scope, "DataField"))
        for (const OdlStatement &field : fields->statements) {
            const std::string_view name = trimmed(scalar_text(find_value(field.statements, "DataFieldName")));
            if (!name.empty())
                grid.fields.push_back(name);
        }
    const std::vector<double> upper_left = numbers_of(find_value(scope, "UpperLeftPointMtrs"), 2);
    const std::vector<double> lower_right = numbers_of(find_value(scope, "LowerRightMtrs"), 2);
    const std::vector<double> params = numbers_of(find_value(scope, "ProjParams"), 13);
    Ellipsoid ellipsoid;
    // The order matters: ellipsoid_of fills the ellipsoid that crs_of then uses to choose the EPSG
    // code. Leaving here keeps the name, size and fields but gives no position.
    if (grid.columns == 0 || upper_left.size() != 2 || lower_right.size() != 2 ||
        !ellipsoid_of(scope, params, ellipsoid) || !crs_of(grid.projection, ellipsoid, params, nullptr, grid.epsg))
        return grid;
    // These four, with the projection, are all that grid_wkt2 has to rebuild the CRS from, so they
    // must be stored together.
    grid.ellipsoid = ellipsoid.name;
    grid.major = ellipsoid.major;
    grid.minor = ellipsoid.minor;
    grid.params = params;
    const bool degrees = grid.projection == "GCTP_GEO";
    // Only geographic corners are packed; in the other projections they are metres and pass
    // through unchanged.
    const auto at = [&](double value) { return degrees ? packed_degrees(value) : value; };
    const double left = at(upper_left[0]), top = at(upper_left[1]);
    const double right = at(lower_right[0]), bottom = at(lower_right[1]);
    // The order is x per column, x per row, left, then y per column, y per row, top. Corners
    // (-180000000, 90000000) and (180000000, -90000000) with 3600 columns and 1800 rows give 0.1,
    // 0, -180, 0, -0.1, 90. The step per row is negative where rows run from north to south.
    const double transform[6] = {(right - left) / double(grid.columns), 0, left,
                                 0, (bottom - top) / double(grid.rows), top};
    std::copy(std::begin(transform), std::end(transform), grid.transform);
    grid.placed = true;
    return grid;
}

} // namespace

double packed_degrees(double packed)
{
    // The sign is set aside first, since floor would round a negative value away from zero and
    // spoil the split. -45030036 splits into 45 degrees, 30 minutes and 36 seconds, which is
    // 163836 seconds, and gives -45.51.
    const double sign = packed < 0 ? -1 : 1;
    double rest = std::fabs(packed);
    const double degrees = std::floor(rest / 1e6);
    rest -= degrees * 1e6;
    const double minutes = std::floor(rest / 1e3);
    rest -= minutes * 1e3;
    return sign * (degrees * 3600 + minutes * 60 + rest) / 3600; // in GDAL's order of operations
}

std::string grid_wkt2(const Grid &grid)
{
    std::string wkt;
    int epsg = 0;
    // The result and the code are not needed here: for a projection that crs_of does not describe,
    // wkt simply stays empty.
    crs_of(grid.projection, {grid.ellipsoid, grid.major, grid.minor}, grid.params, &wkt, epsg);
    return wkt;
}

std::vector<Grid> grids_of(const OdlDocument &structure)
{
    std::vector<Grid> grids;
    const OdlStatement *grid_structure = find_statement(structure.statements, "GridStructure");
    if (grid_structure == nullptr)
        return grids;
    // Grids keep the text's order, and those that could not be placed are kept too, so callers
    // must look at placed before they use a transform. The grids hold views, so structure's text
    // must outlive them.
    for (const OdlStatement &group : grid_structure->statements)
        if (group.kind == OdlStatement::Group && find_value(group.statements, "GridName") != nullptr)
            grids.push_back(grid_of(group));
    return grids;
}
