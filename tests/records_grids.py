"""The grids of the STAC Items in a folder against GDAL's own reading.

usage: records_grids.py WORK   (WORK holds NAME.stac.json, as records_check.sh
writes them; run from where their FILEs' names lead)

Every asset with proj:shape is opened by gdalinfo under its href (GDAL's
HDF4 grid dataset name): its size must be proj:shape, its geotransform
proj:transform, and its CRS the one pyproj reads from proj:wkt2 (the same
PROJ string), whose EPSG code, where pyproj finds one, must be proj:epsg.
An HDF-EOS5 field (GDAL's HDF5 dataset name), which GDAL before 3.9 opens
without a geotransform, is checked for its size alone there, and said so.
Needs Debian's python3-pyproj and gdal-bin.
"""
import glob
import json
import math
import os
import subprocess
import sys
import warnings

from pyproj import CRS


def proj_string(crs):
    with warnings.catch_warnings():
        warnings.simplefilter('ignore')
        return crs.to_proj4()


def check(item, problems):
    fields = 0
    for key, asset in item['assets'].items():
        if 'proj:shape' not in asset:
            continue
        fields += 1
        where = '%s %s' % (item['id'], key)
        run = subprocess.run(['gdalinfo', '-json', asset['href']], capture_output=True, text=True)
        if run.returncode != 0:
            problems.append('%s: gdalinfo does not open %s: %s' % (where, asset['href'], run.stderr.strip()))
            continue
        info = json.loads(run.stdout)
        if [info['size'][1], info['size'][0]] != asset['proj:shape']:
            problems.append('%s: GDAL reads %s, proj:shape %s' % (where, info['size'], asset['proj:shape']))
        if 'geoTransform' not in info and asset['href'].startswith('HDF5:'):
            print('%s: %s opens it without a geotransform; its size alone checked' % (
                where, subprocess.run(['gdalinfo', '--version'], capture_output=True, text=True).stdout.split(',')[0]))
            continue
        gdal = info['geoTransform']
        ours = asset['proj:transform']
        # proj:transform is GDAL's geotransform in the order a, b, c, d, e, f.
        reordered = [ours[2], ours[0], ours[1], ours[5], ours[3], ours[4]]
        if any(not math.isclose(a, b, rel_tol=1e-12, abs_tol=1e-9) for a, b in zip(gdal, reordered)):
            problems.append('%s: GDAL reads the geotransform %s, proj:transform %s' % (where, gdal, ours))
        crs = CRS.from_wkt(asset['proj:wkt2'])
        theirs = CRS.from_wkt(info['coordinateSystem']['wkt'])
        if proj_string(crs) != proj_string(theirs):
            problems.append('%s: the CRS %s, GDAL reads %s' % (where, proj_string(crs), proj_string(theirs)))
        if crs.to_epsg() != asset['proj:epsg']:
            problems.append('%s: proj:epsg %s, pyproj finds %s' % (where, asset['proj:epsg'], crs.to_epsg()))
    return fields


def main():
    problems = []
    fields = 0
    for path in sorted(glob.glob(os.path.join(sys.argv[1], '*.stac.json'))):
        with open(path) as f:
            fields += check(json.load(f), problems)
    for text in problems:
        print('FAIL ' + text)
    print('grids: %d fields as GDAL reads them, %d problems' % (fields, len(problems)))
    sys.exit(1 if problems else 0)


if __name__ == '__main__':
    main()
