#!/usr/bin/env python3
"""Rewrites a .zip or .tar.gz so that its bytes depend on its contents only.

    normalize-archive.py ARCHIVE EPOCH

Entries are sorted by name and carry the time EPOCH (seconds since 1970, the
commit's time), owner 0, no owner names, and mode 0755 (folders and
executables) or 0644; the zip has no extra fields, the gzip header no name
and the time EPOCH. CPack calls this on every package it makes.
"""

import gzip
import io
import sys
import tarfile
import time
import zipfile

# A zip's DOS dates begin in 1980.
ZIP_EPOCH_MIN = 315532800


def plain_mode(mode, is_dir):
    return 0o755 if is_dir or mode & 0o100 else 0o644


def normalize_zip(path, epoch):
    with zipfile.ZipFile(path) as source:
        entries = [(info, source.read(info)) for info in source.infolist()]
    entries.sort(key=lambda entry: entry[0].filename)
    date_time = time.gmtime(max(epoch, ZIP_EPOCH_MIN))[:6]
    output = io.BytesIO()
    with zipfile.ZipFile(output, "w") as target:
        for info, data in entries:
            is_dir = info.filename.endswith("/")
            clean = zipfile.ZipInfo(info.filename, date_time=date_time)
            clean.create_system = 3  # Unix, so that the mode below counts
            mode = plain_mode(info.external_attr >> 16, is_dir)
            clean.external_attr = ((0o040000 if is_dir else 0o100000) | mode) << 16
            if is_dir:
                clean.external_attr |= 0x10  # MS-DOS folder flag
                target.writestr(clean, b"")
            else:
                clean.compress_type = zipfile.ZIP_DEFLATED
                target.writestr(clean, data, compresslevel=9)
    with open(path, "wb") as stream:
        stream.write(output.getvalue())


def normalize_tar_gz(path, epoch):
    with tarfile.open(path, "r:gz") as source:
        entries = []
        for member in source.getmembers():
            data = source.extractfile(member).read() if member.isfile() else None
            entries.append((member, data))
    entries.sort(key=lambda entry: entry[0].name)
    tar_bytes = io.BytesIO()
    with tarfile.open(fileobj=tar_bytes, mode="w", format=tarfile.GNU_FORMAT) as target:
        for member, data in entries:
            member.mtime = epoch
            member.uid = member.gid = 0
            member.uname = member.gname = ""
            member.mode = plain_mode(member.mode, member.isdir())
            target.addfile(member, io.BytesIO(data) if data is not None else None)
    output = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=output, mtime=epoch, compresslevel=9) as stream:
        stream.write(tar_bytes.getvalue())
    with open(path, "wb") as stream:
        stream.write(output.getvalue())


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    path, epoch = sys.argv[1], int(sys.argv[2])
    if path.endswith(".zip"):
        normalize_zip(path, epoch)
    elif path.endswith(".tar.gz"):
        normalize_tar_gz(path, epoch)
    else:
        print(f"normalize-archive: {path}: neither .zip nor .tar.gz", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
