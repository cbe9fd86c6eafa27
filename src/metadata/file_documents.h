// The documents of one FILE, as hdfmdx-json reads them: a granule's groups
// (hdfmdx's three first, its text's positions counted as in the text
// hdfmdx writes; then its other ECS attributes, each spelling a text of its
// own), or a metadata text's documents one after another. Each document
// goes to a sink as it is parsed, its texts alive until the FILE is done; a
// FILE that gives none says why.
#ifndef HDFMDX_FILE_DOCUMENTS_H
#define HDFMDX_FILE_DOCUMENTS_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "granule/chunk_text.h"
#include "names/ecs_names.h"
#include "odl/odl_parser.h"
#include "platform/file_kind.h"

// Every kind of error a line can give; docs/json.md and the schema list
// the same names.
enum class ErrorKind { Missing, Folder, Unreadable, Empty, Hdf4, NetCdf, Hdf5, Text, Memory, Record, Remote };
inline constexpr const char *error_kind_names[] = {"missing", "folder", "unreadable", "empty",  "hdf4",  "netcdf",
                                                   "hdf5",    "text",   "memory",     "record", "remote"};
inline const char *error_kind_name(ErrorKind kind) { return error_kind_names[int(kind)]; }

// Why a FILE, or one text of a granule, gave no documents: a kind, a
// message, and the position of a text's error; for a granule's text, its
// group and the attributes (a JSON array's members) it was joined from.
struct Failure {
    ErrorKind kind = ErrorKind::Text;
    std::string message;
    bool positioned = false;
    Position at;
    std::string group;
    std::string attributes;
};

// What a FILE's line names beside its documents: the attributes found but
// not read (a JSON array's members), and the texts that did not parse, each
// lost alone.
struct Missed {
    std::string unread;
    std::vector<Failure> unparsed;
    bool any() const { return !unread.empty() || !unparsed.empty(); }
    // An HDF-EOS5 granule's XML texts, named but not parsed (a JSON
    // array's members): metadata in another language, not a loss.
    std::string xml;
};

// Where a document comes from: its group as the file spells it (null for a
// text), its kind, whether it is an Old record, and the attributes read for
// it as a JSON array (empty for a text).
struct DocumentSource {
    std::string_view group;
    bool granule = false;
    EcsKind kind = EcsCore;
    bool old = false;
    std::string_view attributes;
};

class DocumentSink {
public:
    // A document, its source valid during the call; the document's views
    // into the text stay valid while the FileDocuments lives.
    virtual void document(OdlDocument &document, const DocumentSource &source) = 0;
    // A text, before its documents.
    virtual void text(std::string_view) {}

protected:
    ~DocumentSink() = default;
};

// A FILE whose bytes the program serves (a granule on a server): what it
// is, and why a read of its bytes failed, if one did. HDF4 takes a failed
// read for an object the file does not have, so a FILE whose read failed
// gives that failure, never what HDF4 made of it.
class ServedFile {
public:
    FileFacts facts;
    ByteReader *bytes = nullptr; // its bytes, for a library that reads them itself (HDF5)
    virtual const std::string *failure() const = 0; // null while none failed

protected:
    ~ServedFile() = default;
};

// The texts of one FILE, kept while its documents are used.
class FileDocuments {
public:
    // Reads path (- for the standard input); false, with failure, when the
    // FILE gives no documents. The names of attributes found but not read go
    // to missed, their messages to the standard error stream; so does each
    // text of a granule that does not parse (its documents before the error
    // kept), unless none of the granule's texts gave a document: then the
    // first such text is the FILE's failure. served: where the program
    // serves the FILE (then path is never the standard input); a failed
    // read of it is a failure of kind remote.
    bool read(const char *path, DocumentSink &sink, Missed &missed, Failure &failure,
              const ServedFile *served = nullptr);
    // How many documents the FILE gave.
    std::size_t given() const { return given_; }
    // Whether the FILE is an HDF-EOS5 granule (an HDF5 file read so).
    bool eos5() const { return eos5_; }
    // The FILE's size in bytes, where it is a regular file.
    bool has_size() const { return has_size_; }
    std::uint64_t size() const { return size_; }

private:
    // A granule's text beyond hdfmdx's three groups, or one not read.
    struct OtherText {
        EcsName name;        // its group a view into the name of source
        const char *spelled; // the attribute's or dataset's name
        ChunkText text;
        bool read;
        const void *source; // what the reader's report needs
    };
    // Each spelling's texts joined, in the order of their names, and
    // parsed on its own; a text not read is reported. False, with failure,
    // where memory fails.
    bool join_others(std::vector<OtherText> &others, DocumentSink &sink, Missed &missed, Failure &failure,
                     const std::function<void(const OtherText &)> &report);
    // The end of a granule's texts: false, with the first that did not
    // parse as failure, where none gave a document.
    bool end_of_texts(Missed &missed, Failure &failure, bool hdf4);
    // An HDF5 file: an HDF-EOS5 granule's texts, read with the HDF5 library.
    bool read_eos5(const char *path, DocumentSink &sink, Missed &missed, Failure &failure, const ServedFile *served);

    // Parses a granule's text of source, kept while the FILE is; a text that
    // does not parse goes to missed, and at then moves past it all.
    void parse_text(ChunkText text, Position &at, const DocumentSource &source, DocumentSink &sink,
                    Missed &missed);

    std::size_t given_ = 0; // documents given to the sink
    bool has_size_ = false;
    bool eos5_ = false;
    std::uint64_t size_ = 0;
    std::vector<ChunkText> texts_;
};

#endif
