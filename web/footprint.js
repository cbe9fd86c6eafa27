// Where and when a granule is, from its summary line of hdfmdx-json
// (docs/records.md): the columns of the page's table, and its footprint, the GeoJSON
// geometry that the records carry (split at the antimeridian, closed around
// a pole), as the paths that draw it on a map of longitude and latitude.
// Pure: no page, so that Node tests it on a table of geometries.

// The members of the summary that the page's table and its CSV have a
// column each for, after the granule, its outcome and message: [member,
// heading].
export const COLUMNS = [['short_name', 'Short name'], ['version', 'Version'], ['begin', 'Begin'], ['end', 'End'],
  ['west', 'West'], ['south', 'South'], ['east', 'East'], ['north', 'North'], ['footprint_kind', 'Footprint']];

// The summary's footprint (its kind, geometry and bounding box [west,
// south, east, north]) and its kind; null where there is no summary.
export function describe(summary) {
  if (!summary) return null;
  const footprint = summary.footprint ? { kind: summary.footprint_kind, geometry: JSON.parse(summary.footprint),
    box: [summary.west, summary.south, summary.east, summary.north] } : null;
  return { footprint, kind: summary.footprint_kind };
}

// Each polygon of the footprint as the rings that draw it, in the map's
// coordinates (x east, y south): its outline and its holes.
export function mapPolygons(footprint) {
  const { geometry } = footprint;
  const polygons = geometry.type === 'Polygon' ? [geometry.coordinates] : geometry.coordinates;
  return polygons.map((rings) => rings.map((ring) => ring.slice(0, -1).map(([x, y]) => [x, -y])));
}

// A polygon's rings as an SVG path, its holes cut out under the even-odd rule.
export function pathOf(rings) {
  return rings.map((ring) => 'M' + ring.map(([x, y]) => `${x},${y}`).join('L') + 'Z').join('');
}
