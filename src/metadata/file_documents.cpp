// Reading a FILE's documents: what it is from its first bytes, a granule's
// chunks and other ECS attributes, each group's text parsed on its own, or
// a text read whole and parsed document after document.
#include "metadata/file_documents.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "eos5/eos5_metadata.h"
#include "granule/granule.h"
#include "odl/odl_json.h"

namespace {

bool fail(Failure &failure, ErrorKind kind, std::string message)
{
    failure.kind = kind;
    failure.message = std::move(message);
    return false;
}

// A served FILE whose read failed gives that failure, never what a library
// made of the bytes it lacked: true, with failure set, where one failed.
bool served_failed(const ServedFile *served, Failure &failure)
{
    const std::string *why = served != nullptr ? served->failure() : nullptr;
    if (why != nullptr) {
        failure = Failure();
        fail(failure, ErrorKind::Remote, *why);
    }
    return why != nullptr;
}

// Gives every document of text to the sink, counting them in given, and
// moves at to where the text ends; false, with the failure, on an error.
bool parse_documents(std::string_view text, Position &at, const DocumentSource &source, DocumentSink &sink,
                     std::size_t &given, Failure &failure)
{
    sink.text(text);
    OdlParser parser(text, at);
    OdlDocument document;
    OdlError error;
    while (parser.next(document, error)) {
        sink.document(document, source);
        ++given;
    }
    if (!parser.failed()) {
        at = parser.end();
        return true;
    }
    failure.positioned = true;
    failure.at = error.at;
    return fail(failure, ErrorKind::Text, std::move(error.message));
}

// Where a text that begins at at ends, its lines counted as the lexer
// counts them.
Position past(std::string_view text, Position at)
{
    const std::size_t last = text.rfind('\n');
    if (last == std::string_view::npos)
        return {at.line, std::uint32_t(at.column + text.size())};
    const auto lines = std::count(text.begin(), text.end(), '\n');
    return {std::uint32_t(at.line + lines), std::uint32_t(text.size() - last)};
}

// A whole stream's bytes, read in place: nothing is cleared first, nothing
// copied but where the stream grows past what it said at the start.
bool read_stream(std::FILE *stream, ChunkText &text)
{
    long said = 0;
    if (std::fseek(stream, 0, SEEK_END) == 0 && (said = std::ftell(stream)) > 0)
        std::fseek(stream, 0, SEEK_SET);
    // A byte more than the stream said, so that its end is met by a read.
    std::size_t capacity = said > 0 ? std::size_t(said) + 1 : std::size_t(1) << 16;
    char *bytes = static_cast<char *>(std::malloc(capacity + 1));
    std::size_t size = 0;
    for (std::size_t got; bytes != nullptr && (got = std::fread(bytes + size, 1, capacity - size, stream)) > 0;) {
        size += got;
        if (size == capacity) {
            char *larger = static_cast<char *>(std::realloc(bytes, capacity * 2 + 1));
            if (larger == nullptr)
                std::free(bytes);
            bytes = larger;
            capacity *= 2;
        }
    }
    if (bytes == nullptr)
        return false;
    bytes[size] = '\0';
    text = ChunkText(bytes, size);
    return !std::ferror(stream);
}

// The text of one group, its chunks one after another: the first chunk's
// own buffer, grown for the others, so that a group of one chunk is never
// copied.
class GroupText {
public:
    bool failed() const { return failed_; }
    ChunkText take() { return std::move(text_); }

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

void add_name(std::string &list, std::string_view name)
{
    if (!list.empty())
        list += ',';
    append_json_text(list, name);
}

constexpr const char *no_such_file = "no such file";
constexpr const char *url_advice =
    ": a URL, which this program does not fetch (read it with the Python package, serve it with --ranges-from, or give it to the page)";

// A name that is no file and reads as a URL is taken for one, not for a
// path that happens to begin so.
bool is_url(const char *path)
{
    return std::strncmp(path, "http://", 7) == 0 || std::strncmp(path, "https://", 8) == 0 ||
           std::strncmp(path, "s3://", 5) == 0;
}

} // namespace

void FileDocuments::parse_text(ChunkText text, Position &at, const DocumentSource &source, DocumentSink &sink,
                               Missed &missed)
{
    texts_.push_back(std::move(text));
    const std::string_view view = texts_.back().view();
    Failure failure;
    if (parse_documents(view, at, source, sink, given_, failure))
        return;
    failure.group = std::string(source.group);
    failure.attributes = std::string(source.attributes);
    missed.unparsed.push_back(std::move(failure));
    at = past(view, at);
}

bool FileDocuments::read(const char *path, DocumentSink &sink, Missed &missed, Failure &failure,
                         const ServedFile *served)
{
    const auto read_text = [&](std::FILE *stream) {
        texts_.emplace_back();
        if (!read_stream(stream, texts_.back()))
            return served_failed(served, failure) ? false : fail(failure, ErrorKind::Unreadable, "cannot be read");
        Position at;
        return parse_documents(texts_.back().view(), at, DocumentSource{}, sink, given_, failure);
    };
    if (served == nullptr && std::strcmp(path, "-") == 0)
        return read_text(stdin);
    Granule granule = open_granule(path, served != nullptr ? &served->facts : nullptr);
    if (served_failed(served, failure))
        return false;
    has_size_ = granule.outcome() == Granule::Read;
    size_ = granule.facts().size;
    if (granule.outcome() != Granule::Read) {
        const FileFacts &facts = granule.facts();
        switch (facts.kind) {
        case FileKind::Missing:
            return fail(failure, ErrorKind::Missing, is_url(path) ? std::string(no_such_file) + url_advice : no_such_file);
        case FileKind::Folder: return fail(failure, ErrorKind::Folder, "a folder, not a file");
        case FileKind::Unreadable:
            return fail(failure, ErrorKind::Unreadable, std::string("cannot be read: ") + std::strerror(facts.error));
        case FileKind::Empty: return fail(failure, ErrorKind::Empty, "an empty file (0 bytes)");
        case FileKind::Hdf5: return read_eos5(path, sink, missed, failure, served);
        case FileKind::Hdf4: return fail(failure, ErrorKind::Hdf4, "not a readable HDF4 file (cut short or damaged)");
        case FileKind::NetCdf: return fail(failure, ErrorKind::NetCdf, "a netCDF file that HDF4 cannot read");
        case FileKind::Other: break;
        }
        std::FILE *file = std::fopen(path, "rb");
        if (file == nullptr)
            return fail(failure, ErrorKind::Unreadable, std::string("cannot be read: ") + std::strerror(errno));
        const bool converted = read_text(file);
        std::fclose(file);
        return converted;
    }

    // hdfmdx's three groups, positions running on through them.
    const auto report = [&](const char *name, ChunkResult result, std::int32_t count) {
        std::fprintf(stderr, "%s: ", path);
        report_chunk(result, name, count);
        add_name(missed.unread, name);
    };
    std::string attributes;
    Position at;
    for (int group = 0; group < metadata_group_count; ++group) {
        GroupText text;
        attributes.clear();
        for (int index = 0; index < chunks_per_group; ++index) {
            const int chunk = group * chunks_per_group + index;
            const ChunkResult result = granule.result(chunk);
            if (result == ChunkAbsent)
                continue;
            if (result != ChunkTaken) {
                report(metadata_chunk_name(chunk), result, granule.count(chunk));
                continue;
            }
            add_name(attributes, metadata_chunk_name(chunk));
            if (!text.failed())
                text.append(granule.take(chunk));
        }
        if (text.failed())
            return fail(failure, ErrorKind::Memory, std::string("no memory for the text of ") + metadata_group_name(group));
        if (attributes.empty())
            continue;
        attributes = '[' + attributes + ']';
        const DocumentSource source{metadata_group_name(group), true, EcsKind(group), false, attributes};
        parse_text(text.take(), at, source, sink, missed);
    }

    // The other ECS attributes, each spelling a text, positioned on its own.
    std::vector<OtherAttribute> &attributes_read = granule.others();
    std::vector<OtherText> others;
    for (OtherAttribute &other : attributes_read) {
        EcsName name;
        if (parse_ecs_name(other.name, name))
            others.push_back({name, other.name.c_str(), other.result == ChunkTaken ? std::move(other.text) : ChunkText(),
                              other.result == ChunkTaken, &other});
    }
    const auto report_other = [&](const OtherText &text) {
        const auto &other = *static_cast<const OtherAttribute *>(text.source);
        report(other.name.c_str(), other.result, other.count);
    };
    if (!join_others(others, sink, missed, failure, report_other))
        return false;
    return end_of_texts(missed, failure, true);
}

bool FileDocuments::join_others(std::vector<OtherText> &others, DocumentSink &sink, Missed &missed,
                                Failure &failure, const std::function<void(const OtherText &)> &report)
{
    std::stable_sort(others.begin(), others.end(),
                     [](const OtherText &a, const OtherText &b) { return ecs_name_before(a.name, b.name); });
    std::string attributes;
    for (std::size_t first = 0; first < others.size();) {
        std::size_t end = first;
        GroupText text;
        attributes.clear();
        for (; end < others.size() && others[end].name.group == others[first].name.group; ++end) {
            OtherText &other = others[end];
            if (!other.read) {
                report(other);
                continue;
            }
            add_name(attributes, other.spelled);
            if (!text.failed())
                text.append(std::move(other.text));
        }
        const EcsName &name = others[first].name;
        first = end;
        if (text.failed())
            return fail(failure, ErrorKind::Memory, "no memory for the text of " + std::string(name.group));
        if (attributes.empty())
            continue;
        attributes = '[' + attributes + ']';
        const DocumentSource source{name.group, true, name.kind, name.old, attributes};
        Position own;
        parse_text(text.take(), own, source, sink, missed);
    }
    return true;
}

bool FileDocuments::end_of_texts(Missed &missed, Failure &failure, bool hdf4)
{
    // Nothing read but texts that do not parse: the first is the FILE's
    // error, named by its group where that is not one of hdfmdx's three
    // in an HDF4 file, whose positions count in hdfmdx's text.
    if (given_ == 0 && !missed.unparsed.empty()) {
        failure = std::move(missed.unparsed.front());
        missed.unparsed.clear();
        failure.attributes.clear();
        for (int group = 0; group < metadata_group_count && hdf4; ++group)
            if (failure.group == metadata_group_name(group))
                failure.group.clear();
        return false;
    }
    return true;
}

bool FileDocuments::read_eos5(const char *path, DocumentSink &sink, Missed &missed, Failure &failure,
                              const ServedFile *served)
{
    Eos5Metadata metadata = read_eos5_metadata(path, size_, served != nullptr ? served->bytes : nullptr);
    if (served_failed(served, failure))
        return false;
    switch (metadata.outcome) {
    case Eos5Metadata::NotBuilt: return fail(failure, ErrorKind::Hdf5, "an HDF5 file (HDF-EOS5 or netCDF-4), not HDF4");
    case Eos5Metadata::NotOpened: return fail(failure, ErrorKind::Hdf5, "not a readable HDF5 file (cut short or damaged)");
    case Eos5Metadata::NoGroup:
        return fail(failure, ErrorKind::Hdf5, "an HDF5 file without HDF-EOS metadata (no group /HDFEOS INFORMATION)");
    case Eos5Metadata::Read: break;
    }
    has_size_ = true;
    eos5_ = true;
    for (const std::string &xml : metadata.xml)
        add_name(missed.xml, xml);
    std::vector<OtherText> others;
    for (Eos5Text &dataset : metadata.texts) {
        EcsName name;
        parse_eos5_name(dataset.name, name);
        ChunkText text;
        if (dataset.error.empty())
            text = ChunkText(dataset.bytes.release(), dataset.size);
        others.push_back({name, dataset.name.c_str(), std::move(text), dataset.error.empty(), &dataset});
    }
    const auto report = [&](const OtherText &text) {
        const auto &dataset = *static_cast<const Eos5Text *>(text.source);
        std::fprintf(stderr, "%s: %s: %s\n", path, dataset.name.c_str(), dataset.error.c_str());
        add_name(missed.unread, dataset.name);
    };
    return join_others(others, sink, missed, failure, report) && end_of_texts(missed, failure, false);
}
