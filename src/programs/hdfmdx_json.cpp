// hdfmdx-json: the metadata of granules (any file HDF4's SD interface opens)
// or of metadata texts (a .met file, or - for the standard input) as JSON,
// one line per FILE, in the order given: its documents (metadata/
// file_documents.h says which and in what order), or with --stac, --umm-g
// or --summary the record made of them (records/records.h). A FILE that
// gives no documents, or no record, says in its line why: a granule
// without metadata has no documents, any other gets an error with its kind
// and message (and its position, in a text), and the message once on the
// standard error stream. The run ends with status 1 when any FILE's line
// has an error or it names attributes it could not read. With
// --ranges-from, each FILE is a name that the parent process serves by
// ranges over the stream it passed down (remote/range_channel.h).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "metadata/file_documents.h"
#include "odl/odl_json.h"
#include "platform/confinement.h"
#include "records/records.h"
#include "remote/block_cache.h"
#include "remote/range_channel.h"
#include "remote/served_facts.h"
#include "remote/served_file.h"

namespace {

enum class Mode { Documents, Stac, UmmG, Summary };

// Each document as JSON, into the line's array.
class JsonDocuments final : public DocumentSink {
public:
    explicit JsonDocuments(std::string &out) : out_(out) {}
    void document(OdlDocument &document, const DocumentSource &source) override
    {
        if (out_.back() != '[')
            out_ += ',';
        append_json_document(out_, document, source.group, source.attributes);
    }
    void text(std::string_view text) override { out_.reserve(out_.size() + text.size() + text.size() / 8); }

private:
    std::string &out_;
};

// Each document kept, for the record.
class KeptDocuments final : public DocumentSink {
public:
    std::vector<SourcedDocument> documents;
    void document(OdlDocument &document, const DocumentSource &source) override
    {
        if (source.granule && source.kind == EcsStruct)
            return; // the structure of the data, nothing a record says
        documents.push_back({std::move(document), source.granule, source.kind, source.old});
    }
};

void append_error(std::string &line, const char *path, const Failure &failure)
{
    line += ",\"error\":{\"kind\":\"";
    line += failure.kind;
    line += "\",\"message\":";
    append_json_text(line, failure.message);
    if (failure.positioned) {
        line += ",\"line\":" + std::to_string(failure.at.line);
        line += ",\"column\":" + std::to_string(failure.at.column);
        const std::string in = failure.group.empty() ? std::string() : " in " + failure.group;
        if (!failure.group.empty()) {
            line += ",\"group\":";
            append_json_text(line, failure.group);
        }
        std::fprintf(stderr, "%s:%u:%u: %s%s\n", path, unsigned(failure.at.line), unsigned(failure.at.column),
                     failure.message.c_str(), in.c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", path, failure.message.c_str());
    }
    line += "}}\n";
}

// A FILE's line that is its failure alone.
void error_line(std::string &line, const char *path, const char *kind, std::string message)
{
    Failure failure;
    failure.kind = kind;
    failure.message = std::move(message);
    line = "{\"file\":";
    append_json_text(line, path);
    append_error(line, path, failure);
}

// One FILE's line: its documents or record, or why it has none (then also
// on the standard error stream); false when the line has an error or
// unread attributes.

bool convert(Mode mode, const char *path, std::string &line, const ServedFile *served = nullptr)
{
    line += "{\"file\":";
    append_json_text(line, path);
    const std::size_t head = line.size();
    line += ",\"documents\":[";
    std::string unread;
    Failure failure;
    FileDocuments file;
    JsonDocuments json(line);
    KeptDocuments kept;
    DocumentSink &sink = mode == Mode::Documents ? static_cast<DocumentSink &>(json) : kept;
    if (!file.read(path, sink, unread, failure, served)) {
        line.resize(head);
        append_error(line, path, failure);
        return false;
    }
    if (mode != Mode::Documents && !kept.documents.empty()) {
        const EcsIndex index(kept.documents);
        const GranuleFacts facts = granule_facts(index, path, file.has_size(), file.size());
        std::string record;
        std::string why;
        const bool made = mode == Mode::Stac   ? append_stac_item(record, facts, why)
                          : mode == Mode::UmmG ? append_umm_g(record, facts, why)
                                               : (append_summary(record, facts), true);
        if (!made) {
            line.resize(head);
            failure.kind = "record";
            failure.message = std::move(why);
            append_error(line, path, failure);
            return false;
        }
        line = std::move(record);
        line += '\n';
        return unread.empty();
    }
    line += ']';
    if (!unread.empty())
        line += ",\"unread\":[" + unread + "]";
    line += "}\n";
    return unread.empty();
}

// A FILE the parent serves: its line as for a local copy, or, where a
// range failed on the way, that failure.
bool convert_remote(Mode mode, const char *name, std::string &line, RangeChannel &channel,
                    BlockCache::Policy policy)
{
    std::uint64_t size = 0;
    std::string why;
    if (!channel.open(name, size, why)) {
        error_line(line, name, "remote", std::move(why));
        return false;
    }
    struct Served final : ServedFile {
        BlockCache cache;
        Served(RangeChannel &channel, std::uint64_t size, BlockCache::Policy policy) : cache(channel, size, policy) {}
        const std::string *failure() const override { return cache.failed() ? &cache.failure() : nullptr; }
    } served(channel, size, policy);
    serve_file(name, &served.cache);
    served.facts = recognise_served(served.cache);
    bool converted = false;
    if (served.cache.failed())
        error_line(line, name, "remote", served.cache.failure());
    else if (served.facts.kind == FileKind::NetCdf && size > served_descriptor_limit)
        error_line(line, name, "netcdf",
                   "a netCDF file larger than 256 MiB, which this program reads from a local copy only");
    else
        converted = convert(mode, name, line, &served);
    serve_file(nullptr, nullptr);
    return converted;
}

// FD of --ranges-from=FD, or -1 where option is not it.
int ranges_from(const char *option)
{
    static const char prefix[] = "--ranges-from=";
    if (std::strncmp(option, prefix, sizeof prefix - 1) != 0)
        return -1;
    char *end = nullptr;
    const long descriptor = std::strtol(option + sizeof prefix - 1, &end, 10);
    return end != option + sizeof prefix - 1 && *end == '\0' && descriptor >= 0 && descriptor < 1 << 20
               ? int(descriptor)
               : -2;
}

} // namespace

int main(int argc, char *argv[])
{
    static const char usage[] = "usage: hdfmdx-json [--stac | --umm-g | --summary] "
                                "[--ranges-from=FD [--no-read-ahead]]\n"
                                "                   [--] FILE...\n"
                                "       hdfmdx-json --help | --version\n";
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        std::fputs("Writes the metadata of each FILE (a granule, a metadata text, or - for the standard\n"
                   "input) as one JSON line, its documents or the reason it has none; with --stac,\n"
                   "--umm-g or --summary, its STAC Item, UMM-G record or flat summary instead. With\n"
                   "--ranges-from, each FILE is a name whose bytes the parent serves over descriptor FD.\n",
                   stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("hdfmdx-json " HDFMDX_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    Mode mode = Mode::Documents;
    int ranges = -1;
    BlockCache::Policy policy = BlockCache::Policy::ReadAhead;
    int first = 1;
    static const std::pair<const char *, Mode> modes[] = {
        {"--stac", Mode::Stac}, {"--umm-g", Mode::UmmG}, {"--summary", Mode::Summary}};
    for (bool moded = false; first < argc; ++first) {
        const char *option = argv[first];
        const auto named = [&](const std::pair<const char *, Mode> &m) { return std::strcmp(option, m.first) == 0; };
        if (const auto *m = std::find_if(std::begin(modes), std::end(modes), named); m != std::end(modes) && !moded) {
            mode = m->second;
            moded = true;
        } else if (const int descriptor = ranges_from(option); ranges == -1 && descriptor >= 0) {
            ranges = descriptor;
        } else if (std::strcmp(option, "--no-read-ahead") == 0 && policy == BlockCache::Policy::ReadAhead) {
            policy = BlockCache::Policy::PlainBlocks;
        } else {
            break;
        }
    }
    if (argc > first && std::strcmp(argv[first], "--") == 0) {
        ++first;
    } else if (argc > first && argv[first][0] == '-' && argv[first][1] != '\0') {
        std::fprintf(stderr, "hdfmdx-json: unknown option %s (a FILE that begins with - goes after --)\n",
                     argv[first]);
        std::fputs(usage, stderr);
        return 2;
    }
    if (argc <= first || (policy == BlockCache::Policy::PlainBlocks && ranges == -1)) {
        std::fputs(usage, stderr);
        return 2;
    }
    RangeChannel channel(ranges);
    if (ranges != -1 && (!files_can_be_served() || !channel.usable())) {
        std::fprintf(stderr, files_can_be_served() ? "hdfmdx-json: --ranges-from=%d: no such open descriptor\n"
                                                   : "hdfmdx-json: --ranges-from: not built for this system\n",
                     ranges);
        return 2;
    }
    std::vector<const char *> paths;
    for (int i = first; i < argc && ranges == -1; ++i)
        if (std::strcmp(argv[i], "-") != 0)
            paths.push_back(argv[i]);
    confine_to_inputs(paths.data(), int(paths.size()));

    int status = 0;
    std::string line;
    for (int i = first; i < argc; ++i) {
        line.clear();
        if (ranges != -1 ? !convert_remote(mode, argv[i], line, channel, policy) : !convert(mode, argv[i], line))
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
