// Reading an HDF-EOS5 granule's metadata with the HDF5 library: the file
// opened read-only without a lock, the library's error stack kept quiet
// and its loading of filter plugins turned off before anything is read,
// links followed only where they are the group's own (hard links: a soft
// or external link could name another file). Served bytes are read
// through a driver of the program's own, which HDF5 asks for each range.
#include "eos5/eos5_metadata.h"

#include <hdf5.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "names/ecs_names.h"

namespace {

// Owns an HDF5 identifier; a negative one holds none.
template <herr_t (*close)(hid_t)> class Handle {
public:
    explicit Handle(hid_t id = -1) : id_(id) {}
    ~Handle()
    {
        if (id_ >= 0)
            close(id_);
    }
    Handle(Handle &&other) noexcept : id_(std::exchange(other.id_, -1)) {}
    Handle &operator=(Handle &&other) noexcept
    {
        std::swap(id_, other.id_);
        return *this;
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    explicit operator bool() const { return id_ >= 0; }
    hid_t get() const { return id_; }

private:
    hid_t id_;
};

using File = Handle<H5Fclose>;
using Group = Handle<H5Gclose>;
using Dataset = Handle<H5Dclose>;
using Type = Handle<H5Tclose>;
using Space = Handle<H5Sclose>;
using Properties = Handle<H5Pclose>;

constexpr const char *information_group = "/HDFEOS INFORMATION";

// Once a process: no error stack printed, no plugin loaded.
void quiet_library()
{
    static const bool done = [] {
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        H5PLset_loading_state(0);
        return true;
    }();
    (void)done;
}

// The driver of a served file: one at a time, its bytes those of the
// reader that read_eos5_metadata was given.
namespace served {

ByteReader *reader = nullptr;
std::uint64_t size = 0;

struct File {
    H5FD_t public_part; // first: HDF5 sees the file as this
    haddr_t eoa = 0;
};

H5FD_t *open(const char *, unsigned flags, hid_t, haddr_t)
{
    if (reader == nullptr || (flags & (H5F_ACC_RDWR | H5F_ACC_TRUNC | H5F_ACC_CREAT)) != 0)
        return nullptr;
    File *file = new (std::nothrow) File();
    return file != nullptr ? &file->public_part : nullptr;
}

herr_t close(H5FD_t *file)
{
    delete reinterpret_cast<File *>(file);
    return 0;
}

int compare(const H5FD_t *a, const H5FD_t *b) { return a < b ? -1 : a > b ? 1 : 0; }

herr_t query(const H5FD_t *, unsigned long *flags)
{
    *flags = 0;
    return 0;
}

haddr_t eoa(const H5FD_t *file, H5FD_mem_t) { return reinterpret_cast<const File *>(file)->eoa; }

herr_t set_eoa(H5FD_t *file, H5FD_mem_t, haddr_t address)
{
    reinterpret_cast<File *>(file)->eoa = address;
    return 0;
}

haddr_t eof(const H5FD_t *, H5FD_mem_t) { return haddr_t(size); }

// Bytes past the end read as zeros, as from a file.
herr_t read(H5FD_t *, H5FD_mem_t, hid_t, haddr_t address, std::size_t length, void *into)
{
    unsigned char *bytes = static_cast<unsigned char *>(into);
    while (length > 0 && address < size) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(length, size - address));
        const long got = reader->read(long(address), bytes, want);
        if (got <= 0)
            return -1;
        bytes += got;
        address += haddr_t(got);
        length -= std::size_t(got);
    }
    std::memset(bytes, 0, length);
    return 0;
}

herr_t write(H5FD_t *, H5FD_mem_t, hid_t, haddr_t, std::size_t, const void *) { return -1; }

// Registered once a process.
hid_t driver()
{
    static const hid_t id = [] {
        static H5FD_class_t kind{};
#if H5_VERSION_GE(1, 13, 2)
        kind.version = H5FD_CLASS_VERSION;
        kind.value = H5FD_class_value_t(511);
#endif
        kind.name = "hdfmdx-served";
        kind.maxaddr = haddr_t(1) << 62;
        kind.fc_degree = H5F_CLOSE_WEAK;
        kind.open = open;
        kind.close = close;
        kind.cmp = compare;
        kind.query = query;
        kind.get_eoa = eoa;
        kind.set_eoa = set_eoa;
        kind.get_eof = eof;
        kind.read = read;
        kind.write = write;
        const H5FD_mem_t map[] = H5FD_FLMAP_DICHOTOMY;
        std::copy(std::begin(map), std::end(map), kind.fl_map);
        return H5FDregister(&kind);
    }();
    return id;
}

} // namespace served

