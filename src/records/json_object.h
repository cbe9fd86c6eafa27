// A JSON object written member by member into a line, for the records.
#ifndef HDFMDX_JSON_OBJECT_H
#define HDFMDX_JSON_OBJECT_H

#include <string>
#include <string_view>
#include <vector>

#include "odl/odl_json.h"

// A JSON array, each of items written by each(out, item).
template <typename Items, typename Each> void append_array(std::string &out, const Items &items, Each each)
{
    out += '[';
    bool first = true;
    for (const auto &item : items) {
        if (!first)
            out += ',';
        first = false;
        each(out, item);
    }
    out += ']';
}

// An array of JSON strings.
inline void append_texts(std::string &out, const std::vector<std::string_view> &texts)
{
    append_array(out, texts, [](std::string &to, std::string_view text) { append_json_text(to, text); });
}

class JsonObject {
public:
    explicit JsonObject(std::string &out) : out_(out) { out_ += '{'; }
    ~JsonObject() { out_ += '}'; }
    JsonObject(const JsonObject &) = delete;
    JsonObject &operator=(const JsonObject &) = delete;

    // The member's name; its value is written next, by the caller.
    std::string &key(std::string_view name)
    {
        if (!first_)
            out_ += ',';
        first_ = false;
        append_json_text(out_, name);
        out_ += ':';
        return out_;
    }
    void text(std::string_view name, std::string_view value) { append_json_text(key(name), value); }
    // A text member only where value is not empty.
    void text_if(std::string_view name, std::string_view value)
    {
        if (!value.empty())
            text(name, value);
    }
    void raw(std::string_view name, std::string_view json) { key(name) += json; }

private:
    std::string &out_;
    bool first_ = true;
};

#endif
