#!/usr/bin/env python3
"""Checks the release packages that tools/package leaves in a folder.

    package_test.py DIST [AGAIN]

DIST holds the packages of the version set in the top-level CMakeLists.txt;
AGAIN, when given, the packages of a second, separate build of the same
commit, which must have the same bytes.
"""

import io
import re
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent
sys.path.insert(0, str(HERE))
import version_resource  # noqa: E402

ARGUMENTS = []


def project_version():
    text = (SOURCE / "CMakeLists.txt").read_text()
    match = re.search(r"project\(Veloma VERSION ([0-9.]+)", text)
    if not match:
        raise RuntimeError("no project(Veloma VERSION ...) in CMakeLists.txt")
    return match.group(1)


VERSION = project_version()
WINDOWS_ZIP = f"veloma-{VERSION}-windows.zip"
LINUX_TAR = f"veloma-{VERSION}-linux-x86_64.tar.gz"
LINUX_FOLDER = f"veloma-{VERSION}-linux-x86_64"


def table_folder():
    return SOURCE / "data"


def set_codes():
    """The codes of the table sets, in the order of their index."""
    index = table_folder() / "sets" / "sets.tsv"
    codes = []
    for line in index.read_text(encoding="utf-8-sig").splitlines():
        if line and not line.startswith("#"):
            codes.append(line.split("\t", 1)[0])
    return codes


def set_files():
    """sets/ of a package: the index, and each set's two tables (the
    default's are those of data/)."""
    sets = table_folder() / "sets"
    files = {"sets/sets.tsv": (sets / "sets.tsv").read_bytes()}
    for code in set_codes():
        source = table_folder() if code == "default" else sets / code
        for table in ("veloma1.tbl", "veloma2.tbl"):
            files[f"sets/{code}/{table}"] = (source / table).read_bytes()
    return files


def expected_files(module, command):
    """What a package holds, beside the files of data/licenses/."""
    files = {
        module: None,
        "veloma1.tbl": (table_folder() / "veloma1.tbl").read_bytes(),
        "veloma2.tbl": (table_folder() / "veloma2.tbl").read_bytes(),
        "guide.txt": (SOURCE / "docs" / "guide.md").read_bytes(),
        "LICENSE.txt": (SOURCE / "LICENSE").read_bytes(),
        command: None,
    }
    files.update(set_files())
    licenses = SOURCE / "data" / "licenses"
    if licenses.is_dir():
        for path in sorted(licenses.rglob("*")):
            if path.is_file():
                files["licenses/" + path.relative_to(licenses).as_posix()] = path.read_bytes()
    return files


def zip_files(path):
    with zipfile.ZipFile(path) as archive:
        return {info.filename: archive.read(info) for info in archive.infolist()
                if not info.filename.endswith("/")}


def tar_members(path):
    with tarfile.open(path, "r:gz") as archive:
        return {member.name: (member, archive.extractfile(member).read())
                for member in archive.getmembers() if member.isfile()}


def pe_summary(data):
    image = version_resource.Image(data)
    values = version_resource.read_version_info(image.resource(version_resource.RT_VERSION))
    return image, values


