// Writes the fuzz seed corpus into a folder: one small granule for each kind
// of chunk the extraction meets (gaps, higher first indices, zero bytes,
// numeric types, look-alike names, the largest value, data sets beside the
// metadata), each made with the fixture writer.
#include <cstdio>
#include <string>
#include <vector>

#include <hdf.h>

#include "fixture_writer.h"

// Builds a table of named seeds in memory, then writes each one as FOLDER/name.hdf. Status 2 means
// a wrong argument count, 1 that at least one seed was not written, and 0 that all were.
int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: hdfmdx-make-corpus FOLDER\n");
        return 2;
    }
    using namespace std::string_literals;
    const std::string odl = "\nGROUP = INVENTORYMETADATA\n  OBJECT = SHORTNAME\n    VALUE = \"X\"\n  END_OBJECT\nEND\n";
    // Three groups times indices 0 to 9 give thirty attributes, from CollectionMetadata.0 to
    // ArchiveMetadata.9, all with the same text. The s suffix on "." makes a std::string, without
    // which two char pointers would be added.
    std::vector<FixtureAttribute> all_thirty;
    for (const char *group : {"CollectionMetadata", "CoreMetadata", "ArchiveMetadata"})
        for (int index = 0; index <= 9; ++index)
            all_thirty.push_back(text_attribute(group + "."s + std::to_string(index), odl));

    // Each entry is a file name stem, then the granule's own attributes and its data sets. The s
    // suffix keeps zero bytes in a value: "ab\0cd"s has five bytes, where a plain literal turned
    // into a string would stop at "ab". Numeric values are whole multiples of their type's size,
    // so the eight bytes under DFNT_INT32 make two values.
    const std::vector<std::pair<const char *, FixtureGranule>> seeds = {
        {"empty", {}},
        {"all-thirty", {all_thirty, {}}},
        {"gap", {{text_attribute("CoreMetadata.0", odl), text_attribute("CoreMetadata.2", odl)}, {}}},
        {"higher-index", {{text_attribute("ArchiveMetadata.7", odl)}, {}}},
        {"zero-bytes", {{text_attribute("CoreMetadata.0", "ab\0cd"s), text_attribute("CoreMetadata.1", "\0"s)}, {}}},
        {"numeric-types",
         {{{"CoreMetadata.0", DFNT_INT16, "abcd"}, {"CoreMetadata.1", DFNT_INT32, "abcdefgh"},
           {"CoreMetadata.2", DFNT_FLOAT32, "abcd"}, {"CoreMetadata.3", DFNT_FLOAT64, "abcdefgh"},
           {"CoreMetadata.4", DFNT_UINT8, "xyz"}, {"CoreMetadata.5", DFNT_INT8, "xyz"}},
          {}}},
        {"look-alikes",
         {{text_attribute("coremetadata.0", odl), text_attribute("CoreMetadata.10", odl),
           text_attribute("CoreMetadata", odl), text_attribute("OldArchiveMetadata.0", odl)},
          {}}},
        {"largest", {{text_attribute("CoreMetadata.0", std::string(65535, 'x'))}, {}}},
        {"with-data-sets",
         {{text_attribute("StructMetadata.0", "GROUP=GridStructure\nEND_GROUP=GridStructure\n"),
           text_attribute("CoreMetadata.0", odl), text_attribute("ArchiveMetadata.0", odl)},
          {{"Band_1", DFNT_INT16, {8, 8}, {text_attribute("units", "K"), text_attribute("CoreMetadata.0", odl)}, true},
           {"Band_2", DFNT_FLOAT32, {4, 4, 2}, {}, false}}}},
    };
    bool ok = true;
    // The write stands before && ok, so one failed seed does not keep the later ones from being
    // written.
    for (const auto &seed : seeds)
        ok = write_granule(std::string(argv[1]) + "/" + seed.first + ".hdf", seed.second) && ok;
    return ok ? 0 : 1;
}
