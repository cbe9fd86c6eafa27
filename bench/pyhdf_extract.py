#!/usr/bin/python3
"""What a user writes with pyhdf to join a granule's metadata chunks."""
import sys

from pyhdf.SD import SD, SDC

GROUPS = ("CollectionMetadata", "CoreMetadata", "ArchiveMetadata")


def main(input_path, output_path):
    attributes = SD(input_path, SDC.READ).attributes()
    names = [f"{group}.{index}" for group in GROUPS for index in range(10)]
    text = "".join(attributes[name] for name in names if name in attributes)
    with open(output_path, "w", encoding="latin-1") as output:
        output.write(text)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
