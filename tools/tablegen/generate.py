#!/usr/bin/env python3
"""Runs the table generator (the tablegen package beside this file)."""

import sys

from tablegen.build import main

if __name__ == "__main__":
    sys.exit(main())
