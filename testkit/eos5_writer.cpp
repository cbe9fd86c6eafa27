// Writing the test granules of eos5_writer.h with HDF5's C interface.
#include "eos5_writer.h"

#include <hdf5.h>

#include <algorithm>
#include <cstring>

namespace {

// Builds HDF5 files to order for tests to read back. write_eos5 creates the file and fills it in a
// fixed order: bulk bytes, then the metadata group or an external link in its place, then the
// extra datasets. For each dataset, write_dataset turns the shape into creation properties or a
// link, and leaves the fixed-length strings to write_string, where a count of 0 means a scalar.
// Failures travel up as a false result while the handles opened along the way are still closed;
// swaths_group alone hands its caller an open group to close.
bool write_string(hid_t group, const Eos5Dataset &dataset, hid_t creation, hsize_t count)
{
    // Without a given size the string holds the text and one zero byte, so "abc" takes 4 bytes.
    const std::size_t size = dataset.size != 0 ? dataset.size : dataset.text.size() + 1;
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, size);
    H5Tset_strpad(type, H5T_STR_NULLTERM);
    const hid_t space = count == 0 ? H5Screate(H5S_SCALAR) : H5Screate_simple(1, &count, nullptr);
    // Zeros fill whatever the text doesn't reach: "abc" with a count of 2 makes 8 bytes, the
    // second string being all zeros. A text longer than the buffer is cut to fit.
    std::string bytes(size * (count == 0 ? 1 : count), '\0');
    std::memcpy(&bytes[0], dataset.text.data(), std::min(dataset.text.size(), bytes.size()));
    const hid_t id = H5Dcreate2(group, dataset.name.c_str(), type, space, H5P_DEFAULT, creation, H5P_DEFAULT);
    const bool written = id >= 0 && H5Dwrite(id, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data()) >= 0;
    if (id >= 0)
        H5Dclose(id);
    H5Sclose(space);
    H5Tclose(type);
    return written;
}

bool write_dataset(hid_t group, const Eos5Dataset &dataset, const std::string &path)
{
    const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
    bool written = false;
    const hsize_t one = 1;
    switch (dataset.shape) {
    case Eos5Dataset::Fixed: written = write_string(group, dataset, creation, 0); break;
    case Eos5Dataset::Compact:
        // Compact data must fit in the object header, which HDF5 keeps below 64 KiB, so a larger
        // string makes the creation fail.
        H5Pset_layout(creation, H5D_COMPACT);
        written = write_string(group, dataset, creation, 0);
        break;
    case Eos5Dataset::Chunked:
        // HDF5 refuses chunks on a scalar, hence the count of 1 below; one element per chunk puts
        // the whole string in a single chunk.
        H5Pset_chunk(creation, 1, &one);
        H5Pset_deflate(creation, 6);
        written = write_string(group, dataset, creation, 1);
        break;
    case Eos5Dataset::Filtered:
        H5Pset_chunk(creation, 1, &one);
        // The optional flag lets HDF5 create and write the dataset even when it can't find the
        // filter; a mandatory filter would make the creation fail.
        H5Pset_filter(creation, 32000, H5Z_FLAG_OPTIONAL, 0, nullptr);
        written = write_string(group, dataset, creation, 1);
        break;
    case Eos5Dataset::Strings: written = write_string(group, dataset, creation, 2); break;
    case Eos5Dataset::External: {
        // The space reserved matches the string size write_string picks when dataset.size is 0; a
        // larger size would not fit, and the creation would fail.
        H5Pset_external(creation, (path + ".external").c_str(), 0, dataset.text.size() + 1);
        written = write_string(group, dataset, creation, 0);
        break;
    }
    case Eos5Dataset::Variable: {
        const hid_t type = H5Tcopy(H5T_C_S1);
        H5Tset_size(type, H5T_VARIABLE);
        const hid_t space = H5Screate(H5S_SCALAR);
        const char *text = dataset.text.c_str();
        const hid_t id = H5Dcreate2(group, dataset.name.c_str(), type, space, H5P_DEFAULT, creation, H5P_DEFAULT);
        // For variable-length strings HDF5 expects the address of a char pointer, and it stores
        // the text only up to its first zero byte.
        written = id >= 0 && H5Dwrite(id, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, &text) >= 0;
        if (id >= 0)
            H5Dclose(id);
        H5Sclose(space);
        H5Tclose(type);
        break;
    }
    case Eos5Dataset::Numbers: {
        const hsize_t four = 4;
        const int values[4] = {1, 2, 3, 4};
        const hid_t space = H5Screate_simple(1, &four, nullptr);
        const hid_t id = H5Dcreate2(group, dataset.name.c_str(), H5T_NATIVE_INT, space, H5P_DEFAULT, creation,
                                    H5P_DEFAULT);
        written = id >= 0 && H5Dwrite(id, H5T_NATIVE_INT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values) >= 0;
        if (id >= 0)
            H5Dclose(id);
        H5Sclose(space);
        break;
    }
    case Eos5Dataset::HardLink:
        // The dataset that text names must already exist, so it has to come earlier in the
        // granule's list.
        written = H5Lcreate_hard(group, dataset.text.c_str(), group, dataset.name.c_str(), H5P_DEFAULT, H5P_DEFAULT) >= 0;
        break;
    case Eos5Dataset::SoftLink: {
        // A soft link's relative target is looked up from the link's own group, so the plain name
        // is enough: "A" points to "A target".
        Eos5Dataset target = dataset;
        target.name += " target";
        written = write_string(group, target, creation, 0) &&
                  H5Lcreate_soft(target.name.c_str(), group, dataset.name.c_str(), H5P_DEFAULT, H5P_DEFAULT) >= 0;
        break;
    }
    }
    H5Pclose(creation);
    return written;
}

