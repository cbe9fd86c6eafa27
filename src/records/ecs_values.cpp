// Reading the values of ECS metadata for records.
#include "records/ecs_values.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns parsed values into text, numbers and UTC times. scalar_text and trimmed return views, so
// what they look at must outlive the result; as_number and utc_time return false on input they
// refuse. The utc_time for one text splits it and calls the one for two, which checks the halves
// with parse_date and parse_time.
std::string_view scalar_text(const OdlValue *value)
{
    // Goes down through nested lists by their first items: ((4, 5), 6) gives 4, and ((), 6) gives
    // no text, not 6.
    while (value != nullptr && (value->kind == OdlValue::Sequence || value->kind == OdlValue::Set))
        value = value->items.empty() ? nullptr : &value->items.front();
    if (value == nullptr || value->kind == OdlValue::Empty)
        return {};
    return value->text;
}

std::string_view trimmed(std::string_view text)
{
    const char *blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool as_number(const OdlValue *value, double &number)
{
    if (value == nullptr || value->has_units ||
        (value->kind != OdlValue::Number && value->kind != OdlValue::String && value->kind != OdlValue::Word))
        return false;
    const std::string_view text = trimmed(value->text);
    char buffer[64];
    // strtod needs a terminated string and a view has none, hence the copy; 63 characters are the
    // most that fit with the terminator.
    if (text.empty() || text.size() >= sizeof buffer)
        return false;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    char *end = nullptr;
    number = std::strtod(buffer, &end);
    // The whole text must be used up, so "12abc" fails, and a NaN fails because it differs from
    // itself. number may have changed even when the result is false.
    return end == buffer + text.size() && number == number;
}

namespace {

// Reads count digits at text[at] into number.
bool digits(std::string_view text, std::size_t at, std::size_t count, int &number)
{
    if (text.size() < at + count)
        return false;
    number = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        number = number * 10 + (text[i] - '0');
    }
    return true;
}

bool leap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12 here, as it indexes the table.
    return month == 2 && leap(year) ? 29 : days[month - 1];
}

bool parse_date(std::string_view date, int &year, int &month, int &day)
{
    if (!digits(date, 0, 4, year) || date.size() < 8 || (date[4] != '-' && date[4] != '/'))
        return false;
    if (date.size() == 8) { // the day of the year
        int ordinal = 0;
        if (date[4] != '-' || !digits(date, 5, 3, ordinal) || ordinal < 1 || ordinal > (leap(year) ? 366 : 365))
            return false;
        // Day 60 of 2000 loses January's 31 and leaves 29, which fits the leap February: 29
        // February. In 2001 it goes on to 1 March. The check on ordinal above keeps month from
        // passing 12.
        for (month = 1; ordinal > days_in(year, month); ++month)
            ordinal -= days_in(year, month);
        day = ordinal;
        return true;
    }
    // The month's range is tested before days_in is called with it. Both separators must be the
    // same, so 2000-08/30 is refused.
    return date.size() == 10 && date[7] == date[4] && digits(date, 5, 2, month) && digits(date, 8, 2, day) &&
           month >= 1 && month <= 12 && day >= 1 && day <= days_in(year, month);
}

// HH:MM[:SS[.F]][Z] into "HH:MM:SS[.F]".
bool parse_time(std::string_view time, std::string &out)
{
    if (!time.empty() && (time.back() == 'Z' || time.back() == 'z'))
        time.remove_suffix(1);
    int hour = 0, minute = 0, second = 0;
    if (!digits(time, 0, 2, hour) || time.size() < 5 || time[2] != ':' || !digits(time, 3, 2, minute) || hour > 23 ||
        minute > 59)
        return false;
    std::size_t end = 5;
    if (time.size() > 5) {
        // A second of 60 is let through for leap seconds, at any hour and minute.
        if (time[5] != ':' || !digits(time, 6, 2, second) || second > 60)
            return false;
        end = 8;
        if (time.size() > 8) {
            if (time[8] != '.' || time.size() == 9)
                return false;
            for (std::size_t i = 9; i < time.size(); ++i)
                if (time[i] < '0' || time[i] > '9')
                    return false;
            end = time.size();
        }
    }
    char head[24];
    std::snprintf(head, sizeof head, "%02d:%02d:%02d", hour, minute, second);
    out += head;
    // The fraction is copied as written, point included, so ".250" keeps its last zero.
    if (end > 8)
        out.append(time.data() + 8, end - 8);
    return true;
}

} // namespace

bool utc_time(std::string_view date, std::string_view time, std::string &out)
{
    date = trimmed(date);
    time = trimmed(time);
    // MISR writes the date as "2000-08-30T", its time apart.
    if (!date.empty() && (date.back() == 'T' || date.back() == 't'))
        date.remove_suffix(1);
    int year = 0, month = 0, day = 0;
    if (!parse_date(date, year, month, day))
        return false;
    char head[40];
    std::snprintf(head, sizeof head, "%04d-%02d-%02dT", year, month, day);
    // Built apart from out, which keeps its old content when the time turns out to be bad.
    std::string result = head;
    if (time.empty())
        result += "00:00:00";
    else if (!parse_time(time, result))
        return false;
    out = result + 'Z';
    return true;
}

bool utc_time(std::string_view date_time, std::string &out)
{
    date_time = trimmed(date_time);
    // Splits at the first T or blank. "2000-08-30T" leaves an empty time, which becomes midnight;
    // further blanks before the time are trimmed later.
    const std::size_t split = date_time.find_first_of("Tt ");
    if (split == std::string_view::npos)
        return utc_time(date_time, {}, out);
    return utc_time(date_time.substr(0, split), date_time.substr(split + 1), out);
}
