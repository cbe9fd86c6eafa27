// hdfmdx-json on HDF-EOS5 granules that the tests write with the HDF5
// library: which datasets of /HDFEOS INFORMATION are read and in what
// order, what a dataset it does not read says, and that a damaged file or
// a plugin on HDF5's path gives an error line and nothing else. Status,
// standard output and standard error are checked together.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "built.h"
#include "eos5_writer.h"
#include "run_tool.h"

namespace {

using Shape = Eos5Dataset::Shape;

RunResult run_json(const std::vector<std::string> &args, const std::vector<std::string> &environment = {})
{
    return run_program(built::hdfmdx_json, args, 20, environment);
}

std::string document(const std::string &group, const std::string &attributes, const std::string &metadata)
{
    return "{\"group\":\"" + group + "\",\"attributes\":[" + attributes + "],\"metadata\":" + metadata + "}";
}

struct Case {
    std::string name;
    Eos5Granule granule;
    std::string outcome;
    std::string after;     // the line's members after its documents, and the status they give
    std::string documents; // the line's documents
    std::string errors;    // the standard error stream, each line after "FILE: "
};

// Every ECS spelling is read in /HDFEOS INFORMATION, each spelling one text
// (the bare name, then by number), in the order of their kinds; XML is
// named, other datasets are not read; a dataset that is not one string
// stored in the file's own bytes is named as unread, and says why.
TEST(Eos5Granule, DatasetsReadInOrderOrSaidUnread)
{
    const std::string mls_core = "GROUP = INVENTORYMETADATA\n  GROUPTYPE = MASTERGROUP\n"
                                 "END_GROUP = INVENTORYMETADATA\nEND\n";
    const std::vector<Case> cases = {
        {"mls",
         {{{"StructMetadata.0", "GROUP = SwathStructure\nEND_GROUP = SwathStructure\nEND\n", Shape::Fixed, 32000},
           {"coremetadata.0", mls_core, Shape::Fixed, 65535}}},
         "metadata",
         "",
         document("coremetadata", "\"coremetadata.0\"",
                  R"({"INVENTORYMETADATA":[{"@kind":"GROUP","GROUPTYPE":["MASTERGROUP"]}]})") +
             "," +
             document("StructMetadata", "\"StructMetadata.0\"", R"({"SwathStructure":[{"@kind":"GROUP"}]})"),
         ""},
        {"spellings",
         {{{"xmlmetadata", "<?xml version=\"1.0\"?><a/>"},
           {"HDFEOSVersion", "HDFEOS_5.1.11"},
           {"CoreMetadata.1", "= 2\n", Shape::Compact},
           {"ArchivedMetadata", "A = 1\n"},
           {"CoreMetadata.0", "B "},
           {"OldCoreMetadata", "O = 1\n"},
           {"CollectionMetadata", "C = 1\n"},
           {"coremetadata", "L = 1\n"}}},
         "metadata",
         R"(,"xml":["xmlmetadata"])",
         document("CollectionMetadata", "\"CollectionMetadata\"", R"({"C":[1]})") + "," +
             document("CoreMetadata", "\"CoreMetadata.0\",\"CoreMetadata.1\"", R"({"B":[2]})") + "," +
             document("coremetadata", "\"coremetadata\"", R"({"L":[1]})") + "," +
             document("OldCoreMetadata", "\"OldCoreMetadata\"", R"({"O":[1]})") + "," +
             document("ArchivedMetadata", "\"ArchivedMetadata\"", R"({"A":[1]})"),
         ""},
        {"unread",
         {{{"coremetadata.0", "A = 1\n"},
           {"coremetadata.1", "B = 1\n", Shape::Chunked},
           {"ArchiveMetadata.0", "1 2 3 4", Shape::Numbers},
           {"ArchiveMetadata.1", "V = 1\n", Shape::Variable},
           {"ProductMetadata.0", "P = 1\n", Shape::Strings},
           {"SubsetMetadata.0", "S = 1\n", Shape::External},
           {"StructMetadata.0", "T = 1\n", Shape::Filtered},
           {"CollectionMetadata", "C = 1\n", Shape::SoftLink}}},
         "partial",
         R"(,"unread":["coremetadata.1","ArchiveMetadata.0","ArchiveMetadata.1","ProductMetadata.0","SubsetMetadata.0","StructMetadata.0"])",
         document("coremetadata", "\"coremetadata.0\"", R"({"A":[1]})"),
         "coremetadata.1: a chunked dataset (compressed or in pieces), which is not read\n"
         "ArchiveMetadata.0: not a fixed-length string\n"
         "ArchiveMetadata.1: not a fixed-length string\n"
         "ProductMetadata.0: not one string\n"
         "SubsetMetadata.0: a dataset stored outside the file's own bytes, which is not read\n"
         "StructMetadata.0: a chunked dataset (compressed or in pieces), which is not read\n"},
        {"bare group", {{{"HDFEOSVersion", "HDFEOS_5.1.11"}}}, "none", "", "", ""},
        {"user block", {{{"coremetadata.0", "A = 1\n"}}, "/HDFEOS INFORMATION", 512}, "metadata", "",
         document("coremetadata", "\"coremetadata.0\"", R"({"A":[1]})"), ""},
        {"beside 250 datasets", {{{"coremetadata.0", "A = 1\n"}}, "/HDFEOS INFORMATION", 0, 250}, "metadata", "",
         document("coremetadata", "\"coremetadata.0\"", R"({"A":[1]})"), ""},
    };
    const ScratchDir dir;
    std::vector<std::string> paths;
    std::string out, err;
    for (const Case &c : cases) {
        const std::string path = dir.path(c.name + ".he5");
        ASSERT_TRUE(write_eos5(path, c.granule)) << c.name;
        const std::string line = "{\"file\":\"" + path + "\",\"outcome\":\"" + c.outcome + "\",\"documents\":[" +
                                 c.documents + "]" + c.after + "}\n";
        std::string errors;
        for (std::size_t at = 0; at < c.errors.size();) {
            const std::size_t end = c.errors.find('\n', at) + 1;
            errors += path + ": " + c.errors.substr(at, end - at);
            at = end;
        }
        const RunResult run = run_json({path});
        EXPECT_EQ(run.status, c.outcome == "partial" ? 1 : 0) << c.name;
        EXPECT_EQ(run.out, line) << c.name;
        EXPECT_EQ(run.err, errors) << c.name;
        paths.push_back(path);
        out += line;
        err += errors;
    }
    const RunResult run = run_json(paths);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, out);
    EXPECT_EQ(run.err, err);
}

