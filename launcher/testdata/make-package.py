#!/usr/bin/env python3
"""Writes a package archive from a JSON list of entries read on stdin.

usage: make-package.py OUT FORMAT   (FORMAT: tar, tgz or zip)

Each entry is an object: "name" (the path in the archive, as given: hostile
names such as "../x" or "/abs" are kept), "type" ("file", "dir", "symlink"
or "hardlink"), and for a file either "data" (text) or "from" (a file whose
bytes to take), "mode" (permission bits, default 0o644, 0o755 for a
folder), for a link "link" (its target, as given).
"""
import io
import json
import sys
import tarfile
import time
import zipfile


def content(entry):
    if "from" in entry:
        with open(entry["from"], "rb") as f:
            return f.read()
    return entry.get("data", "").encode()


def write_tar(out, mode, entries):
    with tarfile.open(out, mode, format=tarfile.PAX_FORMAT) as tar:
        for e in entries:
            info = tarfile.TarInfo(e["name"])
            info.mtime = int(time.time())
            kind = e.get("type", "file")
            if kind == "file":
                data = content(e)
                info.size = len(data)
                info.mode = e.get("mode", 0o644)
                tar.addfile(info, io.BytesIO(data))
                continue
            if kind == "dir":
                info.type = tarfile.DIRTYPE
                info.mode = e.get("mode", 0o755)
            elif kind == "symlink":
                info.type = tarfile.SYMTYPE
                info.linkname = e["link"]
            elif kind == "hardlink":
                info.type = tarfile.LNKTYPE
                info.linkname = e["link"]
            tar.addfile(info)


def write_zip(out, entries):
    with zipfile.ZipFile(out, "w") as z:
        for e in entries:
            kind = e.get("type", "file")
            name = e["name"]
            if kind == "dir" and not name.endswith("/"):
                name += "/"
            # ZipInfo keeps the name as given (ZipFile.write would strip a
            # leading slash).
            info = zipfile.ZipInfo(name, time.localtime()[:6])
            info.create_system = 3  # Unix: the mode is in the upper bits
            if kind == "file":
                info.external_attr = (0o100000 | e.get("mode", 0o644)) << 16
                z.writestr(info, content(e))
            elif kind == "dir":
                info.external_attr = (0o040000 | e.get("mode", 0o755)) << 16
                z.writestr(info, b"")
            elif kind == "symlink":
                info.external_attr = (0o120000 | 0o777) << 16
                z.writestr(info, e["link"].encode())
            else:
                sys.exit("zip holds no hard links")


def main():
    out, fmt = sys.argv[1], sys.argv[2]
    entries = json.load(sys.stdin)
    if fmt == "tar":
        write_tar(out, "w", entries)
    elif fmt == "tgz":
        write_tar(out, "w:gz", entries)
    elif fmt == "zip":
        write_zip(out, entries)
    else:
        sys.exit("unknown format " + fmt)


if __name__ == "__main__":
    main()
