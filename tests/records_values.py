#!/usr/bin/env python3
"""Checks the records of each granule against its plain line, with a reader
of its own: the time range, identifiers, collection, footprint points and
additional attributes of the STAC Item, the UMM-G record and the summary
are what the metadata says, and a granule without a record lacks what the
record needs. Numbers are compared by their digits.

usage: tests/records_values.py WORK_DIR
WORK_DIR holds NAME.plain, NAME.stac, NAME.umm-g and NAME.summary for each
granule (a record, or nothing), each with its outcome line in MODE.outcome.
"""
import datetime
import glob
import json
import os
import sys

KINDS = ['core', 'archive', 'product', 'collection', 'subset']


def load(path):
    with open(path, encoding='utf-8') as f:
        return json.loads(f.read(), parse_float=str, parse_int=str)


def record(work, name, mode):
    """The record that mode wrote, or where it wrote none its outcome line."""
    said = load(os.path.join(work, name + '.' + mode + '.outcome'))
    return load(os.path.join(work, name + '.' + mode)) if said['outcome'] in ('metadata', 'partial') else said


def search_order(documents):
    """Current records before Old ones, core before archive; never structure."""
    def rank(document):
        group = (document['group'] or '').lower()
        old = group.startswith('old')
        kind = next((i for i, k in enumerate(KINDS) if k in group), len(KINDS))
        return (old, kind)
    return sorted((d for d in documents if 'struct' not in (d['group'] or '').lower()), key=rank)


def value_of(occurrence):
    if isinstance(occurrence, dict) and '@kind' in occurrence:
        for key, items in occurrence.items():
            if key.upper() == 'VALUE':
                return items[0]
        return None
    return occurrence


def find(scope, name):
    for key, items in scope.items():
        if key.startswith('@'):
            continue
        for item in items:
            if key.upper() == name:
                found = value_of(item)
                if found is not None:
                    return found
            if isinstance(item, dict) and '@kind' in item:
                found = find(item, name)
                if found is not None:
                    return found
    return None


def find_all(scope, name, out):
    for key, items in scope.items():
        for item in items if not key.startswith('@') else []:
            if isinstance(item, dict) and '@kind' in item:
                if key.upper() == name:
                    out.append(item)
                else:
                    find_all(item, name, out)
    return out


def first(documents, name):
    for d in documents:
        found = find(d['metadata'], name)
        if found is not None:
            return found
    return None


def containers(documents, name):
    for d in documents:
        found = find_all(d['metadata'], name, [])
        if found:
            return found
    return []


def scalar(value):
    while isinstance(value, list):
        value = value[0] if value else None
    return value.strip() if isinstance(value, str) else value


def text_time(documents, date_name, time_name):
    date = scalar(first(documents, date_name))
    if date is None:
        return None
    date = date.replace('/', '-').rstrip('Tt')
    if len(date) == 8:
        date = (datetime.date(int(date[:4]), 1, 1) + datetime.timedelta(int(date[5:]) - 1)).isoformat()
    time = scalar(first(documents, time_name)) or '00:00:00'
    time = time.rstrip('Zz')
    if len(time) == 5:
        time += ':00'
    return date + 'T' + time + 'Z'


def coordinates(geometry):
    points = set()
    polygons = [geometry['coordinates']] if geometry['type'] == 'Polygon' else geometry['coordinates']
    for polygon in polygons:
        for ring in polygon:
            points.update((float(lon), float(lat)) for lon, lat in ring)
    return points


EXTENSIONS = {
    'eo': 'https://stac-extensions.github.io/eo/v1.1.0/schema.json',
    'file': 'https://stac-extensions.github.io/file/v2.1.0/schema.json',
    'proj': 'https://stac-extensions.github.io/projection/v1.1.0/schema.json',
}


def holds(bbox, box):
    """Whether bbox holds box, each [west, south, east, north], either
    across the antimeridian where its west is greater than its east."""
    def arc(west, east):
        return 360.0 if (west, east) == (-180.0, 180.0) else (east - west) % 360
    inside_lon = (box[0] - bbox[0]) % 360 + arc(box[0], box[2]) <= arc(bbox[0], bbox[2]) or arc(bbox[0], bbox[2]) == 360
    return inside_lon and bbox[1] <= box[1] and box[3] <= bbox[3]


