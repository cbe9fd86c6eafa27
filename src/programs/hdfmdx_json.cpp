// hdfmdx-json: the metadata of granules (any file HDF4's SD interface opens)
// or of metadata texts (a .met file, or - for the standard input) as JSON,
// one line per FILE, in the order given: its documents (metadata/
// file_documents.h says which and in what order), or with --stac, --umm-g
// or --summary the record made of them (records/records.h), or with
// --stac-collection, when the run ends, the Collections of their Items. A FILE that
// gives no documents, or no record, says in its line why: a granule
// without metadata has no documents, any other gets an error with its kind
// and message (and its position, in a text), and the message once on the
// standard error stream. The run ends with status 1 when any FILE's line
// has an error or it names attributes it could not read. With
// --ranges-from, each FILE is a name that the parent process serves by
// ranges over the stream it passed down (remote/range_channel.h).
#include <algorithm>
#include <cerrno>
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
#include "platform/file_kind.h"
#include "platform/output_file.h"
#include "records/records.h"
#include "remote/block_cache.h"
#include "remote/range_channel.h"
#include "remote/served_facts.h"
#include "remote/served_file.h"

namespace {

enum class Mode { Documents, Stac, UmmG, Summary, Collection };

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

// Each document kept, for the record; a granule's StructMetadata apart,
// for its grids alone.
class KeptDocuments final : public DocumentSink {
public:
    std::vector<SourcedDocument> documents;
    std::vector<OdlDocument> structure;
    void document(OdlDocument &document, const DocumentSource &source) override
    {
        if (source.granule && source.kind == EcsStruct) {
            if (!source.old)
                structure.push_back(std::move(document));
            return;
        }
        documents.push_back({std::move(document), source.granule, source.kind, source.old});
    }
};

// A text's error on the standard error stream, with its group where named.
void say_text_error(const char *path, const Failure &failure)
{
    std::fprintf(stderr, "%s:%u:%u: %s%s%s\n", path, unsigned(failure.at.line), unsigned(failure.at.column),
                 failure.message.c_str(), failure.group.empty() ? "" : " in ", failure.group.c_str());
}

// The members of a line that say a failure: its error, also said on the
// standard error stream.
void append_error(std::string &members, const char *path, const Failure &failure)
{
    members += ",\"error\":{\"kind\":\"";
    members += error_kind_name(failure.kind);
    members += "\",\"message\":";
    append_json_text(members, failure.message);
    if (failure.positioned) {
        members += ",\"line\":" + std::to_string(failure.at.line);
        members += ",\"column\":" + std::to_string(failure.at.column);
        if (!failure.group.empty()) {
            members += ",\"group\":";
            append_json_text(members, failure.group);
        }
        say_text_error(path, failure);
    } else {
        std::fprintf(stderr, "%s: %s\n", path, failure.message.c_str());
    }
    members += '}';
}

// The members of a line that name what a granule lost: attributes not read
// (their messages said as they were met), texts that did not parse (said
// here, as an error is).
void append_missed(std::string &members, const char *path, const Missed &missed)
{
    if (!missed.unread.empty())
        members += ",\"unread\":[" + missed.unread + "]";
    if (!missed.xml.empty())
        members += ",\"xml\":[" + missed.xml + "]";
    if (missed.unparsed.empty())
        return;
    members += ",\"unparsed\":[";
    for (const Failure &text : missed.unparsed) {
        if (members.back() != '[')
            members += ',';
        members += "{\"group\":";
        append_json_text(members, text.group);
        members += ",\"attributes\":" + text.attributes + ",\"message\":";
        append_json_text(members, text.message);
        members += ",\"line\":" + std::to_string(text.at.line) + ",\"column\":" + std::to_string(text.at.column) + '}';
        say_text_error(path, text);
    }
    members += ']';
}

// What one FILE gave: the bytes of the standard output (its line, or with
// a record mode its record, or nothing) and its outcome line, the line
// without documents, which --outcomes writes in every mode.
struct Said {
    std::string out;
    std::string outcome;
    StacCollections collections; // with --stac-collection, written when the run ends
};

// The outcome line from the FILE's head ({"file":...), its outcome and the
// members after its documents; in the plain mode, the line the same with
// the documents, which out holds after head when there are any.
void say(Mode mode, Said &said, const std::string &head, const char *outcome, const std::string &members)
{
    const std::string member = std::string(",\"outcome\":\"") + outcome + '"';
    said.outcome = head + member + members + "}\n";
    if (mode != Mode::Documents)
        return;
    if (said.out.empty()) {
        said.out = said.outcome;
        return;
    }
    said.out.insert(head.size(), member);
    said.out += ']';
    said.out += members;
    said.out += "}\n";
}

// A FILE that failed for the reason given.
void say_failure(Mode mode, Said &said, const char *path, const Failure &failure)
{
    std::string head = "{\"file\":";
    append_json_text(head, path);
    std::string members;
    append_error(members, path, failure);
    said.out.clear();
    say(mode, said, head, "failed", members);
}

Failure failure_of(ErrorKind kind, std::string message)
{
    Failure failure;
    failure.kind = kind;
    failure.message = std::move(message);
    return failure;
}

// One FILE: its documents or record, or why it has none; false when it
// failed or lost a part.
bool convert(Mode mode, const char *path, Said &said, const ServedFile *served = nullptr)
{
    std::string head = "{\"file\":";
    append_json_text(head, path);
    Missed missed;
    Failure failure;
    FileDocuments file;
    std::string &line = said.out;
    line = head + ",\"documents\":[";
    JsonDocuments json(line);
    KeptDocuments kept;
    DocumentSink &sink = mode == Mode::Documents ? static_cast<DocumentSink &>(json) : kept;
    if (!file.read(path, sink, missed, failure, served)) {
        say_failure(mode, said, path, failure);
        return false;
    }
    std::string members;
    append_missed(members, path, missed);
    const char *outcome = missed.any() ? "partial" : file.given() > 0 ? "metadata" : "none";
    if (mode == Mode::Documents) {
        say(mode, said, head, outcome, members);
        return !missed.any();
    }
    // StructMetadata holds no fact of a record: alone, it is no metadata here.
    line.clear();
    if (kept.documents.empty() && !missed.any()) {
        std::fprintf(stderr, "%s: no metadata, so no record\n", path);
        say(mode, said, head, "none", members);
        return true;
    }
    const EcsIndex index(kept.documents);
    GranuleFacts facts = granule_facts(index, path, file.has_size(), file.size(),
                                       kept.structure.empty() ? nullptr : &kept.structure.front());
    facts.local = served == nullptr;
    facts.hdf5 = file.eos5();
    facts.has_metadata_text = facts.local && holds_bytes(metadata_text_name(path).c_str());
    std::string why;
    const bool made = mode == Mode::Stac         ? append_stac_item(line, facts, why)
                      : mode == Mode::UmmG       ? append_umm_g(line, facts, why)
                      : mode == Mode::Collection ? said.collections.add(facts, why)
                                                 : append_summary(line, facts, why);
    if (!made) {
        say_failure(mode, said, path, failure_of(ErrorKind::Record, std::move(why)));
        return false;
    }
    if (mode != Mode::Collection)
        line += '\n';
    say(mode, said, head, outcome, members);
    return !missed.any();
}

// A FILE the parent serves: its line as for a local copy, or, where a
// range failed on the way, that failure.
bool convert_remote(Mode mode, const char *name, Said &said, RangeChannel &channel, BlockCache::Policy policy)
{
    std::uint64_t size = 0, held = 0;
    std::string why;
    if (!channel.open(name, size, held, why)) {
        say_failure(mode, said, name, failure_of(ErrorKind::Remote, std::move(why)));
        return false;
    }
    struct Served final : ServedFile {
        BlockCache cache;
        Served(RangeChannel &channel, std::uint64_t size, std::uint64_t held, BlockCache::Policy policy)
            : cache(channel, size, policy, held)
        {
        }
        const std::string *failure() const override { return cache.failed() ? &cache.failure() : nullptr; }
    } served(channel, size, held, policy);
    ServedReader reader(served.cache);
    served.bytes = &reader;
    serve_file(name, &served.cache);
    served.facts = recognise_served(served.cache);
    bool converted = false;
    if (served.cache.failed())
        say_failure(mode, said, name, failure_of(ErrorKind::Remote, served.cache.failure()));
    else if (served.facts.kind == FileKind::NetCdf && size > served_descriptor_limit)
        say_failure(mode, said, name,
                    failure_of(ErrorKind::NetCdf,
                               "a netCDF file larger than 256 MiB, which this program reads from a local copy only"));
    else
        converted = convert(mode, name, said, &served);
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

// The file --outcomes names, opened for writing unless that would lose
// data: a FILE of the run, or a granule named in its place.
OutputStream open_outcomes(const char *path, const std::vector<const char *> &inputs)
{
    const auto input = [&](const char *file) { return is_same_file(path, file); };
    const char *kind = data_file_kind(path);
    if (std::any_of(inputs.begin(), inputs.end(), input))
        std::fprintf(stderr, "hdfmdx-json: --outcomes=%s is a FILE of the run\n", path);
    else if (kind != nullptr)
        std::fprintf(stderr, "hdfmdx-json: --outcomes=%s is %s file\n", path, kind);
    else if (OutputStream stream{std::fopen(path, "wb")})
        return stream;
    else
        std::fprintf(stderr, "hdfmdx-json: --outcomes=%s: %s\n", path, std::strerror(errno));
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    // A buffer of the program's own: the first line's, allocated after HDF4
    // has freed thousands of small blocks, would have glibc's malloc sweep
    // them all. Each FILE's line is flushed on its own.
    static char out_buffer[BUFSIZ];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    static const char usage[] = "usage: hdfmdx-json [--stac | --umm-g | --summary | --stac-collection]\n"
                                "                   [--outcomes=PATH]\n"
                                "                   [--ranges-from=FD [--no-read-ahead]] [--] FILE...\n"
                                "       hdfmdx-json --help | --version\n";
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        std::fputs("Writes the metadata of each FILE (a granule, a metadata text, or - for the standard\n"
                   "input) as one JSON line, its documents or the reason it has none; with --stac,\n"
                   "--umm-g or --summary, its STAC Item, UMM-G record or flat summary instead, and\n"
                   "nothing for a FILE without one; with --stac-collection, when the run ends, the STAC\n"
                   "Collection of each collection among the FILEs' Items. --outcomes writes each FILE's\n"
                   "outcome to PATH as a line. With --ranges-from, each FILE is a name whose bytes the\n"
                   "parent serves over descriptor FD.\n",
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
    const char *outcomes_path = nullptr;
    int first = 1;
    static const std::pair<const char *, Mode> modes[] = {
        {"--stac", Mode::Stac},
        {"--umm-g", Mode::UmmG},
        {"--summary", Mode::Summary},
        {"--stac-collection", Mode::Collection}};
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
        } else if (std::strncmp(option, "--outcomes=", 11) == 0 && option[11] != '\0' && outcomes_path == nullptr) {
            outcomes_path = option + 11;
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
    OutputStream outcomes;
    if (outcomes_path != nullptr && !(outcomes = open_outcomes(outcomes_path, paths)))
        return 2;
    confine_to_inputs(paths.data(), int(paths.size()));

    int status = 0;
    Said said;
    for (int i = first; i < argc; ++i) {
        if (ranges != -1 ? !convert_remote(mode, argv[i], said, channel, policy) : !convert(mode, argv[i], said))
            status = 1;
        // Out before the next FILE is read: a FILE on which HDF4 faults ends
        // the run, but keeps none of the lines before it.
        std::fwrite(said.out.data(), 1, said.out.size(), stdout);
        std::fflush(stdout);
        if (outcomes) {
            std::fwrite(said.outcome.data(), 1, said.outcome.size(), outcomes.get());
            std::fflush(outcomes.get());
        }
    }
    if (mode == Mode::Collection) {
        said.out.clear();
        said.collections.append(said.out);
        std::fwrite(said.out.data(), 1, said.out.size(), stdout);
    }
    if (outcomes && !close_output(std::move(outcomes))) {
        std::fprintf(stderr, "hdfmdx-json: cannot write %s\n", outcomes_path);
        status = 1;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "hdfmdx-json: cannot write the standard output\n");
        return 1;
    }
    return status;
}
