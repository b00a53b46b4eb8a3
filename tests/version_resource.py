#!/usr/bin/env python3
"""Reads the version resource back from a Windows DLL or program and checks it.

    version_resource.py FILE [--expect KEY=VALUE]... [--machine i386|amd64]

Prints what the resource holds (the fixed file and product versions, the
file type, and the strings of its StringFileInfo tables) and fails when a
KEY=VALUE given with --expect is not there, when the file has no version
resource, or when its header carries a link time (a build would then not be
reproducible). KEY is a string's name or one of FileVersionNumber,
ProductVersionNumber (as a.b.c.d) and FileType (dll, app).
"""

import argparse
import struct
import sys

RT_VERSION = 16
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD
MACHINES = {0x14C: "i386", 0x8664: "amd64"}
FILE_TYPES = {1: "app", 2: "dll"}


class Image:
    """The parts of a PE image that the resource lookup needs."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not a PE image (no MZ header)")
        (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe_offset:pe_offset + 4] != b"PE\0\0":
            raise ValueError("not a PE image (no PE signature)")
        coff = pe_offset + 4
        machine, section_count, self.time_stamp, _, _, optional_size, _ = struct.unpack_from(
            "<HHIIIHH", data, coff)
        self.machine = MACHINES.get(machine, hex(machine))
        optional = coff + 20
        (magic,) = struct.unpack_from("<H", data, optional)
        directories = {0x10B: optional + 96, 0x20B: optional + 112}.get(magic)
        if directories is None:
            raise ValueError(f"unknown optional header magic {magic:#x}")
        self.resource_rva, self.resource_size = struct.unpack_from("<II", data, directories + 2 * 8)
        self.sections = []
        table = optional + optional_size
        for index in range(section_count):
            _, virtual_size, virtual_address, raw_size, raw_offset = struct.unpack_from(
                "<8sIIII", data, table + 40 * index)
            self.sections.append((virtual_address, max(virtual_size, raw_size), raw_offset))

    def offset(self, rva):
        for virtual_address, size, raw_offset in self.sections:
            if virtual_address <= rva < virtual_address + size:
                return raw_offset + rva - virtual_address
        raise ValueError(f"address {rva:#x} lies in no section")

    def resource(self, type_id):
        """The bytes of the first resource of the given type, or None."""
        if self.resource_rva == 0:
            return None
        root = self.offset(self.resource_rva)

        def entries(directory):
            named, numbered = struct.unpack_from("<HH", self.data, root + directory + 12)
            for index in range(named + numbered):
                name, target = struct.unpack_from("<II", self.data, root + directory + 16 + 8 * index)
                yield name, target

        # Three levels: type, name, language; the first of each below the type.
        level = None
        for name, target in entries(0):
            if name == type_id:
                level = target
        if level is None:
            return None
        for _ in range(2):
            if not level & 0x80000000:
                raise ValueError("resource tree ends early")
            level = next(entries(level & 0x7FFFFFFF))[1]
        data_rva, size, _, _ = struct.unpack_from("<IIII", self.data, root + level)
        start = self.offset(data_rva)
        return self.data[start:start + size]


def align4(offset):
    return (offset + 3) & ~3


def read_block(data, offset):
    """One node of a VS_VERSIONINFO tree: (key, value, children, end)."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_start = offset + 6
    key_end = key_start
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    position = align4(key_end + 2)
    if value_type == 1:  # text, its length counted in UTF-16 units
        raw = data[position:position + 2 * value_length]
        value = raw.decode("utf-16-le").split("\0", 1)[0]
        position += 2 * value_length
    else:
        value = data[position:position + value_length]
        position += value_length
    children = []
    position = align4(position)
    while position < end:
        child = read_block(data, position)
        children.append(child)
        position = align4(child[3])
    return key, value, children, end


def version_number(most, least):
    return f"{most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}"


def read_version_info(resource):
    key, fixed, children, _ = read_block(resource, 0)
    if key != "VS_VERSION_INFO":
        raise ValueError(f"version resource starts with {key!r}")
    values = {}
    if len(fixed) >= 52:
        fields = struct.unpack_from("<13I", fixed)
        if fields[0] != FIXED_FILE_INFO_SIGNATURE:
            raise ValueError("VS_FIXEDFILEINFO has a wrong signature")
        values["FileVersionNumber"] = version_number(fields[2], fields[3])
        values["ProductVersionNumber"] = version_number(fields[4], fields[5])
        values["FileType"] = FILE_TYPES.get(fields[9], str(fields[9]))
    for child_key, _, tables, _ in children:
        if child_key != "StringFileInfo":
            continue
        for _, _, strings, _ in tables:
            for name, text, _, _ in strings:
                values[name] = text
    return values


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file")
    parser.add_argument("--expect", action="append", default=[], metavar="KEY=VALUE")
    parser.add_argument("--machine", choices=sorted(MACHINES.values()))
    arguments = parser.parse_args()

    with open(arguments.file, "rb") as stream:
        image = Image(stream.read())
    resource = image.resource(RT_VERSION)
    if resource is None:
        print(f"{arguments.file}: no version resource", file=sys.stderr)
        return 1
    values = read_version_info(resource)
    for key in sorted(values):
        print(f"{key}={values[key]}")

    failures = []
    if image.time_stamp != 0:
        failures.append(f"the header carries a link time ({image.time_stamp})")
    if arguments.machine and image.machine != arguments.machine:
        failures.append(f"machine is {image.machine}, expected {arguments.machine}")
    for expectation in arguments.expect:
        key, _, wanted = expectation.partition("=")
        if values.get(key) != wanted:
            failures.append(f"{key} is {values.get(key)!r}, expected {wanted!r}")
    for failure in failures:
        print(f"{arguments.file}: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
