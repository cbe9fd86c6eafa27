// The ODL lexer: splits metadata text (ECS's aligned NAME = VALUE, TRMM's
// NAME=VALUE; with tabs) into tokens, each with the line and column where
// it starts. It copies nothing: a token's text points into the source.
#ifndef HDFMDX_ODL_LEXER_H
#define HDFMDX_ODL_LEXER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct Position {
    std::uint32_t line = 1;   // from 1
    std::uint32_t column = 1; // in bytes, from 1
};

struct Token {
    enum Kind {
        End,      // the end of the text
        Word,     // a name, keyword, number, date or other unquoted value
        String,   // "...", text without the quotes
        Symbol,   // '...', text without the quotes
        Units,    // <...>, text without the brackets
        Equals,
        Open,     // (
        Close,    // )
        OpenSet,  // {
        CloseSet, // }
        Comma,
        Semicolon,
        Error, // the lexer's own error, its message in text: a byte that begins no
               // token, a quote or comment never closed
    } kind = End;
    std::string_view text;
    Position at;
};

// How a token reads in a message: 'GROUP', a string, the end of the text...
std::string describe(const Token &token);

class OdlLexer {
public:
    // Positions count from first (the line and column text begins at).
    explicit OdlLexer(std::string_view text, Position first = {});
    void next(Token &token);

private:
    void skip_blanks_and_comments();
    Token quoted(Token::Kind kind, char close);
    Token error(std::string message, Position at);

    std::string_view text_;
    std::size_t at_ = 0;
    std::uint32_t line_;
    std::size_t line_start_; // offset of the current line's first byte, less the first column's offset
    bool unclosed_comment_ = false;
    Position comment_at_;
    std::string message_; // the text of the last Error token
};

#endif
