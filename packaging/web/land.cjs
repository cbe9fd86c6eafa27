// Writes the land outline the page draws its map on, as a script that sets
// one SVG path (x the longitude, y the latitude negated, in degrees, to a
// tenth): decoded from a TopoJSON file of Natural Earth's land, such as
// world-atlas's land-110m.json, without any library.
//
// usage: node packaging/web/land.cjs LAND_TOPOJSON >land.js
'use strict';
const fs = require('fs');

const topology = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const [sx, sy] = topology.transform.scale;
const [tx, ty] = topology.transform.translate;
// Each arc's points, from its quantized deltas.
const arcs = topology.arcs.map((arc) => {
  let x = 0;
  let y = 0;
  return arc.map(([dx, dy]) => {
    x += dx;
    y += dy;
    return [x * sx + tx, y * sy + ty];
  });
});
const arcPoints = (index) => (index < 0 ? arcs[~index].slice().reverse() : arcs[index]);
const ring = (indices) => indices.flatMap((index, i) => arcPoints(index).slice(i === 0 ? 0 : 1));
const number = (value) => String(Math.round(value * 10) / 10);
const path = (points) => 'M' + points.map(([x, y]) => number(x) + ',' + number(-y)).join('L') + 'Z';

const polygons = [];
for (const geometry of topology.objects.land.geometries) {
  if (geometry.type === 'Polygon') polygons.push(geometry.arcs);
  else if (geometry.type === 'MultiPolygon') polygons.push(...geometry.arcs);
}
const d = polygons.flatMap((rings) => rings.map((indices) => path(ring(indices)))).join('');
process.stdout.write('// Natural Earth 1:110m land (public domain), by way of world-atlas; see THIRD-PARTY-NOTICES.\n' +
  "'use strict';\nconst LAND = '" + d + "';\n");
