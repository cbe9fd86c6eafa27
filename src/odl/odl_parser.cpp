// The ODL parser. Keywords are matched without regard to case (group,
// End_Object); a statement's ';' may be there or not; NAME = ; is an empty
// value. Everything else that does not fit is an error that says what was
// found where, and what was expected there.
#include "odl/odl_parser.h"

#include <cstdint>
#include <cstring>

namespace {

// Two names or keywords alike but for the case of their letters.
bool same_name(std::string_view a, std::string_view b)
{
    if (a == b)
        return true;
    // Case folding never changes a length. Equal sizes also let the loop index b with a's
    // positions.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'a' && a[i] <= 'z' ? char(a[i] - 'a' + 'A') : a[i];
        const char y = b[i] >= 'a' && b[i] <= 'z' ? char(b[i] - 'a' + 'A') : b[i];
        if (x != y)
            return false;
    }
    return true;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?
bool is_number(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Digits before and after the point are counted together, so 5. and .5 pass while a lone sign
    // or point is refused.
    std::size_t digits = 0;
    for (; i < n && is_digit(text[i]); ++i)
        ++digits;
    if (i < n && text[i] == '.')
        for (++i; i < n && is_digit(text[i]); ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponent = 0;
        for (; i < n && is_digit(text[i]); ++i)
            ++exponent;
        if (exponent == 0)
            return false;
    }
    // The whole word must be used up: 2000/10/03 stops at the first slash with i at 4 and n at 10,
    // so a date is no number.
    return i == n;
}

enum class Keyword { None, Group, Object, EndGroup, EndObject, End };

// The length picks the one keyword a word could be, so an ordinary name costs at most a single
// comparison. A quoted "END" is a String token and stays a value.
Keyword keyword(const Token &token)
{
    if (token.kind != Token::Word || token.text.size() < 3)
        return Keyword::None;
    const std::string_view w = token.text;
    switch (w.size()) {
    case 3: return same_name(w, "END") ? Keyword::End : Keyword::None;
    case 5: return same_name(w, "GROUP") ? Keyword::Group : Keyword::None;
    case 6: return same_name(w, "OBJECT") ? Keyword::Object : Keyword::None;
    case 9: return same_name(w, "END_GROUP") ? Keyword::EndGroup : Keyword::None;
    case 10: return same_name(w, "END_OBJECT") ? Keyword::EndObject : Keyword::None;
    case 11: return same_name(w, "BEGIN_GROUP") ? Keyword::Group : Keyword::None;
    case 12: return same_name(w, "BEGIN_OBJECT") ? Keyword::Object : Keyword::None;
    default: return Keyword::None;
    }
}

// A name begins with a letter and is printable ASCII (so no name begins
// with the "@" of the JSON mapping's own members).
bool is_name(const Token &token)
{
    // A word holds no blank, control byte or punctuation: only the bytes
    // past ASCII are left to look for, eight at a time.
    if (token.kind != Token::Word || token.text.empty() ||
        !((token.text[0] >= 'A' && token.text[0] <= 'Z') || (token.text[0] >= 'a' && token.text[0] <= 'z')))
        return false;
    const char *p = token.text.data();
    std::size_t n = token.text.size();
    // A byte has its top bit set exactly when it is 0x80 or more, so one mask tests eight at once,
    // in either byte order. An 18-byte name takes two rounds here and leaves 2 bytes to the loop
    // below.
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t eight;
        std::memcpy(&eight, p, 8);
        if (eight & 0x8080808080808080ULL)
            return false;
    }
    for (; n > 0; ++p, --n)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    return true;
}

} // namespace

// Loads the first token, so that token_ holds the first one not yet consumed; the parsing steps
// rely on that and leave it so.
OdlParser::OdlParser(std::string_view text, Position first) : lexer_(text, first)
{
    advance();
}

