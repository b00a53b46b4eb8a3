"""What Debian says about the packages the generator reads."""

import subprocess


def package_version(name):
    """The installed version of a Debian package, or a note that the data
    did not come from one."""
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", name], check=True,
                              capture_output=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "not from a package"