def check(name, work, problems):
    def problem(text):
        problems.append('%s: %s' % (name, text))

    plain = load(os.path.join(work, name + '.plain'))
    documents = search_order(plain['documents'])
    stac, umm, summary = (record(work, name, mode) for mode in ('stac', 'umm-g', 'summary'))
    if not documents:
        for mode, line in (('stac', stac), ('umm-g', umm), ('summary', summary)):
            if line.get('outcome') != 'none':
                problem('a granule without metadata gives %s with --%s' % (line, mode))
        return
    begin = text_time(documents, 'RANGEBEGINNINGDATE', 'RANGEBEGINNINGTIME')
    end = text_time(documents, 'RANGEENDINGDATE', 'RANGEENDINGTIME')
    ident = scalar(first(documents, 'LOCALGRANULEID')) or os.path.basename(plain['file'])
    short_name = scalar(first(documents, 'SHORTNAME'))
    # TRMM names them ProductVersion and GenerationDate.
    version = scalar(first(documents, 'VERSIONID'))
    version = version if version not in (None, '') else scalar(first(documents, 'PRODUCTVERSION'))
    production = scalar(first(documents, 'PRODUCTIONDATETIME')) or scalar(first(documents, 'GENERATIONDATE'))

    if begin is None or end is None:
        # One end alone is the Item's single time; neither, no Item.
        single = begin or end
        if single is None and stac.get('error', {}).get('kind') != 'record':
            problem('no time range, yet a STAC Item: %s' % stac)
        if single is not None and stac.get('properties', {}).get('datetime') != single:
            problem('STAC datetime %s, the text %s' % (stac.get('properties', {}).get('datetime'), single))
        begin = end = single
    else:
        props = stac['properties']
        if (props.get('start_datetime'), props.get('end_datetime')) != (begin, end):
            problem('STAC times %s..%s, the text %s..%s' % (props.get('start_datetime'), props.get('end_datetime'), begin, end))
        if stac['id'] != ident or props.get('ecs:short_name') != short_name:
            problem('STAC id or short name: %s %s' % (stac['id'], props.get('ecs:short_name')))
    if production is None or short_name is None or version is None:
        if umm.get('error', {}).get('kind') != 'record':
            problem('no production time or collection, yet a UMM-G record')
    else:
        if umm['GranuleUR'] != ident or umm['CollectionReference'] != {'ShortName': short_name, 'Version': version}:
            problem('UMM-G identifiers %s %s' % (umm['GranuleUR'], umm['CollectionReference']))
        temporal = umm.get('TemporalExtent', {})
        got = (temporal['RangeDateTime'].get('BeginningDateTime'), temporal['RangeDateTime'].get('EndingDateTime')) \
            if 'RangeDateTime' in temporal else (temporal.get('SingleDateTime'),) * 2 if temporal else (None, None)
        if got != (begin, end):
            problem('UMM-G times %s' % temporal)
    if (summary.get('begin'), summary.get('end')) != (begin, end) or summary['id'] != ident:
        problem('summary times or id: %s %s %s' % (summary.get('begin'), summary.get('end'), summary['id']))
    if summary.get('short_name') != short_name or summary.get('version') != version:
        problem('summary short name or version: %s %s' % (summary.get('short_name'), summary.get('version')))

    # stac_extensions names exactly the extensions whose fields the Item has.
    if stac is not None and 'error' not in stac:
        keys = list(stac['properties']) + [k for asset in stac['assets'].values() for k in asset]
        used = sorted({EXTENSIONS[k.split(':')[0]] for k in keys if k.split(':')[0] in EXTENSIONS})
        if sorted(stac['stac_extensions']) != used:
            problem('stac_extensions %s, the fields used %s' % (stac['stac_extensions'], used))

    # The footprint holds every point of the text's rings, or is its rectangle.
    rings = []
    for container in containers(documents, 'GPOLYGONCONTAINER'):
        lons, lats = find(container, 'GRINGPOINTLONGITUDE'), find(container, 'GRINGPOINTLATITUDE')
        if isinstance(lons, list) and isinstance(lats, list):
            rings.append([(float(a), float(b)) for a, b in zip(lons, lats)])
    geometry = json.loads(summary['footprint'], parse_float=str, parse_int=str) if 'footprint' in summary else None
    if stac is not None and 'error' not in stac and stac['geometry'] != geometry:
        problem('the STAC geometry is not the summary\'s')
    box = [first(documents, n) for n in ('WESTBOUNDINGCOORDINATE', 'SOUTHBOUNDINGCOORDINATE',
                                         'EASTBOUNDINGCOORDINATE', 'NORTHBOUNDINGCOORDINATE')]
    box = [float(v) for v in box] if all(v is not None for v in box) else None
    bbox = [float(summary[k]) for k in ('west', 'south', 'east', 'north')] if 'west' in summary else None
    if rings:
        held = coordinates(geometry)
        for ring in rings:
            for lon, lat in ring:
                lon = lon - 360 if lon > 180 else lon
                if (lon, lat) not in held:
                    problem('the footprint lacks the text\'s point %s %s' % (lon, lat))
        if box is not None and not holds(bbox, box):
            problem('the bbox %s does not hold the text\'s rectangle %s' % (bbox, box))
    elif box is not None and box != bbox:
        problem('the bbox %s is not the text\'s rectangle %s' % (bbox, box))

    # Additional attributes: the first value of each name, in the summary as
    # its text (several values joined by commas).
    for container in containers(documents, 'ADDITIONALATTRIBUTESCONTAINER'):
        psa = scalar(find(container, 'ADDITIONALATTRIBUTENAME'))
        value = find(container, 'PARAMETERVALUE')
        if psa is None or value is None or 'psa:' + psa not in summary:
            continue
        if summary['psa:' + psa] != joined(first_value(documents, psa)):
            problem('summary psa:%s is %s' % (psa, summary['psa:' + psa]))
        if stac is not None and 'error' not in stac and \
                joined(stac['properties']['ecs:additional_attributes'][psa]) != summary['psa:' + psa]:
            problem('STAC additional attribute %s' % psa)


