// hdfmdx-eos5-floor: what reading an HDF-EOS5 granule's metadata costs and
// nothing more, the floor the benchmark holds hdfmdx-json's HDF-EOS5
// reading against: the file opened as hdfmdx-json opens it, each dataset
// of /HDFEOS INFORMATION named read whole, the file closed. Prints the
// bytes of their texts. Linked as hdfmdx-json is, so that its start costs
// the same. Without names it reads every dataset of the group: the fuzz
// triage's minimal reader, whose status says whether HDF5 reads a file
// cleanly.
//
//   hdfmdx-eos5-floor INPUT [DATASET...]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <hdf5.h>
#include <mfhdf.h>

int32 (*volatile sd_interface)(const char *, int32) = SDstart;

// Whether a dataset is what hdfmdx-json reads: one fixed-length string
// stored in the file's own bytes.
bool one_stored_string(hid_t dataset, hid_t type)
{
    const hid_t space = H5Dget_space(dataset);
    const hid_t creation = H5Dget_create_plist(dataset);
    const H5D_layout_t layout = H5Pget_layout(creation);
    const bool one = H5Tget_class(type) == H5T_STRING && H5Tis_variable_str(type) == 0 &&
                     H5Sget_simple_extent_npoints(space) == 1 && (layout == H5D_CONTIGUOUS || layout == H5D_COMPACT) &&
                     H5Pget_external_count(creation) == 0;
    H5Pclose(creation);
    H5Sclose(space);
    return one;
}

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: hdfmdx-eos5-floor INPUT [DATASET...]\n");
        return 2;
    }
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    H5PLset_loading_state(0);
    const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
    H5Pset_file_locking(access, false, true);
    const hid_t file = H5Fopen(argv[1], H5F_ACC_RDONLY, access);
    H5Pclose(access);
    if (file < 0)
        return 1;
    const hid_t group = H5Gopen2(file, "/HDFEOS INFORMATION", H5P_DEFAULT);
    std::vector<std::string> names(argv + 2, argv + argc);
    hsize_t at = 0;
    const auto name = [](hid_t, const char *link, const H5L_info_t *info, void *into) -> herr_t {
        if (info->type == H5L_TYPE_HARD)
            static_cast<std::vector<std::string> *>(into)->emplace_back(link);
        return 0;
    };
    std::size_t bytes = 0;
    int status = group < 0 || (argc == 2 && H5Literate(group, H5_INDEX_NAME, H5_ITER_INC, &at, name, &names) < 0);
    for (std::size_t i = 0; i < names.size() && status == 0; ++i) {
        const hid_t dataset = H5Dopen2(group, names[i].c_str(), H5P_DEFAULT);
        const hid_t type = H5Dget_type(dataset);
        const std::size_t size = H5Tget_size(type);
        if (argc == 2 && !one_stored_string(dataset, type)) {
            H5Tclose(type);
            H5Dclose(dataset);
            continue;
        }
        char *text = static_cast<char *>(std::malloc(size + 1));
        status = text == nullptr || H5Dread(dataset, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, text) < 0;
        if (status == 0) {
            text[size] = '\0';
            bytes += std::strlen(text);
        }
        std::free(text);
        H5Tclose(type);
        H5Dclose(dataset);
    }
    if (group >= 0)
        H5Gclose(group);
    H5Fclose(file);
    std::printf("%zu\n", bytes);
    return status;
}
