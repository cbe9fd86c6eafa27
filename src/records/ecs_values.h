// ECS values as a record needs them: a scalar's text, a number, a text
// without the blanks and line ends the writers put around it, and the
// dialects' dates and times as RFC 3339 UTC times.
#ifndef HDFMDX_ECS_VALUES_H
#define HDFMDX_ECS_VALUES_H

#include <string>
#include <string_view>

#include "odl/odl_parser.h"

// A scalar's text (a sequence's first element's); empty for no value.
std::string_view scalar_text(const OdlValue *value);

// value's text without leading and trailing blanks and line ends.
std::string_view trimmed(std::string_view text);

// A number's value, or a string that holds only a number; false otherwise.
bool as_number(const OdlValue *value, double &number);

// "YYYY-MM-DDTHH:MM:SS[.F]Z" from a date (YYYY-MM-DD, YYYY/MM/DD or the
// day of the year, YYYY-DDD) and a time (HH:MM[:SS[.F]], with or without
// Z); a missing time is midnight; a date may end in T, as MISR's do. False
// where either is not one.
bool utc_time(std::string_view date, std::string_view time, std::string &out);

// The same from a date and time in one text, "DATETTIME" or "DATE TIME".
bool utc_time(std::string_view date_time, std::string &out);

#endif