class PackageTest(unittest.TestCase):
    dist = None

    def package(self, name):
        path = self.dist / name
        self.assertTrue(path.is_file(), f"{path} is missing")
        return path

    def assert_holds(self, files, expected):
        self.assertEqual(sorted(files), sorted(expected))
        for name, content in expected.items():
            if content is not None:
                self.assertEqual(files[name], content, f"{name} differs from its source")

    def test_windows_zip_holds_both_plugins_the_command_tables_guide_and_licences(self):
        files = zip_files(self.package(WINDOWS_ZIP))
        expected = expected_files("veloma.wdx64", "veloma.exe")
        expected["veloma.wdx"] = None
        expected["pluginst.inf"] = None
        self.assert_holds(files, expected)

    def test_windows_plugins_are_32_and_64_bit_dlls_of_this_version(self):
        files = zip_files(self.package(WINDOWS_ZIP))
        cases = [("veloma.wdx", "i386", "dll"), ("veloma.wdx64", "amd64", "dll")]
        if "veloma.exe" in files:
            cases.append(("veloma.exe", "amd64", "app"))
        for name, machine, file_type in cases:
            with self.subTest(name):
                image, values = pe_summary(files[name])
                self.assertEqual(image.machine, machine)
                self.assertEqual(image.time_stamp, 0, "a link time in the header")
                self.assertEqual(values.get("ProductVersion"), VERSION)
                self.assertEqual(values.get("FileVersionNumber"), VERSION + ".0")
                self.assertEqual(values.get("OriginalFilename"), name)
                self.assertEqual(values.get("FileType"), file_type)

    def test_pluginst_inf_names_the_32_bit_plugin_and_this_version(self):
        data = zip_files(self.package(WINDOWS_ZIP))["pluginst.inf"]
        text = data.decode("ascii")
        self.assertNotIn("\n", text.replace("\r\n", ""), "lines end in CR LF")
        lines = [line for line in text.split("\r\n") if line]
        self.assertEqual(lines[0], "[plugininstall]")
        keys = dict(line.split("=", 1) for line in lines[1:])
        self.assertEqual(sorted(keys), ["defaultdir", "description", "file", "type", "version"])
        self.assertEqual(keys["type"], "wdx")
        self.assertEqual(keys["file"], "veloma.wdx")
        self.assertEqual(keys["defaultdir"], "veloma")
        self.assertEqual(keys["version"], VERSION)
        self.assertTrue(keys["description"].strip())

    def test_linux_tar_holds_the_module_the_command_tables_guide_and_licences(self):
        members = tar_members(self.package(LINUX_TAR))
        prefix = LINUX_FOLDER + "/"
        self.assertTrue(all(name.startswith(prefix) for name in members), sorted(members))
        files = {name[len(prefix):]: data for name, (_, data) in members.items()}
        self.assert_holds(files, expected_files("veloma.wdx64", "veloma"))
        self.assertEqual(files["veloma.wdx64"][:5], b"\x7fELF\x02", "a 64-bit ELF module")
        if "veloma" in files:
            self.assertEqual(members[prefix + "veloma"][0].mode, 0o755)

    def test_the_linux_command_chooses_the_sets_it_carries(self):
        with tempfile.TemporaryDirectory() as temporary:
            with tarfile.open(self.package(LINUX_TAR), "r:gz") as archive:
                archive.extractall(temporary)
            folder = Path(temporary) / LINUX_FOLDER
            command = folder / "veloma"

            def veloma(*arguments):
                return subprocess.run([str(command), *arguments], capture_output=True,
                                      text=True, check=False)

            listed = veloma("use", "--list")
            self.assertEqual(listed.returncode, 0, listed.stderr)
            rows = listed.stdout.splitlines()[1:]
            self.assertEqual([row.split()[0] for row in rows], set_codes())

            other = next(code for code in set_codes() if code != "default")
            delivered = (folder / "veloma1.tbl").read_bytes()
            for code in (other, "default"):
                chosen = veloma("use", code)
                self.assertEqual(chosen.returncode, 0, chosen.stderr)
                self.assertEqual((folder / "veloma1.tbl").read_bytes(),
                                 (folder / "sets" / code / "veloma1.tbl").read_bytes())
            self.assertEqual((folder / "veloma1.tbl").read_bytes(), delivered)
            self.assertFalse((folder / "veloma1.tbl.bak").exists(),
                             "a delivered set's tables were backed up")

    def test_a_second_build_of_the_commit_gives_the_same_bytes(self):
        if len(ARGUMENTS) < 2:
            self.skipTest("no second build given")
        again = Path(ARGUMENTS[1])
        for name in (WINDOWS_ZIP, LINUX_TAR):
            with self.subTest(name):
                first = self.package(name).read_bytes()
                second = (again / name).read_bytes()
                self.assertTrue(first == second, f"{name} differs between the two builds")


def main():
    global ARGUMENTS
    ARGUMENTS = [argument for argument in sys.argv[1:] if not argument.startswith("-")]
    if not ARGUMENTS:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    PackageTest.dist = Path(ARGUMENTS[0])
    options = [argument for argument in sys.argv[1:] if argument.startswith("-")]
    program = unittest.main(argv=[sys.argv[0], *options], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
