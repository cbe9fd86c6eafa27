// hdfmdx-eos5-floor: what reading an HDF-EOS5 granule's metadata costs and
// nothing more, the floor the benchmark holds hdfmdx-json's HDF-EOS5
// reading against: the file opened as hdfmdx-json opens it, each dataset
// of /HDFEOS INFORMATION named read whole, the file closed. Prints the
// bytes of their texts. Linked as hdfmdx-json is, so that its start costs
// the same.
//
//   hdfmdx-eos5-floor INPUT DATASET...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <hdf5.h>
#include <mfhdf.h>

int32 (*volatile sd_interface)(const char *, int32) = SDstart;

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: hdfmdx-eos5-floor INPUT DATASET...\n");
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
    std::size_t bytes = 0;
    int status = group < 0;
    for (int i = 2; i < argc && status == 0; ++i) {
        const hid_t dataset = H5Dopen2(group, argv[i], H5P_DEFAULT);
        const hid_t type = H5Dget_type(dataset);
        const std::size_t size = H5Tget_size(type);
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
