// The ODL lexer. Blanks, line ends and /* comments */ separate tokens; a
// word runs to the next blank or punctuation, so that dates (2000/10/03),
// times (00:00:00) and numbers (4.01080400e+03) stay whole; a string or a
// symbol runs to its closing quote, across lines, its bytes untouched.
#include "odl_lexer.h"

#include <array>
#include <cstdio>

namespace {

enum CharClass : unsigned char { WordByte, Blank, LineEnd, Punctuation, Control };

// The order matters: tab, carriage return and the line end lie below 0x20, so they are marked
// Control first and then overwritten. Bytes from 0x80 up stay WordByte and may be part of a word.
// With '\r' a blank, a CRLF line end counts once.
constexpr std::array<CharClass, 256> classes()
{
    std::array<CharClass, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = c < 0x20 || c == 0x7f ? Control : WordByte;
    table[' '] = table['\t'] = table['\r'] = table['\f'] = table['\v'] = Blank;
    table['\n'] = LineEnd;
    for (const char c : {'=', '(', ')', '{', '}', ',', ';', '"', '\'', '<', '>'})
        table[static_cast<unsigned char>(c)] = Punctuation;
    return table;
}

constexpr std::array<CharClass, 256> char_class = classes();

CharClass class_of(char c)
{
    // char may be signed; without the cast a byte from 0x80 up could give an index outside the
    // table.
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
    // The limit counts source bytes: 40 escaped ones show as 160 characters.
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
    case Token::Invalid:
        if (token.text.size() == 1 && class_of(token.text[0]) == Control) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "byte 0x%02X", static_cast<unsigned char>(token.text[0]));
            return hex;
        }
        return std::string(token.text);
    case Token::Word: return "'" + printable(token.text) + "'";
    default: return "'" + std::string(token.text) + "'";
    }
}

// The unsigned subtraction may wrap, and the later one undoes it: with column 5, line_start_ is 0
// - 4, and at offset 0 the column is 0 - line_start_ + 1 = 5.
OdlLexer::OdlLexer(std::string_view text, Position first)
    : text_(text), line_(first.line), line_start_(std::size_t(0) - (first.column - 1))
{
}

void OdlLexer::skip_blanks_and_comments()
{
    while (at_ < text_.size()) {
        const char c = text_[at_];
        const CharClass kind = class_of(c);
        if (kind == Blank) {
            ++at_;
        } else if (kind == LineEnd) {
            ++at_;
            ++line_;
            line_start_ = at_;
        } else if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '*') {
            comment_at_ = {line_, std::uint32_t(at_ - line_start_ + 1)};
            // The search starts past the opening mark, whose own star therefore can't help close
            // it. Comments don't nest: the first closing mark ends one.
            const std::size_t end = text_.find("*/", at_ + 2);
            const std::size_t stop = end == std::string_view::npos ? text_.size() : end + 2;
            for (; at_ < stop; ++at_)
                if (text_[at_] == '\n') {
                    ++line_;
                    line_start_ = at_ + 1;
                }
            // Never reset, so next returns the same error at each further call.
            if (end == std::string_view::npos)
                unclosed_comment_ = true;
        } else {
            return;
        }
    }
}

// Expects at_ on the opening mark and takes the position before moving, so a string over several
// lines is placed where it begins. There is no escape: the first closing byte ends it.
Token OdlLexer::quoted(Token::Kind kind, char close)
{
    Token token{kind, {}, {line_, std::uint32_t(at_ - line_start_ + 1)}};
    const std::size_t begin = ++at_;
    const std::size_t end = text_.find(close, begin);
    if (end == std::string_view::npos) {
        token.kind = Token::Invalid;
        token.text = kind == Token::String ? "a string that is never closed"
                   : kind == Token::Symbol ? "a symbol that is never closed"
                                           : "units that are never closed";
        // Otherwise the next call would read the inside of the open string as tokens.
        at_ = text_.size();
        return token;
    }
    for (std::size_t i = begin; i < end; ++i)
        if (text_[i] == '\n') {
            ++line_;
            line_start_ = i + 1;
        }
    token.text = text_.substr(begin, end - begin);
    at_ = end + 1;
    return token;
}

Token OdlLexer::next()
{
    skip_blanks_and_comments();
    // Tested before the end of the text, where at_ now stands; otherwise the open comment would
    // pass as End.
    if (unclosed_comment_)
        return {Token::Invalid, "a comment that is never closed", comment_at_};
    const Position at{line_, std::uint32_t(at_ - line_start_ + 1)};
    if (at_ >= text_.size())
        return {Token::End, {}, at};
    const char c = text_[at_];
    switch (class_of(c)) {
    case WordByte: {
        const std::size_t begin = at_;
        // A word also stops where a comment opens. Its first byte can't open one, since comments
        // were just skipped, so at least one byte is taken.
        while (at_ < text_.size() && class_of(text_[at_]) == WordByte &&
               !(text_[at_] == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '*'))
            ++at_;
        return {Token::Word, text_.substr(begin, at_ - begin), at};
    }
    case Punctuation: break;
    // Blanks and line ends are already skipped, so this is a control byte. Consuming it keeps a
    // repeated call from staying on it.
    default: return {Token::Invalid, text_.substr(at_++, 1), at};
    }
    switch (c) {
    case '"': return quoted(Token::String, '"');
    case '\'': return quoted(Token::Symbol, '\'');
    case '<': return quoted(Token::Units, '>');
    default: break;
    }
    static constexpr struct {
        char c;
        Token::Kind kind;
    } single[] = {{'=', Token::Equals},  {'(', Token::Open},     {')', Token::Close}, {'{', Token::OpenSet},
                  {'}', Token::CloseSet}, {',', Token::Comma}, {';', Token::Semicolon}};
    for (const auto &entry : single)
        if (entry.c == c)
            return {entry.kind, text_.substr(at_++, 1), at};
    return {Token::Invalid, text_.substr(at_++, 1), at}; // '>' without '<'
}