// An HDF5 file that is no HDF-EOS granule (one whose group is a link to
// another file's is none), and one whose every text fails to parse, fail
// with the reason; a text's position counts in its own text.
TEST(Eos5Granule, FilesThatGiveNothing)
{
    const ScratchDir dir;
    const std::string elsewhere = dir.path("elsewhere.he5");
    ASSERT_TRUE(write_eos5(elsewhere, {{{"coremetadata.0", "SECRET = 1\n"}}}));
    const std::string plain = dir.path("plain.h5");
    Eos5Granule linked;
    linked.group_elsewhere = elsewhere;
    ASSERT_TRUE(write_eos5(plain, linked));
    const std::string broken = dir.path("broken.he5");
    ASSERT_TRUE(write_eos5(broken, {{{"CoreMetadata.0", "GROUP = G\n  X = \nEND_GROUP = G\n"}}}));
    const RunResult run = run_json({plain, broken});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "{\"file\":\"" + plain +
                           "\",\"outcome\":\"failed\",\"error\":{\"kind\":\"hdf5\",\"message\":\"an HDF5 file without "
                           "HDF-EOS metadata (no group /HDFEOS INFORMATION)\"}}\n"
                           "{\"file\":\"" +
                           broken +
                           "\",\"outcome\":\"failed\",\"error\":{\"kind\":\"text\",\"message\":\"found 'END_GROUP', "
                           "expected a value\",\"line\":3,\"column\":1,\"group\":\"CoreMetadata\"}}\n");
    EXPECT_EQ(run.err, plain + ": an HDF5 file without HDF-EOS metadata (no group /HDFEOS INFORMATION)\n" + broken +
                           ":3:1: found 'END_GROUP', expected a value in CoreMetadata\n");
}

