// The ODL lexer. Blanks, line ends and /* comments */ separate tokens; a
// word runs to the next blank or punctuation, so that dates (2000/10/03),
// times (00:00:00) and numbers (4.01080400e+03) stay whole; a string or a
// symbol runs to its closing quote, across lines, its bytes untouched.
#include "odl/odl_lexer.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Cuts a text into tokens, one for each call of next, which skips blanks and comments, notes the
// position and lets the class of the first byte choose between a word, a quoted run and a
// punctuation mark. The offset, the line number and the offset where that line starts are shared
// by all the steps, so whatever passes over a line end must update the last two. Failures come
// back as tokens of kind Error, their message in place of the text.
enum CharClass : unsigned char { WordByte, Slash, Blank, LineEnd, Punctuation, Control };

constexpr std::array<CharClass, 256> classes()
{
    std::array<CharClass, 256> table{};
    // Control is the first guess for every low byte; the lines below then overwrite tab, line end
    // and the other blanks, so they must come after. Bytes from 0x80 up stay word bytes.
    for (int c = 0; c < 256; ++c)
        table[c] = c < 0x20 || c == 0x7f ? Control : WordByte;
    table[' '] = table['\t'] = table['\r'] = table['\f'] = table['\v'] = Blank;
    table['\n'] = LineEnd;
    table['/'] = Slash; // in a word, unless a comment begins with it
    for (const char c : {'=', '(', ')', '{', '}', ',', ';', '"', '\'', '<', '>'})
        table[static_cast<unsigned char>(c)] = Punctuation;
    return table;
}

constexpr std::array<CharClass, 256> char_class = classes();
constexpr std::uint64_t spaces = 0x2020202020202020ULL;
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "blanks are counted from the low byte of a word");

CharClass class_of(char c)
{
    return char_class[static_cast<unsigned char>(c)];
}

// Up to 40 bytes of a word as a message shows them: a byte outside
// printable ASCII as \xHH.
std::string printable(std::string_view word)
{
    std::string shown;
    for (const char c : word.substr(0, 40)) {
        if (c >= 0x20 && c < 0x7f) {
            shown += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
            shown += hex;
        }
    }
    // The limit counts bytes of the word, not of the result, where one escaped byte takes four
    // characters.
    return word.size() > 40 ? shown + "..." : shown;
}

} // namespace

std::string describe(const Token &token)
{
    switch (token.kind) {
    case Token::End: return "the end of the text";
    case Token::String: return "a string";
    case Token::Symbol: return "a symbol";
    case Token::Units: return "units <" + std::string(token.text.substr(0, 40)) + ">";
    // An error's text is already a whole message, so it is returned without quotes.
    case Token::Error: return std::string(token.text);
    case Token::Word: return "'" + printable(token.text) + "'";
    default: return "'" + std::string(token.text) + "'";
    }
}

// The line start may wrap below zero on purpose: with a first column of 5 it is -4 in unsigned
// arithmetic, and offset 0 then gives 0 + 4 + 1 = 5. Columns come out right for a text that begins
// in the middle of a line.
OdlLexer::OdlLexer(std::string_view text, Position first)
    : text_(text), line_(first.line), line_start_(std::size_t(0) - (first.column - 1))
{
}

void OdlLexer::skip_blanks_and_comments()
{
    // Locals, not members, in the loops: the compiler keeps them in registers.
    const char *const text = text_.data();
    const std::size_t size = text_.size();
    std::size_t at = at_;
    while (at < size) {
        const char c = text[at];
        if (c == ' ') { // most of an aligned text: runs of blanks, eight at a time
            ++at;
            // Fewer than eight bytes left are taken one at a time by the outer loop.
            while (at + 8 <= size) {
                std::uint64_t eight;
                std::memcpy(&eight, text + at, 8);
                const std::uint64_t other = eight ^ spaces;
                if (other != 0) {
                    // A blank gives a zero byte in other. With three blanks and then '=', the
                    // lowest set bit is number 24, and 24 / 8 moves at by three. The zero case is
                    // handled apart because the builtin is undefined for it.
                    at += std::size_t(__builtin_ctzll(other)) / 8; // the first byte that is not a blank
                    break;
                }
                at += 8;
            }
            continue;
        }
        const CharClass kind = class_of(c);
        if (kind == Blank) {
            ++at;
        } else if (kind == LineEnd) {
            ++at;
            ++line_;
            line_start_ = at;
        } else if (c == '/' && at + 1 < size && text[at + 1] == '*') {
            // Saved before the loop below moves the line, so that an unclosed comment is reported
            // where it opens.
            comment_at_ = {line_, std::uint32_t(at - line_start_ + 1)};
            const std::size_t end = text_.find("*/", at + 2);
            const std::size_t stop = end == std::string_view::npos ? size : end + 2;
            for (; at < stop; ++at)
                if (text[at] == '\n') {
                    ++line_;
                    line_start_ = at + 1;
                }
            // The flag is not cleared here, so each later call of next reports the same comment
            // again.
            if (end == std::string_view::npos)
                unclosed_comment_ = true;
        } else {
            break;
        }
    }
    at_ = at;
}

