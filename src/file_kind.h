// What a file named on hdfmdx-json's command line is, from the file system
// and its first bytes, before any library is asked to read it: so that a
// file HDF4 refuses is named for what it is (a cut-short granule, an HDF5
// file, a folder) instead of being read as a metadata text.
#ifndef HDFMDX_FILE_KIND_H
#define HDFMDX_FILE_KIND_H

enum class FileKind {
    Missing,    // no such file
    Folder,     // a folder
    Unreadable, // the file system refuses it (error says why)
    Empty,      // a file of no bytes
    Hdf4,       // HDF4's signature
    Hdf5,       // HDF5's signature, at any of its places (netCDF-4, HDF-EOS5)
    NetCdf,     // a classic or 64-bit-offset netCDF file, which HDF4 reads too
    Other,      // anything else (a pipe or a device too): a metadata text, or not
};

struct FileFacts {
    FileKind kind = FileKind::Other;
    int error = 0; // errno, for Unreadable
};

FileFacts recognise_file(const char *path);

#endif