// The records of an HDF-EOS5 granule: its media type HDF5's, its grid
// (HDF-EOS5 spells the projection HE5_GCTP_SNSOID) read as HDF4's are for
// the tiling system, and its fields' assets under the names GDAL's HDF5
// driver gives them (a blank an underscore; a name with both, none).
TEST(Eos5Granule, RecordsSayHdf5)
{
    const ScratchDir dir;
    const std::string granule = dir.path("tile.he5");
    const std::string core =
        "GROUP = INVENTORYMETADATA\n  OBJECT = SHORTNAME\n    VALUE = \"OMTILE\"\n  END_OBJECT = SHORTNAME\n"
        "  OBJECT = VERSIONID\n    VALUE = \"003\"\n  END_OBJECT = VERSIONID\n"
        "  OBJECT = CALENDARDATE\n    VALUE = \"2008-10-22\"\n  END_OBJECT = CALENDARDATE\n"
        "  OBJECT = PRODUCTIONDATETIME\n    VALUE = \"2015-06-30T01:17:53.000Z\"\n  END_OBJECT = PRODUCTIONDATETIME\n"
        "  GROUP = ADDITIONALATTRIBUTES\n"
        "    OBJECT = ADDITIONALATTRIBUTESCONTAINER\n      CLASS = \"1\"\n"
        "      OBJECT = ADDITIONALATTRIBUTENAME\n        CLASS = \"1\"\n        VALUE = \"HORIZONTALTILENUMBER\"\n"
        "      END_OBJECT = ADDITIONALATTRIBUTENAME\n      GROUP = INFORMATIONCONTENT\n        CLASS = \"1\"\n"
        "        OBJECT = PARAMETERVALUE\n          CLASS = \"1\"\n          VALUE = \"14\"\n"
        "        END_OBJECT = PARAMETERVALUE\n      END_GROUP = INFORMATIONCONTENT\n"
        "    END_OBJECT = ADDITIONALATTRIBUTESCONTAINER\n"
        "    OBJECT = ADDITIONALATTRIBUTESCONTAINER\n      CLASS = \"2\"\n"
        "      OBJECT = ADDITIONALATTRIBUTENAME\n        CLASS = \"2\"\n        VALUE = \"VERTICALTILENUMBER\"\n"
        "      END_OBJECT = ADDITIONALATTRIBUTENAME\n      GROUP = INFORMATIONCONTENT\n        CLASS = \"2\"\n"
        "        OBJECT = PARAMETERVALUE\n          CLASS = \"2\"\n          VALUE = \"17\"\n"
        "        END_OBJECT = PARAMETERVALUE\n      END_GROUP = INFORMATIONCONTENT\n"
        "    END_OBJECT = ADDITIONALATTRIBUTESCONTAINER\n  END_GROUP = ADDITIONALATTRIBUTES\n"
        "END_GROUP = INVENTORYMETADATA\nEND\n";
    const std::string structure =
        "GROUP=GridStructure\n\tGROUP=GRID_1\n\t\tGridName=\"MODIS Grid 500m\"\n\t\tXDim=2400\n\t\tYDim=2400\n"
        "\t\tUpperLeftPointMtrs=(-4447802.078667,-8895604.157333)\n\t\tLowerRightMtrs=(-3335851.559,-10007554.677)\n"
        "\t\tProjection=HE5_GCTP_SNSOID\n\t\tProjParams=(6371007.181,0,0,0,0,0,0,0,0,0,0,0,0)\n\t\tSphereCode=-1\n"
        "\t\tGROUP=DataField\n"
        "\t\t\tOBJECT=DataField_1\n\t\t\t\tDataFieldName=\"sur_refl_b01\"\n\t\t\tEND_OBJECT=DataField_1\n"
        "\t\t\tOBJECT=DataField_2\n\t\t\t\tDataFieldName=\"Cloud Fraction\"\n\t\t\tEND_OBJECT=DataField_2\n"
        "\t\t\tOBJECT=DataField_3\n\t\t\t\tDataFieldName=\"QC_500m band\"\n\t\t\tEND_OBJECT=DataField_3\n"
        "\t\tEND_GROUP=DataField\n\tEND_GROUP=GRID_1\nEND_GROUP=GridStructure\nEND\n";
    ASSERT_TRUE(write_eos5(granule, {{{"StructMetadata.0", structure}, {"CoreMetadata.0", core}}}));
    const RunResult stac = run_json({"--stac", granule});
    EXPECT_EQ(stac.status, 0) << stac.err;
    EXPECT_NE(stac.out.find(R"("type":"application/x-hdf5","roles":["data"])"), std::string::npos) << stac.out;
    EXPECT_EQ(stac.out.find("HDF4_EOS"), std::string::npos) << stac.out;
    const std::string fields = "\"href\":\"HDF5:\\\"" + granule + "\\\"://HDFEOS/GRIDS/MODIS_Grid_500m/Data_Fields/";
    EXPECT_NE(stac.out.find("\"sur_refl_b01\":{" + fields + "sur_refl_b01\",\"title\":\"sur_refl_b01\","
                            "\"type\":\"application/x-hdf5\""),
              std::string::npos)
        << stac.out;
    EXPECT_NE(stac.out.find("\"Cloud Fraction\":{" + fields + "Cloud_Fraction\""), std::string::npos) << stac.out;
    EXPECT_EQ(stac.out.find("QC_500m"), std::string::npos) << stac.out;
    const RunResult umm = run_json({"--umm-g", granule});
    EXPECT_EQ(umm.status, 0) << umm.err;
    EXPECT_NE(umm.out.find(R"("TilingIdentificationSystem":{"TilingIdentificationSystemName":"MODIS Tile SIN")"),
              std::string::npos)
        << umm.out;
}