Token OdlLexer::error(std::string message, Position at)
{
    // The message is stored in the lexer and the token's text taken from there; the next error
    // replaces it.
    message_ = std::move(message);
    return {Token::Error, message_, at};
}

// Expects at_ on the opening mark. The first closing mark ends the run, as there is no escape, and
// without one the rest of the text is used up, so the following token is End.
Token OdlLexer::quoted(Token::Kind kind, char close)
{
    Token token{kind, {}, {line_, std::uint32_t(at_ - line_start_ + 1)}};
    const std::size_t begin = ++at_;
    const std::size_t end = text_.find(close, begin);
    if (end == std::string_view::npos) {
        at_ = text_.size();
        return error(kind == Token::String   ? "a string that is never closed"
                     : kind == Token::Symbol ? "a symbol that is never closed"
                                             : "units that are never closed",
                     token.at);
    }
    // Line ends inside the quotes are counted only now, after the token's position was taken from
    // its opening mark.
    for (std::size_t i = begin; i < end; ++i)
        if (text_[i] == '\n') {
            ++line_;
            line_start_ = i + 1;
        }
    token.text = text_.substr(begin, end - begin);
    at_ = end + 1;
    return token;
}

void OdlLexer::next(Token &token)
{
    skip_blanks_and_comments();
    // Must precede the test for the end, because an unclosed comment also leaves at_ there and
    // would pass for a normal end.
    if (unclosed_comment_) {
        token = error("a comment that is never closed", comment_at_);
        return;
    }
    const Position at{line_, std::uint32_t(at_ - line_start_ + 1)};
    if (at_ >= text_.size()) {
        token = {Token::End, {}, at};
        return;
    }
    const char c = text_[at_];
    switch (class_of(c)) {
    case WordByte:
    case Slash: {
        const char *const text = text_.data();
        const std::size_t size = text_.size();
        const std::size_t begin = at_;
        std::size_t end = begin;
        for (;;) {
            // Four bytes at a time for speed only; the loop after it takes the remainder.
            while (end + 4 <= size && class_of(text[end]) == WordByte && class_of(text[end + 1]) == WordByte &&
                   class_of(text[end + 2]) == WordByte && class_of(text[end + 3]) == WordByte)
                end += 4;
            while (end < size && class_of(text[end]) == WordByte)
                ++end;
            if (end < size && text[end] == '/' && (end + 1 == size || text[end + 1] != '*'))
                ++end;
            else
                break;
        }
        at_ = end;
        token = {Token::Word, text_.substr(begin, end - begin), at};
        return;
    }
    case Punctuation: break;
    // Only control bytes get here, blanks and line ends having been skipped. Stepping over the
    // byte lets the next call go on behind it.
    default: {
        char message[48];
        std::snprintf(message, sizeof message, "byte 0x%02X, which begins no token", static_cast<unsigned char>(c));
        ++at_;
        token = error(message, at);
        return;
    }
    }
    // The quoted kinds return at once, as quoted moves at_ itself; the single marks below are
    // passed at the end.
    switch (c) {
    case '"': token = quoted(Token::String, '"'); return;
    case '\'': token = quoted(Token::Symbol, '\''); return;
    case '<': token = quoted(Token::Units, '>'); return;
    default: break;
    }
    Token::Kind kind;
    switch (c) {
    case '=': kind = Token::Equals; break;
    case '(': kind = Token::Open; break;
    case ')': kind = Token::Close; break;
    case '{': kind = Token::OpenSet; break;
    case '}': kind = Token::CloseSet; break;
    case ',': kind = Token::Comma; break;
    case ';': kind = Token::Semicolon; break;
    default: ++at_; token = error("'>' without its '<'", at); return;
    }
    token = {kind, text_.substr(at_++, 1), at};
}
