#!/usr/bin/env python3
"""Checks one line of hdfmdx-json against the metadata text it came from,
with a reader of its own: the line is JSON with no object holding a key
twice, and every value of the text is in it, as many times and with the
digits of the text. Values are what stands after '=' (aggregates' names
left out), each element of a sequence or set, each unit; a granule's line
is compared by the documents of hdfmdx's three groups, which its text holds.

usage: tests/json_values.py TEXT JSON_LINE_FILE [SCHEMA]
With SCHEMA (docs/hdfmdx-json.schema.json), the line must also be valid
under it.
"""
import json
import re
import sys
from collections import Counter

TOKEN = re.compile(rb'/\*.*?\*/|"[^"]*"|\'[^\']*\'|<[^>]*>|[=(){},;]|[^\s=(){},;"\'<>]+', re.S)
NUMBER = re.compile(rb'^([+-]?)(\d*)(?:\.(\d*))?([eE][+-]?\d+)?$')
KEYWORDS = {b'GROUP', b'OBJECT', b'BEGIN_GROUP', b'BEGIN_OBJECT', b'END_GROUP', b'END_OBJECT'}


def as_text(raw):
    """A value as the JSON holds it: a str, or the @bytes hexadecimal."""
    try:
        return ('text', raw.decode('utf-8'))
    except UnicodeDecodeError:
        return ('bytes', raw.hex())


def json_number(raw):
    """ODL number text in JSON's grammar, digits kept."""
    sign, whole, fraction, exponent = NUMBER.match(raw).groups()
    whole = whole.lstrip(b'0') or b'0'
    text = (b'-' if sign == b'-' else b'') + whole
    if fraction is not None:
        text += b'.' + (fraction or b'0')
    return text + (exponent or b'')


def text_values(text):
    """Every value of the text, as (kind, value) pairs."""
    tokens = [t for t in TOKEN.findall(text) if not t.startswith(b'/*')]
    values = []
    i = 0
    while i < len(tokens):
        if tokens[i] != b'=' or i == 0:
            i += 1
            continue
        name = tokens[i - 1].upper()
        i += 1
        if name in KEYWORDS:
            i += 1  # the aggregate's name
            continue
        if i < len(tokens) and tokens[i] in (b'(', b'{'):
            depth = 0
            while i < len(tokens):
                t = tokens[i]
                i += 1
                if t in (b'(', b'{'):
                    depth += 1
                elif t in (b')', b'}'):
                    depth -= 1
                    if depth == 0:
                        break
                elif t != b',':
                    values.append(classify(t))
        elif i < len(tokens) and tokens[i] != b';':
            values.append(classify(tokens[i]))
            i += 1
        if i < len(tokens) and tokens[i].startswith(b'<'):
            values.append(classify(tokens[i]))
            i += 1
    return values


def classify(token):
    if token[:1] in (b'"', b"'"):
        return as_text(token[1:-1])
    if token[:1] == b'<':
        return as_text(token[1:-1])
    if NUMBER.match(token) and re.search(rb'\d', token):
        return ('number', json_number(token).decode())
    return as_text(token)


def json_values(value, out):
    if isinstance(value, list):
        for item in value:
            json_values(item, out)
    elif isinstance(value, dict):
        if '@bytes' in value:
            out.append(('bytes', value['@bytes']))
        elif '@kind' in value:
            for key, items in value.items():
                if key != '@kind':
                    json_values(items, out)
        elif '@units' in value:
            json_values(value['@value'], out)
            out.append(as_text(value['@units'].encode()) if isinstance(value['@units'], str) else ('bytes', value['@units']['@bytes']))
        elif '@set' in value:
            json_values(value['@set'], out)
        else:
            for items in value.values():
                json_values(items, out)
    elif isinstance(value, Number):
        out.append(('number', value.text))
    elif isinstance(value, str):
        out.append(('text', value))


class Number:
    def __init__(self, text):
        self.text = text


def no_repeated_key(pairs):
    keys = [k for k, _ in pairs]
    repeated = [k for k, n in Counter(keys).items() if n > 1]
    if repeated:
        raise ValueError('repeated keys: %s' % repeated)
    return dict(pairs)


def main():
    text = open(sys.argv[1], 'rb').read()
    line = open(sys.argv[2], encoding='utf-8').read()
    if line.count('\n') != 1 or not line.endswith('\n'):
        sys.exit('%s: not one line' % sys.argv[2])
    document = json.loads(line, object_pairs_hook=no_repeated_key, parse_float=Number, parse_int=Number)
    if len(sys.argv) > 3:
        import jsonschema
        jsonschema.validate(json.loads(line), json.load(open(sys.argv[3])))
    found = []
    # A granule's other ECS attributes follow hdfmdx's three groups, which
    # are its text; a text's documents have no group.
    for each in document['documents']:
        if each['group'] in (None, 'CollectionMetadata', 'CoreMetadata', 'ArchiveMetadata'):
            json_values(each['metadata'], found)
    expected = text_values(text)
    if Counter(found) != Counter(expected):
        missing = Counter(expected) - Counter(found)
        extra = Counter(found) - Counter(expected)
        sys.exit('%s: values differ; not in the JSON: %s; only in the JSON: %s' %
                 (sys.argv[1], list(missing.items())[:5], list(extra.items())[:5]))
    print('%s: %d values, every one in the JSON' % (sys.argv[1], len(expected)))


main()