void OdlParser::advance()
{
    // A token already read by peek comes first, or it would be lost.
    if (has_lookahead_) {
        token_ = lookahead_;
        has_lookahead_ = false;
    } else {
        lexer_.next(token_);
    }
}

// Reads one token past token_ without consuming anything; a second call before advance gives the
// same token.
const Token &OdlParser::peek()
{
    if (!has_lookahead_) {
        lexer_.next(lookahead_);
        has_lookahead_ = true;
    }
    return lookahead_;
}

// Reports the current token as the unexpected one, so a caller must not advance past it first. It
// writes through error_, which next sets before any step runs, and returns false so that a step
// can end with it.
bool OdlParser::fail(const std::string &expected)
{
    // Stays set: later calls of next return false at once instead of resuming in the middle of a
    // statement.
    failed_ = true;
    error_->at = token_.at;
    // The lexer's errors say what is wrong themselves.
    error_->message = token_.kind == Token::Error ? std::string(token_.text)
                                                   : "found " + describe(token_) + ", expected " + expected;
    return false;
}

bool OdlParser::next(OdlDocument &document, OdlError &error)
{
    error_ = &error;
    document.statements.clear();
    if (failed_ || token_.kind == Token::End)
        return false;
    if (!statements(document.statements, nullptr, 0))
        return false;
    // statements stops on END without consuming it. Taking it here, with its ';', puts token_ on
    // the first token of the next document.
    if (keyword(token_) == Keyword::End) {
        advance();
        if (token_.kind == Token::Semicolon)
            advance();
    }
    return true;
}

// Statements up to the END that closes inside (its END_GROUP or END_OBJECT),
// or at the top (inside null) up to END or the end of the text.
bool OdlParser::statements(std::vector<OdlStatement> &into, const OdlStatement *inside, int depth)
{
    const char *closing = inside == nullptr ? nullptr
                          : inside->kind == OdlStatement::Group ? "'END_GROUP'"
                                                                : "'END_OBJECT'";
    for (;;) {
        const Keyword word = keyword(token_);
        if (token_.kind == Token::End || word == Keyword::End) {
            // END followed by '=' is an assignment to a reserved word, not the end of a document,
            // and is refused.
            if (word == Keyword::End && peek().kind == Token::Equals)
                return fail("a statement");
            if (closing != nullptr)
                return fail(std::string(closing) + " for " + std::string(inside->name));
            return true;
        }
        if (word == Keyword::EndGroup || word == Keyword::EndObject) {
            // True when both are of the group sort or both of the object sort, so END_OBJECT can't
            // close a GROUP. The closing keyword is left for aggregate to consume.
            const bool closes = inside != nullptr && (word == Keyword::EndGroup) == (inside->kind == OdlStatement::Group);
            if (closes)
                return true;
            return fail(closing != nullptr ? std::string(closing) + " for " + std::string(inside->name)
                                           : std::string("a statement"));
        }
        if (into.empty())
            into.reserve(4);
        into.emplace_back();
        // The reference holds while the statement is read: nested statements go into its own
        // vector, and into does not grow before the next round.
        OdlStatement &statement = into.back();
        if (word == Keyword::Group || word == Keyword::Object) {
            statement.kind = word == Keyword::Group ? OdlStatement::Group : OdlStatement::Object;
            if (!aggregate(statement, depth))
                return false;
            continue;
        }
        if (!is_name(token_))
            return fail(closing != nullptr ? "a statement or " + std::string(closing) : std::string("a statement"));
        // A view into the source text, which must therefore outlive the document.
        statement.name = token_.text;
        advance();
        if (token_.kind != Token::Equals)
            return fail("'=' after " + std::string(statement.name));
        advance();
        if (!value(statement.value, depth))
            return false;
        // Also takes the ';' that value leaves in place after an empty value.
        if (token_.kind == Token::Semicolon)
            advance();
    }
}