// Names that are hard links to one large dataset read it once for every
// name only while the file has the bytes: the texts together are never
// larger than the file, and each name past that is unread, saying so.
TEST(Eos5Granule, LinksToOneDatasetAreBoundedByTheFile)
{
    const ScratchDir dir;
    const std::string granule = dir.path("links.he5");
    Eos5Granule links;
    links.datasets = {{"ArchiveMetadata.0", "A = 1\n", Shape::Fixed, 20000}};
    std::string unread, errors;
    for (int i = 1; i <= 9; ++i) {
        const std::string name = "ArchiveMetadata." + std::to_string(i);
        links.datasets.push_back({name, "ArchiveMetadata.0", Shape::HardLink});
        unread += (i > 1 ? ",\"" : "\"") + name + "\"";
    }
    ASSERT_TRUE(write_eos5(granule, links));
    const std::size_t left = read_file(granule).size() - 20000;
    ASSERT_LT(left, 20000u);
    for (int i = 1; i <= 9; ++i)
        errors += granule + ": ArchiveMetadata." + std::to_string(i) + ": a string of 20000 bytes, more than the " +
                  std::to_string(left) + " of the file that the texts before it leave\n";
    const RunResult run = run_json({granule});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "{\"file\":\"" + granule + "\",\"outcome\":\"partial\",\"documents\":[" +
                           document("ArchiveMetadata", "\"ArchiveMetadata.0\"", R"({"A":[1]})") + "],\"unread\":[" +
                           unread + "]}\n");
    EXPECT_EQ(run.err, errors);
}

// A granule cut short or with bytes overwritten, at every 97th byte: a line
// for each, with its outcome, and no fault or hang of the run.
TEST(Eos5Granule, DamagedFilesGiveALineEach)
{
    const ScratchDir dir;
    const std::string whole = dir.path("whole.he5");
    ASSERT_TRUE(write_eos5(whole, {{{"StructMetadata.0", "S = 1\n", Shape::Fixed, 3000},
                                    {"coremetadata.0", "A = 1\n", Shape::Fixed, 6000}}}));
    const std::string bytes = read_file(whole);
    std::vector<std::string> paths;
    for (std::size_t at = 0; at < bytes.size(); at += 97) {
        paths.push_back(dir.path("cut" + std::to_string(at) + ".he5"));
        write_file(paths.back(), bytes.substr(0, at + 8));
        std::string damaged = bytes;
        for (std::size_t i = at; i < at + 8 && i < damaged.size(); ++i)
            damaged[i] = char(damaged[i] ^ 0x5a);
        paths.push_back(dir.path("flip" + std::to_string(at) + ".he5"));
        write_file(paths.back(), damaged);
    }
    const RunResult run = run_program(built::hdfmdx_json, paths, 120);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.signal, 0);
    EXPECT_TRUE(run.status == 0 || run.status == 1);
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = run.out.find("\"outcome\":\"", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, paths.size());
}

// A filter that the granule's metadata asks for, with a plugin for it on
// HDF5_PLUGIN_PATH: the plugin is never loaded (it would say so on the
// standard error stream), and the dataset is named as unread.
TEST(Eos5Granule, PluginsAreNotLoaded)
{
    const ScratchDir dir;
    const std::string granule = dir.path("filtered.he5");
    ASSERT_TRUE(write_eos5(granule, {{{"coremetadata.0", "A = 1\n"}, {"coremetadata.1", "B = 1\n", Shape::Filtered}}}));
    const RunResult run = run_json({granule}, {std::string("HDF5_PLUGIN_PATH=") + built::plugin_dir});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "{\"file\":\"" + granule + "\",\"outcome\":\"partial\",\"documents\":[" +
                           document("coremetadata", "\"coremetadata.0\"", R"({"A":[1]})") +
                           "],\"unread\":[\"coremetadata.1\"]}\n");
    EXPECT_EQ(run.err, granule + ": coremetadata.1: a chunked dataset (compressed or in pieces), which is not read\n");
}

} // namespace
