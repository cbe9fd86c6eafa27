// Where and when a granule is, from its hdfmdx-json line: its time range,
// and its footprint (its G-ring, else its bounding rectangle), and that
// footprint as the polygons that draw it on a map of longitude and
// latitude, once on each side where it crosses the antimeridian. Pure: no
// page, so that Node tests it on a table of rings.

// Where the metadata says when and where the granule is.
function firstOf(node, key) {
  if (Array.isArray(node)) {
    for (const item of node) {
      const found = firstOf(item, key);
      if (found) return found;
    }
  } else if (node && typeof node === 'object') {
    if (key in node) return node[key][0];
    for (const value of Object.values(node)) {
      const found = firstOf(value, key);
      if (found) return found;
    }
  }
  return null;
}
const valueOf = (statement, name) => statement && statement[name] && statement[name][0].VALUE && statement[name][0].VALUE[0];

export function describe(document) {
  const when = firstOf(document, 'RANGEDATETIME');
  const time = when && valueOf(when, 'RANGEBEGINNINGDATE')
    ? `${valueOf(when, 'RANGEBEGINNINGDATE')} ${valueOf(when, 'RANGEBEGINNINGTIME') || ''} – ` +
      `${valueOf(when, 'RANGEENDINGDATE') || ''} ${valueOf(when, 'RANGEENDINGTIME') || ''}`.trim()
    : '';
  const ring = firstOf(document, 'GRINGPOINT');
  const lon = ring && valueOf(ring, 'GRINGPOINTLONGITUDE');
  const lat = ring && valueOf(ring, 'GRINGPOINTLATITUDE');
  if (Array.isArray(lon) && Array.isArray(lat) && lon.length === lat.length && lon.length >= 3) {
    return { time, footprint: { kind: 'G-ring', points: lon.map((x, i) => [Number(x), Number(lat[i])]) } };
  }
  const box = firstOf(document, 'BOUNDINGRECTANGLE');
  const [west, east, north, south] = ['WEST', 'EAST', 'NORTH', 'SOUTH'].map((side) => Number(valueOf(box, side + 'BOUNDINGCOORDINATE')));
  if (box && [west, east, north, south].every(Number.isFinite)) {
    return { time, footprint: { kind: 'bounding rectangle', points: [[west, north], [east, north], [east, south], [west, south]] } };
  }
  return { time, footprint: null };
}

// The polygons of a footprint in the map's coordinates (x east, y south):
// one that crosses the antimeridian (a G-ring that steps across it, a
// rectangle whose west is east of its east) is drawn on both sides.
export function mapPolygons(footprint) {
  const { points } = footprint;
  const crosses = footprint.kind === 'G-ring'
    ? points.some(([x], i) => Math.abs(x - points[(i + 1) % points.length][0]) > 180)
    : points[0][0] > points[1][0];
  const shifted = crosses ? points.map(([x, y]) => [x < 0 ? x + 360 : x, y]) : points;
  return (crosses ? [0, -360] : [0]).map((offset) => shifted.map(([x, y]) => [x + offset, -y]));
}
