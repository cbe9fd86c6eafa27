// The thirty metadata chunks read through HDF4's V interface. An HDF4 file
// keeps the SD interface's global attributes as vdatas of class Attr0.0 in
// its vgroup of class CDF0.0; read there, they cost little more than opening
// the file, where SDstart first builds a model of every data set. The
// reading follows the SD interface's own course through those vdatas, value
// rule and failures included, and gives up (for the caller to ask the SD
// interface) wherever the file is not laid out as the SD interface writes it.
#ifndef HDFMDX_METADATA_VDATAS_H
#define HDFMDX_METADATA_VDATAS_H

#include <cstddef>
#include <cstdint>

#include "metadata_group.h"

// The three groups in their order; chunk i is the group i / 10's, with the
// index i % 10.
extern const char *const metadata_group_names[3];
constexpr int metadata_chunk_count = 30;

// Each chunk's text, up to its first zero byte, in a buffer from std::malloc
// that ends in a zero byte; null for a chunk the file does not have.
class MetadataChunks {
public:
    MetadataChunks() = default;
    ~MetadataChunks();
    MetadataChunks(const MetadataChunks &) = delete;
    MetadataChunks &operator=(const MetadataChunks &) = delete;

    // Hands chunk i to take as read_metadata_chunk does: ChunkAbsent for a
    // chunk not there, else ChunkTaken, the buffer then the taker's if it
    // keeps it.
    ChunkResult hand(int i, ChunkTaker take, void *context);
    // Keeps text (length bytes and a zero byte) as chunk i, unless the
    // file gave chunk i already; frees what it does not keep.
    void keep(int i, char *text, std::size_t length);

private:
    char *text_[metadata_chunk_count] = {};
    std::size_t length_[metadata_chunk_count] = {};
};

// An HDF4 file open for reading with the V interface started, from Hopen
// and Vstart to Vend and Hclose; id() is FAIL when it did not open.
class VFile {
public:
    explicit VFile(const char *path);
    ~VFile();
    VFile(const VFile &) = delete;
    VFile &operator=(const VFile &) = delete;
    std::int32_t id() const { return id_; }

private:
    std::int32_t id_;
};

// Why the V interface did not read a file: it does not open it (a netCDF
// file, one that is not HDF4), the file has no CDF0.0 vgroup or a second
// one, or something in it is not as the SD interface writes it.
enum VdataOutcome { VdataRead, VdataNotOpened, VdataNoCdfGroup, VdataSecondCdfGroup, VdataUnexpected };

// Reads the chunks of file into chunks: VdataRead when they are what the SD
// interface gives (when it reads the file's data sets cleanly; where it
// does not, it shows no attributes at all), else the reason to ask it
// instead. A caller that keeps the file open while it uses the chunks
// allocates before HDF4 frees its many small blocks at the closing, after
// which a large allocation would first sweep them all.
VdataOutcome read_metadata_vdatas(const VFile &file, MetadataChunks &chunks);

#endif
