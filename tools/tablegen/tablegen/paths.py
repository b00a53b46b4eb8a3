"""Where the generator finds its inputs."""

import os
from pathlib import Path

HERE = Path(__file__).resolve().parent.parent   # tools/tablegen
ROOT = HERE.parent.parent
SOURCES = HERE / "sources"
UNICODE = Path(os.environ.get("VELOMA_UNICODE_DIR", "/usr/share/unicode"))
CLDR = UNICODE / "cldr" / "common"