def joined(value):
    return ','.join(map(joined, value)) if isinstance(value, list) else value


def first_value(documents, psa):
    for container in containers(documents, 'ADDITIONALATTRIBUTESCONTAINER'):
        if scalar(find(container, 'ADDITIONALATTRIBUTENAME')) == psa:
            return find(container, 'PARAMETERVALUE')
    return None


def utc(text):
    """An RFC 3339 UTC time as a number of seconds, its fraction kept."""
    whole, _, fraction = text.rstrip('Z').partition('.')
    seconds = datetime.datetime.strptime(whole, '%Y-%m-%dT%H:%M:%S').replace(tzinfo=datetime.timezone.utc).timestamp()
    return seconds + float('0.' + (fraction or '0'))


def check_collections(work, problems):
    """Each Item's collection is one line of collections.jsonl, whose extent
    holds the Item's bbox and times and which links the Item."""
    path = os.path.join(work, 'collections.jsonl')
    if not os.path.exists(path):
        return
    with open(path) as f:
        collections = {c['id']: c for c in map(json.loads, f)}
    for item_path in glob.glob(os.path.join(work, '*.stac.json')):
        with open(item_path) as f:
            item = json.load(f)
        collection = collections.get(item.get('collection'))
        if collection is None:
            problems.append('%s: no Collection %s' % (item['id'], item.get('collection')))
            continue
        extent = collection['extent']
        if 'bbox' in item and not holds(extent['spatial']['bbox'][0], item['bbox']):
            problems.append('%s: its Collection\'s bbox %s does not hold %s' % (item['id'], extent['spatial']['bbox'], item['bbox']))
        begin, end = extent['temporal']['interval'][0]
        props = item['properties']
        first = props.get('start_datetime') or props['datetime']
        last = props.get('end_datetime') or props['datetime']
        if not utc(begin) <= utc(first) <= utc(last) <= utc(end):
            problems.append('%s: its Collection\'s interval %s does not hold %s..%s' % (item['id'], [begin, end], first, last))
        if not any(link['rel'] == 'item' and link['href'].endswith('.json') for link in collection['links']):
            problems.append('%s: its Collection links no Item' % item['id'])
    named = set()
    for item_path in glob.glob(os.path.join(work, '*.stac.json')):
        with open(item_path) as f:
            named.add(json.load(f).get('collection'))
    if set(collections) != named:
        problems.append('Collections %s for the Items\' collections %s' % (sorted(collections), sorted(named)))


def main():
    work = sys.argv[1]
    problems = []
    names = sorted(os.path.basename(p)[:-len('.plain')] for p in glob.glob(os.path.join(work, '*.plain')))
    for name in names:
        check(name, work, problems)
    check_collections(work, problems)
    for text in problems:
        print('FAIL ' + text)
    print('record values: %d granules, %d problems' % (len(names), len(problems)))
    sys.exit(1 if problems else 0)


if __name__ == '__main__':
    main()
