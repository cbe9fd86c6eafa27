// The ODL parser: a recursive-descent reader of the metadata text of a
// granule into a tree of statements, keeping every statement and every
// value with the position where it starts. Each document ends at END (a
// missing final END is taken as the end of the text); a text may hold
// several, one after another. Nesting is limited (max_depth), so that no
// text can exhaust the stack.
#ifndef HDFMDX_ODL_PARSER_H
#define HDFMDX_ODL_PARSER_H

#include <string>
#include <string_view>
#include <vector>

#include "odl/odl_lexer.h"

struct OdlValue {
    enum Kind { Empty, Number, String, Word, Symbol, Sequence, Set } kind = Empty;
    std::string_view text;       // a scalar's text, quotes and brackets left out
    std::string_view units;      // the <units> after it, when has_units
    bool has_units = false;
    std::vector<OdlValue> items; // a sequence's or a set's elements
};

struct OdlStatement {
    enum Kind { Attribute, Group, Object } kind = Attribute;
    std::string_view name;
    OdlValue value;                       // an attribute's
    std::vector<OdlStatement> statements; // a group's or an object's
};

struct OdlDocument {
    std::vector<OdlStatement> statements;
};

struct OdlError {
    Position at;
    std::string message; // "found ..., expected ..."
};

// Aggregates and parentheses, counted together.
constexpr int max_depth = 200;

class OdlParser {
public:
    explicit OdlParser(std::string_view text, Position first = {});

    // The next document: true when one was read into document, false at the
    // end of the text (no statement left) or on an error, which error then holds.
    [[nodiscard]] bool next(OdlDocument &document, OdlError &error);
    bool failed() const { return failed_; }
    // Where the text ends, once next has returned false without an error.
    Position end() const { return token_.at; }

private:
    void advance();
    const Token &peek();
    // Each step is false, with the error, where the text goes wrong.
    [[nodiscard]] bool fail(const std::string &expected);
    [[nodiscard]] bool statements(std::vector<OdlStatement> &into, const OdlStatement *inside, int depth);
    [[nodiscard]] bool aggregate(OdlStatement &statement, int depth);
    [[nodiscard]] bool value(OdlValue &into, int depth);
    [[nodiscard]] bool scalar(OdlValue &into);

    OdlLexer lexer_;
    Token token_;
    Token lookahead_;
    bool has_lookahead_ = false;
    bool failed_ = false;
    OdlError *error_ = nullptr;
};

#endif
