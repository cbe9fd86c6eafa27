// Metadata chunks through the V interface: Hopen and Vstart, the CDF0.0
// vgroup that SDstart itself would find, and every Attr0.0 vdata in it read
// as the SD interface reads its global attributes (HDF4's hdf_read_attrs).
// Where the SD interface would fail on one of them, it then shows no global
// attribute at all; so does this reading, by giving up on the file.
#include "granule/metadata_vdatas.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <mfhdf.h>

#include "names/ecs_names.h"

int v_end(std::int32_t file_id)
{
    Vend(file_id);
    return Hclose(file_id);
}

VFile open_v_file(const char *path)
{
    const int32 id = Hopen(path, DFACC_READ, 0);
    if (id != FAIL && Vstart(id) == FAIL) {
        Hclose(id);
        return VFile();
    }
    return VFile(id);
}

namespace {

int32 v_detach(int32 vgroup)
{
    return Vdetach(vgroup);
}

int32 vs_detach(int32 vdata)
{
    return VSdetach(vdata);
}

int32 end_access(int32 access)
{
    return Hendaccess(access);
}

using Vgroup = HdfHandle<v_detach>;
using Vdata = HdfHandle<vs_detach>;
using Access = HdfHandle<end_access>;

struct BufferFreer {
    void operator()(char *buffer) const { std::free(buffer); }
};

// Whether a vgroup after the first CDF0.0 one is of that class too, or
// cannot be asked (and might be).
bool later_cdf_group(int32 file, int32 first)
{
    for (int32 ref = Vgetid(file, first); ref != FAIL; ref = Vgetid(file, ref)) {
        const Vgroup group(Vattach(file, ref, "r"));
        uint16 length = 0;
        if (!group || Vgetclassnamelen(group.id(), &length) == FAIL)
            return true;
        char name[sizeof _HDF_CDF] = "";
        if (length == sizeof _HDF_CDF - 1 && (Vgetclass(group.id(), name) == FAIL || std::strcmp(name, _HDF_CDF) == 0))
            return true;
    }
    return false;
}

// Reads one Attr0.0 vdata as the SD interface reads a global attribute,
// keeping its value when it is a metadata chunk; false wherever the SD
// interface would fail, and wherever the vdata is not one it writes.
bool read_attribute(int32 file, int32 vdata, MetadataChunks &chunks)
{
    int32 records = 0;
    int32 record_size = 0;
    char name[H4_MAX_NC_NAME] = "";
    if (VSinquire(vdata, &records, nullptr, nullptr, &record_size, name) == FAIL)
        return false;
    // The SD interface writes one field, VALUES, and at least one record
    // (it reads a vdata of none past the end of its buffer).
    const char *field = VFnfields(vdata) == 1 ? VFfieldname(vdata, 0) : nullptr;
    if (field == nullptr || std::strcmp(field, ATTR_FIELD_NAME) != 0 || records <= 0 || record_size <= 0)
        return false;
    const int32 type = VFfieldtype(vdata, 0);
    if (type == FAIL)
        return false;
    bool text = false;
    switch (type & 0xff) {
    case DFNT_CHAR:
    case DFNT_UCHAR: text = true; break;
    case DFNT_INT8:
    case DFNT_UINT8:
    case DFNT_INT16:
    case DFNT_UINT16:
    case DFNT_INT32:
    case DFNT_UINT32:
    case DFNT_FLOAT32:
    case DFNT_FLOAT64: break;
    default: return false; // a type the SD interface refuses
    }
    const std::uint64_t bytes = std::uint64_t(records) * std::uint64_t(record_size);
    if (bytes >= SIZE_MAX)
        return false;
    std::unique_ptr<char[], BufferFreer> value(static_cast<char *>(std::malloc(std::size_t(bytes) + 1)));
    if (!value || VSsetfields(vdata, ATTR_FIELD_NAME) == FAIL)
        return false;
    // A text's bytes are stored as they are, so its vdata's element is read
    // straight into place: the bytes VSread gives, where VSread would copy
    // them through a buffer of the library's own that outlives the file.
    if (text && bytes <= std::uint64_t(INT32_MAX)) {
        const Access access(Hstartread(file, DFTAG_VS, VSQueryref(vdata)));
        if (!access || Hread(access.id(), int32(bytes), value.get()) != int32(bytes))
            return false;
    } else if (VSread(vdata, reinterpret_cast<uint8 *>(value.get()), records, FULL_INTERLACE) != records) {
        return false;
    }
    // A text attribute's value count is its field's order, whatever the
    // number of records; any other's, its number of records.
    const int32 count = text ? VFfieldorder(vdata, 0) : records;
    const int value_size = DFKNTsize(type);
    if (count == FAIL || count < 0 || value_size <= 0 || std::uint64_t(count) * std::uint64_t(value_size) > bytes)
        return false;
    const int chunk = metadata_chunk_of(name);
    EcsName other;
    if (chunk == -1 && !parse_ecs_name(name, other))
        return true;
    const std::size_t value_bytes = std::size_t(count) * std::size_t(value_size);
    value[value_bytes] = '\0';
    const std::size_t length = std::strlen(value.get());
    if (chunk == -1)
        chunks.keep_other(name, ChunkText(value.release(), length), ChunkTaken);
    else
        chunks.keep(chunk, ChunkText(value.release(), length));
    return true;
}

} // namespace

VdataOutcome read_metadata_vdatas(const VFile &file, MetadataChunks &chunks)
{
    if (!file)
        return VdataNotOpened;
    // SDstart's own search, which also ends at a vgroup it cannot load:
    // without this vgroup, the SD interface reads the file's older objects.
    const int32 cdf_ref = Vfindclass(file.id(), _HDF_CDF);
    if (cdf_ref == FAIL || cdf_ref == 0)
        return VdataNoCdfGroup;
    // The SD interface would take the first; a second is not its writing.
    if (later_cdf_group(file.id(), cdf_ref))
        return VdataSecondCdfGroup;
    const Vgroup cdf(Vattach(file.id(), cdf_ref, "r"));
    const int32 members = !cdf ? FAIL : Vntagrefs(cdf.id());
    if (members == FAIL)
        return VdataUnexpected;
    for (int32 t = 0; t < members; ++t) {
        int32 tag = 0;
        int32 ref = 0;
        if (Vgettagref(cdf.id(), t, &tag, &ref) == FAIL)
            return VdataUnexpected;
        if (tag != DFTAG_VH)
            continue;
        const Vdata vdata(VSattach(file.id(), ref, "r"));
        char vdata_class[H4_MAX_NC_CLASS] = "";
        if (!vdata || VSgetclass(vdata.id(), vdata_class) == FAIL)
            return VdataUnexpected;
        if (std::strcmp(vdata_class, _HDF_ATTRIBUTE) == 0 && !read_attribute(file.id(), vdata.id(), chunks))
            return VdataUnexpected;
    }
    return VdataRead;
}
