#!/usr/bin/env python3
"""Writes a package archive from a JSON list of entries read on stdin.

usage: make-package.py OUT FORMAT   (FORMAT: tar, tgz or zip)

Each entry is an object: "name" (the path in the archive, as given: hostile
names such as "../x" or "/abs" are kept), "type" ("file", "dir", "symlink",
"hardlink", "zeros", "fifo", "chardev", "blockdev" or "socket"), and for a
file either "data" (text) or "from" (a file whose bytes to take), "mode"
(permission bits, set-id bits included, default 0o644, 0o755 for a
folder), for a link "link" (its target, as given). "zeros" is a file of
"size" zero bytes, streamed, so that a small compressed package can expand
to any size; "chardev" and "blockdev" carry "major" and "minor" (tar only;
zip holds no device numbers). A tar holds no socket, a zip no block
device or hard link.

A tar file entry with "size" and "truncate_after" states "size" bytes in
its header and holds only "truncate_after" of them, where the archive
ends: a package whose index states more than it holds.
"""
import io
import json
import stat
import sys
import tarfile
import time
import zipfile

CHUNK = 1 << 20


class Zeros(io.RawIOBase):
    """`size` zero bytes, read a chunk at a time."""

    def __init__(self, size):
        self.left = size

    def readable(self):
        return True

    def readinto(self, buffer):
        n = min(len(buffer), self.left)
        buffer[:n] = bytes(n)
        self.left -= n
        return n


def content(entry):
    if "from" in entry:
        with open(entry["from"], "rb") as f:
            return f.read()
    return entry.get("data", "").encode()


TAR_DEVICES = {"fifo": tarfile.FIFOTYPE, "chardev": tarfile.CHRTYPE, "blockdev": tarfile.BLKTYPE}


def write_truncated(tar, info, stated, truncate_after):
    """The header stating `stated` bytes, then only `truncate_after` of them."""
    info.size = stated
    tar.fileobj.write(info.tobuf(tar.format, tar.encoding, tar.errors))
    left = truncate_after
    while left:
        n = min(left, CHUNK)
        tar.fileobj.write(bytes(n))
        left -= n


def write_tar(out, mode, entries):
    with tarfile.open(out, mode, format=tarfile.PAX_FORMAT) as tar:
        for e in entries:
            info = tarfile.TarInfo(e["name"])
            info.mtime = int(time.time())
            kind = e.get("type", "file")
            if "truncate_after" in e:
                info.mode = e.get("mode", 0o644)
                write_truncated(tar, info, e["size"], e["truncate_after"])
                # Nothing follows: the archive ends inside this entry.
                tar.fileobj.close()
                tar.closed = True
                return
            if kind == "zeros":
                info.size = e["size"]
                info.mode = e.get("mode", 0o644)
                tar.addfile(info, io.BufferedReader(Zeros(e["size"]), CHUNK))
                continue
            if kind in TAR_DEVICES:
                info.type = TAR_DEVICES[kind]
                info.mode = e.get("mode", 0o644)
                info.devmajor = e.get("major", 0)
                info.devminor = e.get("minor", 0)
                tar.addfile(info)
                continue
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


ZIP_KINDS = {"fifo": stat.S_IFIFO, "chardev": stat.S_IFCHR, "socket": stat.S_IFSOCK}


def write_zip(out, entries):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for e in entries:
            kind = e.get("type", "file")
            name = e["name"]
            if kind == "dir" and not name.endswith("/"):
                name += "/"
            # ZipInfo keeps the name as given (ZipFile.write would strip a
            # leading slash).
            info = zipfile.ZipInfo(name, time.localtime()[:6])
            info.create_system = 3  # Unix: the mode is in the upper bits
            info.compress_type = zipfile.ZIP_DEFLATED
            if kind == "zeros":
                info.external_attr = (0o100000 | e.get("mode", 0o644)) << 16
                with z.open(info, "w", force_zip64=True) as f:
                    left = e["size"]
                    while left:
                        n = min(left, CHUNK)
                        f.write(bytes(n))
                        left -= n
            elif kind in ZIP_KINDS:
                info.external_attr = (ZIP_KINDS[kind] | e.get("mode", 0o644)) << 16
                z.writestr(info, b"")
            elif kind == "file":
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
