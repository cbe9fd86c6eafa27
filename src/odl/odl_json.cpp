// The JSON mapping of parsed metadata. Names are grouped in the order of
// their first occurrence; the order of occurrences of one name, and of a
// sequence's elements, is the text's.
#include "odl/odl_json.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// True when text is well-formed UTF-8: no stray continuation byte, no
// overlong form, no surrogate, nothing above U+10FFFF.
bool is_utf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        std::uint64_t eight;
        if (end - p >= 8 && (std::memcpy(&eight, p, 8), (eight & 0x8080808080808080ULL) == 0)) {
            p += 8;
            continue;
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t length;
        std::uint32_t code;
        if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
            code = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            code = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (std::size_t(end - p) < length)
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3f);
        }
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10ffff)) ||
            (code >= 0xd800 && code <= 0xdfff))
            return false;
        p += length;
    }
    return true;
}

const char hex[] = "0123456789abcdef";

constexpr std::array<bool, 256> escaped_bytes()
{
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[c] = true;
    table['"'] = table['\\'] = true;
    return table;
}

constexpr std::array<bool, 256> needs_escape = escaped_bytes();

void append_escaped(std::string &out, std::string_view text)
{
    out += '"';
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!needs_escape[c])
            continue;
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out.append(text.data() + plain, text.size() - plain);
    out += '"';
}

void append_value(std::string &out, const OdlValue &value);

void append_bare_value(std::string &out, const OdlValue &value)
{
    switch (value.kind) {
    case OdlValue::Empty: out += "null"; break;
    case OdlValue::Number: append_json_number(out, value.text); break;
    case OdlValue::String:
    case OdlValue::Word:
    case OdlValue::Symbol: append_json_text(out, value.text); break;
    case OdlValue::Sequence:
    case OdlValue::Set:
        out += value.kind == OdlValue::Set ? "{\"@set\":[" : "[";
        for (std::size_t i = 0; i < value.items.size(); ++i) {
            if (i > 0)
                out += ',';
            append_value(out, value.items[i]);
        }
        out += value.kind == OdlValue::Set ? "]}" : "]";
        break;
    }
}

void append_value(std::string &out, const OdlValue &value)
{
    if (!value.has_units) {
        append_bare_value(out, value);
        return;
    }
    out += "{\"@value\":";
    append_bare_value(out, value);
    out += ",\"@units\":";
    append_json_text(out, value.units);
    out += '}';
}

// The scratch space of one document's writing: the grouping of every
// aggregate being written, innermost last, and a table for the names of a
// large one (used and emptied before its members are written).
struct Grouping {
    std::vector<std::uint32_t> arena;
    std::unordered_map<std::string_view, std::uint32_t> seen;
};

void append_members(std::string &out, const std::vector<OdlStatement> &statements, Grouping &grouping);

void append_statement(std::string &out, const OdlStatement &statement, Grouping &grouping)
{
    if (statement.kind == OdlStatement::Attribute) {
        append_value(out, statement.value);
        return;
    }
    out += statement.kind == OdlStatement::Group ? "{\"@kind\":\"GROUP\"" : "{\"@kind\":\"OBJECT\"";
    append_members(out, statement.statements, grouping);
    out += '}';
}

// The members NAME: [occurrences] of one aggregate, names in the order of
// their first occurrence. In the arena, while they are grouped: for each
// statement the next of the same name, for each name its first and its
// last statement; the lasts are dropped before the members are written. A
// few statements are grouped by looking back, many through the table. The
// first member follows the aggregate's "{", the others a comma.
void append_members(std::string &out, const std::vector<OdlStatement> &statements, Grouping &grouping)
{
    constexpr std::uint32_t none = std::uint32_t(-1);
    std::vector<std::uint32_t> &arena = grouping.arena;
    const std::size_t n = statements.size();
    const std::size_t next = arena.size();
    const std::size_t heads = next + n;
    const std::size_t lasts = heads + n;
    arena.resize(lasts + n, none);
    std::size_t names = 0;
    const bool use_table = n > 16;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::size_t name = names;
        if (use_table) {
            name = grouping.seen.emplace(statements[i].name, std::uint32_t(names)).first->second;
        } else {
            for (std::size_t h = 0; h < names; ++h)
                if (statements[arena[heads + h]].name == statements[i].name) {
                    name = h;
                    break;
                }
        }
        if (name == names) {
            arena[heads + names++] = i;
        } else {
            arena[next + arena[lasts + name]] = i;
        }
        arena[lasts + name] = i;
    }
    grouping.seen.clear();
    arena.resize(lasts);
    for (std::size_t h = 0; h < names; ++h) {
        const std::uint32_t head = arena[heads + h];
        if (out.back() != '{')
            out += ',';
        append_escaped(out, statements[head].name);
        out += ":[";
        for (std::uint32_t i = head; i != none; i = arena[next + i]) {
            if (i != head)
                out += ',';
            append_statement(out, statements[i], grouping);
        }
        out += ']';
    }
    arena.resize(next);
}

} // namespace

void append_json_value(std::string &out, const OdlValue &value)
{
    append_value(out, value);
}

void append_json_text(std::string &out, std::string_view text)
{
    if (is_utf8(text)) {
        append_escaped(out, text);
        return;
    }
    out += "{\"@bytes\":\"";
    for (const char c : text) {
        out += hex[static_cast<unsigned char>(c) >> 4];
        out += hex[static_cast<unsigned char>(c) & 15];
    }
    out += "\"}";
}

void append_json_number(std::string &out, std::string_view number)
{
    std::size_t i = 0;
    if (number[i] == '+') {
        ++i;
    } else if (number[i] == '-') {
        out += '-';
        ++i;
    }
    std::size_t digits = i;
    while (digits < number.size() && number[digits] >= '0' && number[digits] <= '9')
        ++digits;
    // The integer part without leading zeros, "0" when it is empty or all zeros.
    std::size_t lead = i;
    while (lead + 1 < digits && number[lead] == '0')
        ++lead;
    if (lead == digits)
        out += '0';
    else
        out.append(number.data() + lead, digits - lead);
    i = digits;
    if (i < number.size() && number[i] == '.') {
        ++i;
        std::size_t fraction = i;
        while (fraction < number.size() && number[fraction] >= '0' && number[fraction] <= '9')
            ++fraction;
        out += '.';
        if (fraction == i)
            out += '0';
        else
            out.append(number.data() + i, fraction - i);
        i = fraction;
    }
    out.append(number.data() + i, number.size() - i); // the exponent, as written
}

void append_json_document(std::string &out, const OdlDocument &document, std::string_view group,
                          std::string_view attributes)
{
    out += "{\"group\":";
    if (group.data() != nullptr)
        append_json_text(out, group);
    else
        out += "null";
    if (!attributes.empty()) {
        out += ",\"attributes\":";
        out += attributes;
    }
    out += ",\"metadata\":{";
    Grouping grouping;
    append_members(out, document.statements, grouping);
    out += "}}";
}
