// Reading an HDF-EOS5 granule's metadata with the HDF5 library: the file
// opened read-only without a lock, the library's error stack kept quiet
// and its loading of filter plugins turned off before anything is read,
// links followed only where they are the group's own (hard links: a soft
// or external link could name another file).
#include "eos5/eos5_metadata.h"

#include <hdf5.h>

#include <cstdlib>
#include <cstring>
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

// The names of the group's hard links, in name order.
herr_t collect(hid_t, const char *name, const H5L_info_t *info, void *names)
{
    if (info->type == H5L_TYPE_HARD)
        static_cast<std::vector<std::string> *>(names)->emplace_back(name);
    return 0;
}

bool is_xml_name(const std::string &name)
{
    static const char xml[] = "xmlmetadata";
    if (name.size() != sizeof xml - 1)
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if ((name[i] | 0x20) != xml[i])
            return false;
    return true;
}

// The text of the dataset name, or why there is none.
void read_text(hid_t group, Eos5Text &text, std::uint64_t file_size)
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
    char *bytes = static_cast<char *>(std::malloc(size + 1));
    if (bytes == nullptr) {
        text.error = "no memory for its " + std::to_string(size) + " bytes";
        return;
    }
    if (H5Dread(dataset.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes) < 0) {
        std::free(bytes);
        text.error = "cannot be read (cut short or damaged)";
        return;
    }
    bytes[size] = '\0';
    text.text.assign(bytes, std::strlen(bytes));
    std::free(bytes);
}

} // namespace

bool reads_eos5() { return true; }

Eos5Metadata read_eos5_metadata(const char *path, std::uint64_t size)
{
    quiet_library();
    Eos5Metadata metadata;
    const Properties access(H5Pcreate(H5P_FILE_ACCESS));
    if (!access || H5Pset_file_locking(access.get(), false, true) < 0) {
        metadata.outcome = Eos5Metadata::NotOpened;
        return metadata;
    }
    const File file(H5Fopen(path, H5F_ACC_RDONLY, access.get()));
    if (!file) {
        metadata.outcome = Eos5Metadata::NotOpened;
        return metadata;
    }
    const Group group(H5Lexists(file.get(), information_group, H5P_DEFAULT) > 0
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
    for (std::string &name : names) {
        EcsName parsed;
        if (is_xml_name(name)) {
            metadata.xml.push_back(std::move(name));
        } else if (parse_eos5_name(name, parsed)) {
            metadata.texts.push_back({std::move(name), {}, {}});
            read_text(group.get(), metadata.texts.back(), size);
        }
    }
    return metadata;
}
