// hdfmdx: copies the metadata text of an HDF-EOS granule (the global
// attributes CollectionMetadata.N, CoreMetadata.N and ArchiveMetadata.N that
// exist) into a plain text file, adding nothing of its own.
#include <cstdio>
#include <utility>

#include "names/chunk_names.h"
#include "granule/metadata_group.h"
#include "platform/confinement.h"
#include "platform/interruption.h"
#include "platform/output_file.h"

int main(int argc, char *argv[])
{
    std::printf("\n");
    if (argc != 3) {
        std::printf("Usage:\n");
        std::printf("      hdfmdx inputHDFFile outputMetadataFile.\n");
        std::printf("\n");
        return 1;
    }
    const char *input_path = argv[1];
    const char *output_path = argv[2];
    std::printf("Input HDF-EOS file is %s.\n", input_path);
    std::printf("Output metadata file is %s.\n", output_path);
    std::printf("...\n");

    // Opening with "w" would truncate the input before it is read, and a
    // granule named as the output (by a glob, say) would be lost as surely.
    if (is_same_file(output_path, input_path)) {
        std::fprintf(stderr, "Output file %s is the input file.\n", output_path);
        return 1;
    }
    if (const char *kind = data_file_kind(output_path)) {
        std::fprintf(stderr, "Output file %s is %s file.\n", output_path, kind);
        return 1;
    }
    OutputStream output(std::fopen(output_path, "w"));
    if (!output) {
        std::fprintf(stderr, "Unable to open output file %s \n", output_path);
        return 1;
    }
    remove_output_if_interrupted(output.get(), output_path);
    confine_to_input(input_path);
    for (int group = 0; group < metadata_group_count; ++group)
        extract_metadata_group(input_path, output.get(), group);
    if (!close_output(std::move(output))) {
        std::fprintf(stderr, "Unable to write output file %s \n", output_path);
        return 1;
    }
    keep_output_if_interrupted();

    std::printf("Finished.\n");
    std::printf("\n");
    return 0;
}
