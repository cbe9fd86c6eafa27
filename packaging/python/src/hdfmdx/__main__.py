"""python -m hdfmdx: hdfmdx itself, with the same arguments, texts and status."""

import sys

from ._programs import main

sys.exit(main())