// The names of the group's hard links, in name order.
herr_t collect(hid_t, const char *name, const H5L_info_t *info, void *names)
{
    if (info->type == H5L_TYPE_HARD)
        static_cast<std::vector<std::string> *>(names)->emplace_back(name);
    return 0;
}

// The text of the dataset name, or why there is none; left: how many of
// the file's bytes no text read before it took, less this one's.
void read_text(hid_t group, Eos5Text &text, std::uint64_t file_size, std::uint64_t &left)
{
    const Dataset dataset(H5Dopen2(group, text.name.c_str(), H5P_DEFAULT));
    if (!dataset) {
        text.error = "not a dataset the HDF5 library opens";
        return;
    }
    const Type type(H5Dget_type(dataset.get()));
    const Space space(H5Dget_space(dataset.get()));
    const Properties creation(H5Dget_create_plist(dataset.get()));
    if (!type || !space || !creation || H5Tget_class(type.get()) != H5T_STRING ||
        H5Tis_variable_str(type.get()) != 0) {
        text.error = "not a fixed-length string";
        return;
    }
    if (H5Sget_simple_extent_type(space.get()) != H5S_SCALAR && H5Sget_simple_extent_npoints(space.get()) != 1) {
        text.error = "not one string";
        return;
    }
    const H5D_layout_t layout = H5Pget_layout(creation.get());
    if ((layout != H5D_CONTIGUOUS && layout != H5D_COMPACT) || H5Pget_external_count(creation.get()) != 0) {
        text.error = layout == H5D_CHUNKED ? "a chunked dataset (compressed or in pieces), which is not read"
                                           : "a dataset stored outside the file's own bytes, which is not read";
        return;
    }
    const std::size_t size = H5Tget_size(type.get());
    if (size == 0 || size > file_size) {
        text.error = "a string of " + std::to_string(size) + " bytes in a file of " + std::to_string(file_size);
        return;
    }
    if (size > left) {
        text.error = "a string of " + std::to_string(size) + " bytes, more than the " + std::to_string(left) +
                     " of the file that the texts before it leave";
        return;
    }
    char *bytes = static_cast<char *>(std::malloc(size + 1));
    if (bytes == nullptr) {
        text.error = "no memory for its " + std::to_string(size) + " bytes";
        return;
    }
    text.bytes.reset(bytes);
    if (H5Dread(dataset.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes) < 0) {
        text.bytes.reset();
        text.error = "cannot be read (cut short or damaged)";
        return;
    }
    bytes[size] = '\0';
    text.size = std::strlen(bytes);
    left -= size;
}

} // namespace

bool reads_eos5() { return true; }

Eos5Metadata read_eos5_metadata(const char *path, std::uint64_t size, ByteReader *reader)
{
    quiet_library();
    Eos5Metadata metadata;
    const Properties access(H5Pcreate(H5P_FILE_ACCESS));
    if (!access || H5Pset_file_locking(access.get(), false, true) < 0 ||
        (reader != nullptr && H5Pset_driver(access.get(), served::driver(), nullptr) < 0)) {
        metadata.outcome = Eos5Metadata::NotOpened;
        return metadata;
    }
    served::reader = reader;
    served::size = size;
    struct Unserve {
        ~Unserve() { served::reader = nullptr; }
    } unserve;
    const File file(H5Fopen(path, H5F_ACC_RDONLY, access.get()));
    if (!file) {
        metadata.outcome = Eos5Metadata::NotOpened;
        return metadata;
    }
    // The group only where it is the file's own: an external link would
    // open another file.
    H5L_info_t link;
    const Group group(H5Lexists(file.get(), information_group, H5P_DEFAULT) > 0 &&
                              H5Lget_info(file.get(), information_group, &link, H5P_DEFAULT) >= 0 &&
                              link.type == H5L_TYPE_HARD
                          ? H5Gopen2(file.get(), information_group, H5P_DEFAULT)
                          : -1);
    if (!group) {
        metadata.outcome = Eos5Metadata::NoGroup;
        return metadata;
    }
    std::vector<std::string> names;
    hsize_t at = 0;
    if (H5Literate(group.get(), H5_INDEX_NAME, H5_ITER_INC, &at, collect, &names) < 0) {
        metadata.outcome = Eos5Metadata::NotOpened;
        return metadata;
    }
    metadata.outcome = Eos5Metadata::Read;
    std::uint64_t left = size;
    for (std::string &name : names) {
        EcsName parsed;
        if (is_xml_metadata_name(name)) {
            metadata.xml.push_back(std::move(name));
        } else if (parse_eos5_name(name, parsed)) {
            metadata.texts.emplace_back();
            metadata.texts.back().name = std::move(name);
            read_text(group.get(), metadata.texts.back(), size, left);
        }
    }
    return metadata;
}
