// The JSON form of parsed metadata (docs/json.md): an aggregate is an
// object whose members are its statements' names, each holding the array
// of that name's occurrences in order, so no key repeats and a name that
// occurs once has the shape it has when it occurs five times; values keep
// their types and the digits of the text; bytes that are not UTF-8 are kept
// as {"@bytes": HEX}. Members of the mapping's own begin with "@".
#ifndef HDFMDX_ODL_JSON_H
#define HDFMDX_ODL_JSON_H

#include <string>
#include <string_view>

#include "odl/odl_parser.h"

// A JSON string of text, or {"@bytes": "..."} (lower-case hexadecimal of
// every byte) when text is not UTF-8.
void append_json_text(std::string &out, std::string_view text);

// One document: {"group": GROUP or null, "attributes": [...], "metadata":
// {...}}, with attributes (a JSON array, written as given) where it is not
// empty.
void append_json_document(std::string &out, const OdlDocument &document, std::string_view group,
                          std::string_view attributes);

// One value as in a document: types, digits and units kept.
void append_json_value(std::string &out, const OdlValue &value);

// A number of ODL's grammar in JSON's: "+5" is 5, ".5" is 0.5, "5." is
// 5.0, "007" is 7; the digits are kept.
void append_json_number(std::string &out, std::string_view number);

#endif
