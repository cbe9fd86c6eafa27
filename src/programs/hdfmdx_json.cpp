// hdfmdx-json: the metadata of granules (any file HDF4's SD interface opens)
// or of metadata texts (a .met file, or - for the standard input) as JSON,
// one line per FILE, in the order given. A granule's thirty chunks are read
// by hdfmdx's rules: from the attribute vdatas through HDF4's V interface
// where the file keeps them as the SD interface writes them, else with one
// SD opening; each group's text is parsed on its own; a text is parsed
// document after document. What a FILE is comes from its first bytes, so a
// FILE that gives no documents says in its line why: a granule without
// metadata has none, any other gets an error with its kind and message (and
// its position, in a text), and the message once on the standard error
// stream. The run ends with status 1 when any FILE's line has an error or
// names chunks it could not read.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "granule/chunk_names.h"
#include "granule/granule.h"
#include "odl/odl_json.h"
#include "odl/odl_parser.h"
#include "platform/confinement.h"
#include "platform/file_kind.h"

namespace {

// Why a FILE gave no documents: a kind (docs/json.md lists them), a
// message, and the position of a text's error.
struct Failure {
    const char *kind = nullptr;
    std::string message;
    bool positioned = false;
    Position at;
};

bool fail(Failure &failure, const char *kind, std::string message)
{
    failure.kind = kind;
    failure.message = std::move(message);
    return false;
}

// Appends every document of text to the line's array of documents, and
// moves at to where the text ends; false, with the failure, on an error.
bool append_documents(std::string &out, std::string_view text, Position &at, const char *group, Failure &failure)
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
    failure.positioned = true;
    failure.at = error.at;
    return fail(failure, "text", std::move(error.message));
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
    std::string_view view() const { return text_.view(); }
    bool failed() const { return failed_; }

    void append(ChunkText chunk)
    {
        if (!text_) {
            text_ = std::move(chunk);
            return;
        }
        const std::size_t size = text_.size() + chunk.size();
        char *bytes = text_.release();
        if (char *grown = static_cast<char *>(std::realloc(bytes, size + 1))) {
            std::memcpy(grown + size - chunk.size(), chunk.view().data(), chunk.size());
            grown[size] = '\0';
            text_ = ChunkText(grown, size);
        } else {
            std::free(bytes);
            failed_ = true;
        }
    }

private:
    ChunkText text_;
    bool failed_ = false;
};

// The thirty chunks of a granule, each group's text parsed on its own, its
// positions counted as in the text hdfmdx writes; chunks found but not read
// are named in unread.
bool convert_granule(Granule &granule, const char *path, std::string &out, std::string &unread, Failure &failure)
{
    Position at;
    for (int group = 0; group < metadata_group_count; ++group) {
        GroupText text;
        bool found = false;
        for (int index = 0; index < chunks_per_group; ++index) {
            const int chunk = group * chunks_per_group + index;
            const ChunkResult result = granule.result(chunk);
            found = found || result != ChunkAbsent;
            if (result == ChunkTaken && !text.failed())
                text.append(granule.take(chunk));
            if (result == ChunkTaken || result == ChunkAbsent)
                continue;
            std::fprintf(stderr, "%s: ", path);
            report_chunk(result, metadata_chunk_name(chunk), granule.count(chunk));
            unread += unread.empty() ? "\"" : ",\"";
            unread += metadata_chunk_name(chunk);
            unread += '"';
        }
        if (text.failed())
            return fail(failure, "memory", std::string("no memory for the text of ") + metadata_group_name(group));
        out.reserve(out.size() + text.view().size() + text.view().size() / 8);
        if (found && !append_documents(out, text.view(), at, metadata_group_name(group), failure))
            return false;
    }
    return true;
}

bool convert_text(std::FILE *stream, std::string &line, Failure &failure)
{
    Text text;
    if (!read_stream(stream, text))
        return fail(failure, "unreadable", "cannot be read");
    line.reserve(line.size() + text.size + text.size / 8);
    Position at;
    return append_documents(line, text.view(), at, nullptr, failure);
}

// The documents of one FILE, appended to its line; false, with the
// failure, when the FILE gives none. Chunks found but not read are named
// in unread.
bool append_file_documents(const char *path, std::string &line, std::string &unread, Failure &failure)
{
    if (std::strcmp(path, "-") == 0)
        return convert_text(stdin, line, failure);
    Granule granule = open_granule(path);
    if (granule.outcome() == Granule::Read)
        return convert_granule(granule, path, line, unread, failure);
    const FileFacts &facts = granule.facts();
    switch (facts.kind) {
    case FileKind::Missing: return fail(failure, "missing", "no such file");
    case FileKind::Folder: return fail(failure, "folder", "a folder, not a file");
    case FileKind::Unreadable: return fail(failure, "unreadable", std::string("cannot be read: ") + std::strerror(facts.error));
    case FileKind::Empty: return fail(failure, "empty", "an empty file (0 bytes)");
    case FileKind::Hdf5: return fail(failure, "hdf5", "an HDF5 file (HDF-EOS5 or netCDF-4), not HDF4");
    case FileKind::Hdf4: return fail(failure, "hdf4", "not a readable HDF4 file (cut short or damaged)");
    case FileKind::NetCdf: return fail(failure, "netcdf", "a netCDF file that HDF4 cannot read");
    case FileKind::Other: break;
    }
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return fail(failure, "unreadable", std::string("cannot be read: ") + std::strerror(errno));
    const bool converted = convert_text(file, line, failure);
    std::fclose(file);
    return converted;
}

// One FILE's line: its documents, or its failure (then also on the
// standard error stream); false when the line has a failure or unread
// chunks.
bool convert(const char *path, std::string &line)
{
    line += "{\"file\":";
    append_json_text(line, path);
    const std::size_t head = line.size();
    line += ",\"documents\":[";
    std::string unread;
    Failure failure;
    if (!append_file_documents(path, line, unread, failure)) {
        line.resize(head);
        line += ",\"error\":{\"kind\":\"";
        line += failure.kind;
        line += "\",\"message\":";
        append_json_text(line, failure.message);
        if (failure.positioned) {
            line += ",\"line\":" + std::to_string(failure.at.line);
            line += ",\"column\":" + std::to_string(failure.at.column);
            std::fprintf(stderr, "%s:%u:%u: %s\n", path, unsigned(failure.at.line), unsigned(failure.at.column),
                         failure.message.c_str());
        } else {
            std::fprintf(stderr, "%s: %s\n", path, failure.message.c_str());
        }
        line += "}}\n";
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
    static const char usage[] = "usage: hdfmdx-json [--] FILE...\n       hdfmdx-json --help | --version\n";
    int first = 1;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        std::fputs("Writes the metadata of each FILE (a granule, a metadata text, or - for the standard\n"
                   "input) as one JSON line, its documents or the reason it has none.\n",
                   stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("hdfmdx-json " HDFMDX_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "--") == 0)
        first = 2;
    else if (argc > 1 && argv[1][0] == '-' && argv[1][1] != '\0') {
        std::fprintf(stderr, "hdfmdx-json: unknown option %s (a FILE that begins with - goes after --)\n", argv[1]);
        std::fputs(usage, stderr);
        return 2;
    }
    if (argc <= first) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::vector<const char *> paths;
    for (int i = first; i < argc; ++i)
        if (std::strcmp(argv[i], "-") != 0)
            paths.push_back(argv[i]);
    confine_to_inputs(paths.data(), int(paths.size()));

    int status = 0;
    std::string line;
    for (int i = first; i < argc; ++i) {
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