// /HDFEOS/SWATHS, made where the file has none yet.
hid_t swaths_group(hid_t file)
{
    // H5Lexists fails for a path whose parent is missing, so /HDFEOS has to be there before
    // /HDFEOS/SWATHS is asked about.
    if (H5Lexists(file, "/HDFEOS", H5P_DEFAULT) <= 0)
        H5Gclose(H5Gcreate2(file, "/HDFEOS", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    if (H5Lexists(file, "/HDFEOS/SWATHS", H5P_DEFAULT) > 0)
        return H5Gopen2(file, "/HDFEOS/SWATHS", H5P_DEFAULT);
    return H5Gcreate2(file, "/HDFEOS/SWATHS", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
}

// bytes bytes of numbers as /HDFEOS/SWATHS/Data, written a piece at a time.
bool write_data(hid_t file, std::size_t bytes)
{
    const hid_t swaths = swaths_group(file);
    const hsize_t size = bytes;
    const hid_t space = H5Screate_simple(1, &size, nullptr);
    const hid_t data = H5Dcreate2(swaths, "Data", H5T_NATIVE_UCHAR, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    // At most 8 MiB is held in memory, whatever the dataset's size.
    std::vector<unsigned char> piece(std::min<std::size_t>(bytes, 8 << 20));
    for (std::size_t i = 0; i < piece.size(); ++i)
        piece[i] = static_cast<unsigned char>(i * 7);
    bool written = data >= 0;
    // 20 MiB goes out as pieces of 8, 8 and 4 MiB, at offsets 0, 8 and 16 MiB.
    for (hsize_t at = 0; at < size && written; at += piece.size()) {
        const hsize_t count = std::min<hsize_t>(piece.size(), size - at);
        const hid_t memory = H5Screate_simple(1, &count, nullptr);
        written = H5Sselect_hyperslab(space, H5S_SELECT_SET, &at, nullptr, &count, nullptr) >= 0 &&
                  H5Dwrite(data, H5T_NATIVE_UCHAR, memory, space, H5P_DEFAULT, piece.data()) >= 0;
        H5Sclose(memory);
    }
    if (data >= 0)
        H5Dclose(data);
    H5Sclose(space);
    H5Gclose(swaths);
    return written;
}

} // namespace

bool write_eos5(const std::string &path, const Eos5Granule &granule)
{
    // Stops HDF5 from printing its error stack, so a failure shows only in the result. The setting
    // stays off after the return.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    const hid_t creation = H5Pcreate(H5P_FILE_CREATE);
    if (granule.user_block != 0)
        H5Pset_userblock(creation, granule.user_block);
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, creation, H5P_DEFAULT);
    H5Pclose(creation);
    if (file < 0)
        return false;
    bool written = granule.data_bytes == 0 || write_data(file, granule.data_bytes);
    // The external link takes the group's name, so the granule's own datasets are not written in
    // this case. HDF5 doesn't open the other file to make the link.
    if (written && !granule.group_elsewhere.empty()) {
        written = H5Lcreate_external(granule.group_elsewhere.c_str(), granule.group.c_str(), file,
                                     granule.group.c_str(), H5P_DEFAULT, H5P_DEFAULT) >= 0;
    } else if (written && !granule.group.empty()) {
        const hid_t group = H5Gcreate2(file, granule.group.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        written = group >= 0;
        for (const Eos5Dataset &dataset : granule.datasets)
            written = written && write_dataset(group, dataset, path);
        if (group >= 0)
            H5Gclose(group);
    }
    if (granule.extra_datasets != 0) {
        const hid_t swath = swaths_group(file);
        for (unsigned i = 0; i < granule.extra_datasets && written; ++i) {
            const Eos5Dataset numbers{"Field " + std::to_string(i), "", Eos5Dataset::Numbers, 0};
            written = write_dataset(swath, numbers, path);
        }
        H5Gclose(swath);
    }
    // Closing comes first in the condition, so the file is closed even after a failure, and an
    // error while closing counts as one too.
    return H5Fclose(file) >= 0 && written;
}
