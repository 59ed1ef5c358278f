"""Shared by the packaging checks: find the built .deb and unpack it."""
import glob
import json
import os
import subprocess


def built_deb(build_dir):
    debs = glob.glob(os.path.join(build_dir, "packages", "*.deb"))
    if len(debs) != 1:
        raise SystemExit(f"expected one .deb in {build_dir}/packages, found {debs}")
    return debs[0]


def unpack(deb, root):
    """Installs the package's files into a throw-away root, as dpkg would."""
    subprocess.run(["dpkg", "-x", deb, root], check=True)


def app_config(source_dir):
    with open(os.path.join(source_dir, "config", "app.json"), encoding="utf-8") as f:
        return json.load(f)