bool OdlParser::aggregate(OdlStatement &statement, int depth)
{
    // Checked before the recursion. depth is 0 at the top, so 200 nested aggregates pass and the
    // 201st fails.
    if (depth + 1 > max_depth)
        return fail("at most " + std::to_string(max_depth) + " levels of nesting");
    const char *kind = statement.kind == OdlStatement::Group ? "GROUP" : "OBJECT";
    advance();
    if (token_.kind != Token::Equals)
        return fail(std::string("'=' after ") + kind);
    advance();
    if (!is_name(token_))
        return fail(std::string("the name of the ") + (statement.kind == OdlStatement::Group ? "group" : "object"));
    statement.name = token_.text;
    advance();
    if (token_.kind == Token::Semicolon)
        advance();
    if (!statements(statement.statements, &statement, depth + 1))
        return false;
    advance(); // END_GROUP or END_OBJECT
    // The name after the closing keyword may be left out, but once '=' is there it must match the
    // opening name, case aside.
    if (token_.kind == Token::Equals) {
        advance();
        if (token_.kind != Token::Word || !same_name(token_.text, statement.name))
            return fail("'" + std::string(statement.name) + "', the name of the " +
                        (statement.kind == OdlStatement::Group ? "group" : "object") + " it ends");
        advance();
    }
    if (token_.kind == Token::Semicolon)
        advance();
    return true;
}

// On success token_ is past the value and its units, except for an empty value, whose ';' is left
// to the caller.
bool OdlParser::value(OdlValue &into, int depth)
{
    switch (token_.kind) {
    case Token::Semicolon: into.kind = OdlValue::Empty; return true;
    case Token::Open:
    case Token::OpenSet: {
        // Lists add to the depth of the groups around them: inside 199 groups one list is allowed,
        // but a second within it is not.
        if (depth + 1 > max_depth)
            return fail("at most " + std::to_string(max_depth) + " levels of nesting");
        const bool sequence = token_.kind == Token::Open;
        const Token::Kind close = sequence ? Token::Close : Token::CloseSet;
        into.kind = sequence ? OdlValue::Sequence : OdlValue::Set;
        advance();
        // Only a list with nothing in it may close here; after a comma a value must follow, so
        // (1,) fails.
        if (token_.kind == close) {
            advance();
            break;
        }
        for (;;) {
            into.items.emplace_back();
            if (!value(into.items.back(), depth + 1))
                return false;
            // A ';' inside a list reads as an empty value and is not consumed, so the error points
            // at it.
            if (into.items.back().kind == OdlValue::Empty)
                return fail("a value");
            if (token_.kind == Token::Comma) {
                advance();
            } else if (token_.kind == close) {
                advance();
                break;
            } else {
                return fail(sequence ? "',' or ')'" : "',' or '}'");
            }
        }
        break;
    }
    case Token::String:
    case Token::Symbol:
    case Token::Word:
        if (!scalar(into))
            return false;
        break;
    default: return fail("a value");
    }
    // Scalars and lists both get here, so (1, 2) <m> puts the units on the sequence.
    if (token_.kind == Token::Units) {
        into.has_units = true;
        into.units = token_.text;
        advance();
    }
    return true;
}

bool OdlParser::scalar(OdlValue &into)
{
    into.text = token_.text;
    if (token_.kind == Token::String) {
        into.kind = OdlValue::String;
    } else if (token_.kind == Token::Symbol) {
        into.kind = OdlValue::Symbol;
    } else {
        // A keyword, or a name followed by '=', is the next statement: this
        // one's value is missing.
        if (keyword(token_) != Keyword::None)
            return fail("a value");
        // With A = on one line and B = 3 on the next, B would otherwise become A's value and the
        // error would come later, at the second '='.
        if (peek().kind == Token::Equals)
            return fail("a value");
        into.kind = is_number(token_.text) ? OdlValue::Number : OdlValue::Word;
    }
    advance();
    return true;
}
