// hdfmdx-reference: a minimal reader of the thirty metadata chunks, written
// straight on the SD calls with nothing of hdfmdx's own. The tests use it as
// an oracle for damaged files, the fuzz triage as the reader that tells
// HDF4's faults from the tool's, and the benchmarks as the floor: the calls
// alone, with no output file unless one is named.
//
//   hdfmdx-reference INPUT [OUTPUT]
//   hdfmdx-reference-once INPUT [OUTPUT]
//   hdfmdx-reference-fuzz INPUT [OUTPUT]
// The second, built from the same source, opens the input once for all three
// groups instead of once each; both take the same arguments, so that a
// benchmark runs them alike. The third makes every reading the fuzz target
// makes, in its order: the three groups, stopping at the first opening HDF4
// refuses, then the attribute vdatas through the V interface, on the same
// calls as hdfmdx-json's V reading; so a finding it reads cleanly is one
// where the same work in HDF4 is clean.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <mfhdf.h>

static void read_chunk(int32 sd_id, const char *name, std::FILE *output)
{
    const int32 index = SDfindattr(sd_id, name);
    if (index == FAIL)
        return;
    char attr_name[H4_MAX_NC_NAME + 1];
    int32 type = 0;
    int32 count = 0;
    if (SDattrinfo(sd_id, index, attr_name, &type, &count) == FAIL) {
        std::fprintf(stderr, "SDattrinfo failed for existing attribute %s.\n", name);
        return;
    }
    const int size = DFKNTsize(type);
    char *value = count >= 0 && size > 0 ? static_cast<char *>(std::malloc(std::size_t(count) * size + 1)) : nullptr;
    if (value == nullptr) {
        std::fprintf(stderr, "Unable to allocate %d bytes for %s.\n", int(count), name);
        return;
    }
    if (SDreadattr(sd_id, index, value) == FAIL) {
        std::fprintf(stderr, "Unable to read attribute %s.\n", name);
    } else if (output != nullptr) {
        std::fwrite(value, 1, strnlen(value, std::size_t(count) * size), output);
    }
    std::free(value);
}

static int32 open_input(const char *path)
{
    const int32 sd_id = SDstart(path, DFACC_READ);
    if (sd_id == FAIL)
        std::fprintf(stderr, "Unable to open HDF file %s \n", path);
    return sd_id;
}

#ifdef REFERENCE_READS_VDATAS
// Reads one Attr0.0 vdata's value; false where hdfmdx-json's V reading
// would give up on the file.
static bool read_vdata(int32 vdata)
{
    int32 records = 0;
    int32 record_size = 0;
    char name[H4_MAX_NC_NAME] = "";
    if (VSinquire(vdata, &records, nullptr, nullptr, &record_size, name) == FAIL)
        return false;
    const char *field = VFnfields(vdata) == 1 ? VFfieldname(vdata, 0) : nullptr;
    if (field == nullptr || std::strcmp(field, ATTR_FIELD_NAME) != 0 || records <= 0 || record_size <= 0)
        return false;
    const int32 type = VFfieldtype(vdata, 0);
    const int32 base = type == FAIL ? FAIL : type & 0xff;
    const bool text = base == DFNT_CHAR || base == DFNT_UCHAR;
    if (!text && base != DFNT_INT8 && base != DFNT_UINT8 && base != DFNT_INT16 && base != DFNT_UINT16 &&
        base != DFNT_INT32 && base != DFNT_UINT32 && base != DFNT_FLOAT32 && base != DFNT_FLOAT64)
        return false;
    const unsigned long long bytes = (unsigned long long)records * (unsigned long long)record_size;
    char *value = bytes < SIZE_MAX ? static_cast<char *>(std::malloc(std::size_t(bytes) + 1)) : nullptr;
    const bool read = value != nullptr && VSsetfields(vdata, ATTR_FIELD_NAME) != FAIL &&
                      VSread(vdata, reinterpret_cast<uint8 *>(value), records, FULL_INTERLACE) == records &&
                      (!text || VFfieldorder(vdata, 0) != FAIL);
    std::free(value);
    return read;
}

// The V reading: the first CDF0.0 vgroup, every vgroup after it asked its
// class, then each Attr0.0 vdata among its members read.
static void read_vdatas(const char *path)
{
    const int32 file = Hopen(path, DFACC_READ, 0);
    if (file == FAIL)
        return;
    if (Vstart(file) == FAIL) {
        Hclose(file);
        return;
    }
    const int32 cdf_ref = Vfindclass(file, _HDF_CDF);
    bool second = cdf_ref == FAIL || cdf_ref == 0;
    for (int32 ref = second ? FAIL : Vgetid(file, cdf_ref); ref != FAIL && !second; ref = Vgetid(file, ref)) {
        const int32 group = Vattach(file, ref, "r");
        uint16 length = 0;
        char name[sizeof _HDF_CDF] = "";
        second = group == FAIL || Vgetclassnamelen(group, &length) == FAIL ||
                 (length == sizeof _HDF_CDF - 1 && (Vgetclass(group, name) == FAIL || std::strcmp(name, _HDF_CDF) == 0));
        if (group != FAIL)
            Vdetach(group);
    }
    const int32 cdf = second ? FAIL : Vattach(file, cdf_ref, "r");
    const int32 members = cdf == FAIL ? FAIL : Vntagrefs(cdf);
    bool going = members != FAIL;
    for (int32 t = 0; going && t < members; ++t) {
        int32 tag = 0;
        int32 ref = 0;
        going = Vgettagref(cdf, t, &tag, &ref) != FAIL;
        if (!going || tag != DFTAG_VH)
            continue;
        const int32 vdata = VSattach(file, ref, "r");
        char vdata_class[H4_MAX_NC_CLASS] = "";
        going = vdata != FAIL && VSgetclass(vdata, vdata_class) != FAIL &&
                (std::strcmp(vdata_class, _HDF_ATTRIBUTE) != 0 || read_vdata(vdata));
        if (vdata != FAIL)
            VSdetach(vdata);
    }
    if (cdf != FAIL)
        Vdetach(cdf);
    Vend(file);
    Hclose(file);
}
#endif

int main(int argc, char *argv[])
{
#if defined(REFERENCE_OPENS_ONCE)
    const char *const program = "hdfmdx-reference-once";
    const bool once = true;
#elif defined(REFERENCE_READS_VDATAS)
    const char *const program = "hdfmdx-reference-fuzz";
    const bool once = false;
#else
    const char *const program = "hdfmdx-reference";
    const bool once = false;
#endif
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT [OUTPUT]\n", program);
        return 2;
    }
    const char *input = argv[1];
    std::FILE *output = argc == 3 ? std::fopen(argv[2], "w") : nullptr;
    if (argc == 3 && output == nullptr) {
        std::perror(argv[2]);
        return 2;
    }
    int32 sd_id = once ? open_input(input) : FAIL;
    bool opened = !once || sd_id != FAIL;
    for (const char *group : {"CollectionMetadata", "CoreMetadata", "ArchiveMetadata"}) {
        if (!opened)
            break;
        if (!once && (sd_id = open_input(input)) == FAIL) {
            opened = false;
            break;
        }
        for (int i = 0; i <= 9; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%s.%d", group, i);
            read_chunk(sd_id, name, output);
        }
        if (!once)
            SDend(sd_id);
    }
    if (once && opened)
        SDend(sd_id);
#ifdef REFERENCE_READS_VDATAS
    read_vdatas(input);
#endif
    if (!opened)
        return 1;
    return output != nullptr && std::fclose(output) != 0 ? 1 : 0;
}
