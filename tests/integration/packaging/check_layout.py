#!/usr/bin/env python3
"""Checks what the Debian package installs, its control fields, and that a plain
`cmake --install` to another prefix lays out the same files."""
import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile

import gi

gi.require_version("GLib", "2.0")
from gi.repository import GLib  # noqa: E402

from package_under_test import app_config, built_deb, unpack  # noqa: E402

ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def files_under(root):
    found = set()
    for folder, dirs, files in os.walk(root):
        for name in files + [d for d in dirs if os.path.islink(os.path.join(folder, d))]:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def is_elf_executable(path):
    with open(path, "rb") as f:
        magic = f.read(4)
    return magic == b"\x7fELF" and os.access(path, os.X_OK)


def check_installation(installed, prefix, config):
    """`installed` holds the files; `prefix` is where they live at run time."""
    ident, package = config["identifier"], config["package"]["name"]
    expected = {
        f"bin/{package}",
        f"lib/{package}/{package}",
        f"lib/{package}/nrv-kasa-core",
        f"share/applications/{ident}.desktop",
    } | {f"share/icons/hicolor/{s}x{s}/apps/{ident}.png" for s in ICON_SIZES}
    actual = files_under(installed)
    check(actual == expected,
          f"installed files differ under {prefix}:\n  missing {sorted(expected - actual)}"
          f"\n  unexpected {sorted(actual - expected)}")

    launcher = os.path.join(installed, "bin", package)
    check(os.path.islink(launcher) and os.readlink(launcher) == f"../lib/{package}/{package}"
          and os.path.isfile(launcher),
          f"{launcher} should be a relative link to the host")
    for program in (package, "nrv-kasa-core"):
        path = os.path.join(installed, "lib", package, program)
        check(os.path.isfile(path) and is_elf_executable(path), f"{path} is not an executable program")

    for size in ICON_SIZES:
        icon = os.path.join(installed, f"share/icons/hicolor/{size}x{size}/apps/{ident}.png")
        if os.path.exists(icon):
            check(png_size(icon) == (size, size), f"{icon} is {png_size(icon)}, not {size}x{size}")

    entry = os.path.join(installed, f"share/applications/{ident}.desktop")
    if not os.path.exists(entry):
        return
    keys = GLib.KeyFile()
    keys.load_from_file(entry, GLib.KeyFileFlags.NONE)
    group = "Desktop Entry"
    check(keys.get_string(group, "Type") == "Application", "desktop entry: Type")
    check(keys.get_string(group, "Name") == config["productName"], "desktop entry: Name")
    check(keys.get_string(group, "Comment") == config["package"]["description"], "desktop entry: Comment")
    check(keys.get_string(group, "Icon") == ident, "desktop entry: Icon names the themed icon")
    check(keys.get_boolean(group, "StartupNotify") is False, "desktop entry: StartupNotify=false")
    categories = keys.get_string(group, "Categories")
    check(categories.endswith(";") and {"Office", "Utility"} & set(categories.split(";")),
          f"desktop entry: Categories {categories!r}")
    ok, argv = GLib.shell_parse_argv(keys.get_string(group, "Exec"))
    check(ok and argv == [f"{prefix}/bin/{package}"], f"desktop entry: Exec parses to {argv}")
    present = set(keys.get_keys(group)[0])
    for off in ("Hidden", "NoDisplay"):
        check(off not in present, f"desktop entry must not carry {off}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    config = app_config(args.source)
    deb = built_deb(args.build)

    def field(name):
        return subprocess.run(["dpkg-deb", "--field", deb, name], check=True,
                              capture_output=True, text=True).stdout.strip()

    check(field("Package") == config["package"]["name"], f"Package is {field('Package')!r}")
    check(field("Version") == config["version"], f"Version is {field('Version')!r}")
    check(field("Description").splitlines()[0] == config["package"]["description"],
          f"Description is {field('Description')!r}")
    arch = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                          text=True).stdout.strip()
    check(field("Architecture") == arch, f"Architecture is {field('Architecture')!r}")
    # Computed by dpkg-shlibdeps from what the programs link, not written by hand.
    depends = {re.split(r"[ (]", d.strip())[0] for d in field("Depends").split(",") if d.strip()}
    for needed in ("libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0"):
        check(needed in depends, f"Depends lacks {needed}: {sorted(depends)}")

    # The programs of this package record that a Debian package carries them.
    header = os.path.join(args.build, "generated", "saklavar", "app_identity.h")
    with open(header, encoding="utf-8") as f:
        check('kPackageKind = "deb"' in f.read(), "the package build does not record the kind \"deb\"")

    with tempfile.TemporaryDirectory() as root:
        unpack(deb, root)
        outside = sorted(f for f in files_under(root) if not f.startswith("usr/"))
        check(not outside, f"the package installs outside /usr: {outside}")
        check_installation(os.path.join(root, "usr"), "/usr", config)

    # A prefix with a space exercises the Exec quoting of the menu entry.
    with tempfile.TemporaryDirectory() as scratch:
        prefix = os.path.join(scratch, "opt dir", "saklavar")
        subprocess.run(["cmake", "--install", args.build, "--prefix", prefix], check=True,
                       capture_output=True)
        check_installation(prefix, prefix, config)

    if failures:
        print("\n".join(failures), file=sys.stderr)
        return 1
    print(f"{deb}: layout, control fields and menu entry as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
