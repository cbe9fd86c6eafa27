// hdfmdx-json: the metadata of granules (any file HDF4's SD interface opens)
// or of metadata texts (a .met file, or - for the standard input) as JSON,
// one line per FILE, in the order given. A granule's thirty chunks are read
// by hdfmdx's rules: from the attribute vdatas through HDF4's V interface
// where the file keeps them as the SD interface writes them, else with one
// SD opening; each group's text is parsed on its own; a text is parsed
// document after document. A FILE that cannot be read or parsed gets a
// message, FILE:LINE:COLUMN: ..., and no line; the others are still
// converted, and the run ends with status 1.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <mfhdf.h>

#include "confinement.h"
#include "metadata_group.h"
#include "metadata_vdatas.h"
#include "odl_json.h"
#include "odl_parser.h"

namespace {

// Appends every document of text to the line's array of documents, and
// moves at to where the text ends; false, with a message, on an error.
bool append_documents(std::string &out, const char *path, std::string_view text, Position &at, const char *group)
{
    OdlParser parser(text, at);
    OdlDocument document;
    OdlError error;
    while (parser.next(document, error)) {
        if (out.back() != '[')
            out += ',';
        append_json_document(out, document, group);
    }
    if (!parser.failed()) {
        at = parser.end();
        return true;
    }
    std::fprintf(stderr, "%s:%u:%u: %s\n", path, unsigned(error.at.line), unsigned(error.at.column),
                 error.message.c_str());
    return false;
}

// A whole stream's bytes, read in place: nothing is cleared first, nothing
// copied but where the stream grows past what it said at the start.
struct Text {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::string_view view() const { return {bytes.get(), size}; }
};

bool read_stream(std::FILE *stream, Text &text)
{
    long said = 0;
    if (std::fseek(stream, 0, SEEK_END) == 0 && (said = std::ftell(stream)) > 0)
        std::fseek(stream, 0, SEEK_SET);
    // A byte more than the stream said, so that its end is met by a read.
    std::size_t capacity = said > 0 ? std::size_t(said) + 1 : std::size_t(1) << 16;
    text.bytes.reset(new char[capacity]);
    for (std::size_t got; (got = std::fread(text.bytes.get() + text.size, 1, capacity - text.size, stream)) > 0;) {
        text.size += got;
        if (text.size == capacity) {
            std::unique_ptr<char[]> larger(new char[capacity * 2]);
            std::memcpy(larger.get(), text.bytes.get(), text.size);
            text.bytes = std::move(larger);
            capacity *= 2;
        }
    }
    return !std::ferror(stream);
}

// The text of one group, its chunks one after another: the first chunk's
// own buffer, grown for the others, so that a group of one chunk is never
// copied.
class GroupText {
public:
    GroupText() = default;
    ~GroupText() { std::free(bytes_); }
    GroupText(const GroupText &) = delete;
    GroupText &operator=(const GroupText &) = delete;
    std::string_view view() const { return {bytes_, size_}; }

    static bool take(void *into, char *text, std::size_t length)
    {
        GroupText &group = *static_cast<GroupText *>(into);
        if (group.bytes_ == nullptr) {
            group.bytes_ = text;
            group.size_ = length;
            return true;
        }
        if (char *grown = static_cast<char *>(std::realloc(group.bytes_, group.size_ + length + 1))) {
            std::memcpy(grown + group.size_, text, length);
            group.bytes_ = grown;
            group.size_ += length;
        } else {
            group.failed_ = true;
        }
        return false;
    }
    bool failed() const { return failed_; }

private:
    char *bytes_ = nullptr;
    std::size_t size_ = 0;
    bool failed_ = false;
};

// The thirty chunks of a granule, each handed over by read_chunk(i, name,
// take, context, count), each group's text parsed on its own, its positions
// counted as in the text hdfmdx writes; chunks found but not read are named
// in unread.
template <typename ReadChunk>
bool convert_granule(const ReadChunk &read_chunk, const char *path, std::string &out, std::string &unread)
{
    Position at;
    for (int group = 0; group < 3; ++group) {
        GroupText text;
        bool found = false;
        for (int index = 0; index <= 9; ++index) {
            char chunk_name[100];
            std::snprintf(chunk_name, sizeof chunk_name, "%s.%d", metadata_group_names[group], index);
            std::int32_t count = 0;
            const ChunkResult result = read_chunk(group * 10 + index, chunk_name, GroupText::take, &text, count);
            found = found || result != ChunkAbsent;
            if (result == ChunkTaken || result == ChunkAbsent)
                continue;
            std::fprintf(stderr, "%s: ", path);
            report_chunk(result, chunk_name, count);
            unread += unread.empty() ? "\"" : ",\"";
            unread += chunk_name;
            unread += '"';
        }
        if (text.failed()) {
            std::fprintf(stderr, "%s: no memory for the text of %s\n", path, metadata_group_names[group]);
            return false;
        }
        out.reserve(out.size() + text.view().size() + text.view().size() / 8);
        if (found && !append_documents(out, path, text.view(), at, metadata_group_names[group]))
            return false;
    }
    return true;
}

// The documents of one FILE, appended to its line; false, with a message,
// when the FILE cannot be read or parsed. Chunks found but not read are
// named in unread.
bool append_file_documents(const char *path, std::string &line, std::string &unread)
{
    const bool standard_input = std::strcmp(path, "-") == 0;
    if (!standard_input) {
        const VFile file(path);
        MetadataChunks chunks;
        if (read_metadata_vdatas(file, chunks) == VdataRead)
            return convert_granule(
                [&chunks](int i, const char *, ChunkTaker take, void *context, std::int32_t &) {
                    return chunks.hand(i, take, context);
                },
                path, line, unread);
    }
    const std::int32_t sd_id = standard_input ? -1 : SDstart(path, DFACC_READ);
    if (sd_id != -1) {
        const bool converted = convert_granule(
            [sd_id](int, const char *chunk_name, ChunkTaker take, void *context, std::int32_t &count) {
                return read_metadata_chunk(sd_id, chunk_name, take, context, count);
            },
            path, line, unread);
        SDend(sd_id);
        return converted;
    }
    Text text;
    std::FILE *file = standard_input ? stdin : std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: cannot be read: %s\n", path, std::strerror(errno));
        return false;
    }
    const bool read = read_stream(file, text);
    if (!standard_input)
        std::fclose(file);
    if (!read) {
        std::fprintf(stderr, "%s: cannot be read\n", path);
        return false;
    }
    line.reserve(line.size() + text.size + text.size / 8);
    Position at;
    return append_documents(line, path, text.view(), at, nullptr);
}

// One FILE's line, or a message, no line and false.
bool convert(const char *path, std::string &line)
{
    line += "{\"file\":";
    append_json_text(line, path);
    line += ",\"documents\":[";
    std::string unread;
    if (!append_file_documents(path, line, unread)) {
        line.clear();
        return false;
    }
    line += ']';
    if (!unread.empty())
        line += ",\"unread\":[" + unread + "]";
    line += "}\n";
    return unread.empty();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: hdfmdx-json FILE...\n");
        return 2;
    }
    std::vector<const char *> paths;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-") != 0)
            paths.push_back(argv[i]);
    confine_to_inputs(paths.data(), int(paths.size()));

    int status = 0;
    std::string line;
    for (int i = 1; i < argc; ++i) {
        line.clear();
        if (!convert(argv[i], line))
            status = 1;
        // Out before the next FILE is read: a FILE on which HDF4 faults ends
        // the run, but keeps none of the lines before it.
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "hdfmdx-json: cannot write the standard output\n");
        return 1;
    }
    return status;
}
