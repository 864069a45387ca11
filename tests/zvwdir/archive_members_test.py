#!/usr/bin/env python3
"""zvwdir /XA: members of zip, tar.gz inside zip and Debian packages are
listed with their formats as archive#member, a member in a hash database is
matched, and hostile archives (a 42.zip-like bomb, nesting 50 deep, a sparse
10 GB member, encryption, truncation, names with "../") end at once with a
"not expanded: ..." row and never write a file.

    archive_members_test.py <zvwdir> <engine library> <corpus folder>
"""
import hashlib
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import zipfile

from zvwdir_run import expect, finish, run


def first(corpus, suffix):
    for d, _, names in sorted(os.walk(corpus)):
        for n in sorted(names):
            if n.lower().endswith(suffix):
                return os.path.join(d, n)
    return None


def records(result):
    return [json.loads(l) for l in result.stdout.split(b"\n")[:-1]]


def rows(program, folder, *args, **kw):
    result = run(program, ["/JSON", "/XA", *args, folder + "/"], timeout=60, **kw)
    return result, {r["path"][len(folder) + 1:]: r for r in records(result)}


def tar_gz(name, data):
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w:gz") as t:
        info = tarfile.TarInfo(name)
        info.size = len(data)
        t.addfile(info, io.BytesIO(data))
    return buf.getvalue()


def zip_bytes(members, method=zipfile.ZIP_DEFLATED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for name, data in members:
            z.writestr(name, data)
    return buf.getvalue()


def bomb():
    """42.zip in small: 16 copies at each of five levels over a block of
    zeros, each level a zip of the level below."""
    level = zip_bytes([("0.dll", bytes(32 << 20))])
    for name in ("doc", "chapter", "book", "lib"):
        level = zip_bytes([(f"{name}{i}.zip", level) for i in range(16)])
    return level


def main():
    program, engine, corpus = sys.argv[1:4]
    jpeg, pdf = first(corpus, ".jpg"), first(corpus, ".pdf")
    with tempfile.TemporaryDirectory() as folder:
        with open(jpeg, "rb") as f:
            jpeg_bytes = f.read()
        with open(pdf, "rb") as f:
            pdf_bytes = f.read()
        with open(os.path.join(folder, "photo.zip"), "wb") as f:
            f.write(zip_bytes([("pics/photo.jpg", jpeg_bytes)]))
        with open(os.path.join(folder, "nested.zip"), "wb") as f:
            f.write(zip_bytes([("inner/docs.tar.gz", tar_gz("docs/doc.pdf", pdf_bytes))]))
        deb = shutil.which("dpkg-deb") is not None
        if deb:
            pkg = os.path.join(folder, "pkg")
            os.makedirs(os.path.join(pkg, "DEBIAN"))
            os.makedirs(os.path.join(pkg, "usr/share/doc/x"))
            with open(os.path.join(pkg, "DEBIAN/control"), "w") as f:
                f.write("Package: x\nVersion: 1\nArchitecture: all\nMaintainer: t <t@example.org>\nDescription: t\n")
            shutil.copyfile(jpeg, os.path.join(pkg, "usr/share/doc/x/photo.jpg"))
            subprocess.run(["dpkg-deb", "--build", pkg, os.path.join(folder, "x.deb")], capture_output=True, check=True)
            shutil.rmtree(pkg)

        # An ISO 9660 image and a 7-Zip archive, when their producers are here.
        src = os.path.join(folder, "src")
        os.makedirs(os.path.join(src, "sub"))
        shutil.copyfile(jpeg, os.path.join(src, "sub", "photo.jpg"))
        shutil.copyfile(pdf, os.path.join(src, "doc.pdf"))
        iso = shutil.which("xorriso") is not None
        if iso:
            subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-o", os.path.join(folder, "disc.iso"), src],
                           capture_output=True, check=True)
        seven = shutil.which("7zz") or shutil.which("7z")
        if seven:
            subprocess.run([seven, "a", "-bso0", "-bsp0", os.path.join(folder, "pack.7z"), "./doc.pdf", "./sub/photo.jpg"],
                           cwd=src, capture_output=True, check=True)
            subprocess.run([seven, "a", "-bso0", "-bsp0", "-psecret", os.path.join(folder, "locked.7z"), "./doc.pdf"],
                           cwd=src, capture_output=True, check=True)
        shutil.rmtree(src)

        # The archives' last-access times stay as they were.
        stamp = 978307200  # 2001-01-01, older than any change time: relatime would move it
        archive_paths = [os.path.join(folder, n) for n in sorted(os.listdir(folder))]
        for p in archive_paths:
            os.utime(p, (stamp, os.stat(p).st_mtime))

        result, found = rows(program, folder)
        expect(result.returncode == 0, f"/XA ends with code 0 ({result.stderr[:300]!r})")
        expect(all(os.stat(p).st_atime == stamp for p in archive_paths), "no archive's access time moved")
        expect(found.get("photo.zip#pics/photo.jpg", {}).get("modified") is not None
               and found.get("photo.zip#pics/photo.jpg", {}).get("accessed") is None,
               "a member has the archive's modification time and no access time of its own")
        if iso:
            expect(found.get("disc.iso#sub/photo.jpg", {}).get("description", "").startswith("JPEG"),
                   "the JPEG on the ISO 9660 image is named")
        else:
            print("xorriso is missing: no ISO 9660 image was made", file=sys.stderr)
        if seven:
            expect(found.get("pack.7z#doc.pdf", {}).get("description", "").startswith("Adobe Portable Document"),
                   "the PDF in the 7-Zip archive is named")
            expect(found.get("locked.7z#doc.pdf", {}).get("error") == "not expanded: encrypted member",
                   "the encrypted 7-Zip member is listed as such")
        else:
            print("7-Zip is missing: no 7-Zip archive was made", file=sys.stderr)
        expect(found.get("photo.zip#pics/photo.jpg", {}).get("description", "").startswith("JPEG"),
               "the JPEG in the zip is named")
        expect(found.get("nested.zip#inner/docs.tar.gz#docs/doc.pdf", {}).get("description", "").startswith("Adobe Portable Document"),
               "the PDF in the tar.gz in the zip is named")
        if deb:
            expect(found.get("x.deb#data.tar.xz#./usr/share/doc/x/photo.jpg", {}).get("description", "").startswith("JPEG"),
                   "the JPEG in the Debian package is named")
        member = found.get("photo.zip#pics/photo.jpg", {})
        expect(member.get("size") == len(jpeg_bytes), "a member's size is its own")
        # Without /XA the members stay out, and the rows of the files are the same.
        plain = {os.path.relpath(r["path"], folder): r for r in records(run(program, ["/JSON", folder + "/"]))}
        expect(set(plain) == {k for k in found if "#" not in k}, "without /XA only the files are listed")

        # A member listed in a hash database is matched: an MD5 list beside
        # the engine, read by the legal hash stage (/ST0).
        with tempfile.TemporaryDirectory() as install:
            shutil.copy(program, install)
            shutil.copy(engine, install)
            head = b"HASH\r\n" + bytes(10) + struct.pack("<I", 1) + bytes(1008) + b"Known bad".ljust(64, b"\0") + bytes(60)
            with open(os.path.join(install, "bad.hash"), "wb") as f:
                f.write(head + hashlib.md5(jpeg_bytes).digest() + b"\x01\x00")
            _, matched = rows(os.path.join(install, os.path.basename(program)), folder, "/ST0")
            hit = matched.get("photo.zip#pics/photo.jpg", {})
            expect(hit.get("hash_database") == "Known bad" and hit.get("format") == 1369,
                   f"the member matches the hash database: {hit.get('format')} {hit.get('hash_database')}")

    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "42.zip"), "wb") as f:
            f.write(bomb())
        deep = b"the bottom\n"
        for i in range(50):
            deep = zip_bytes([(f"level{49 - i}.zip" if i else "bottom.txt", deep)], zipfile.ZIP_STORED)
        with open(os.path.join(folder, "deep.zip"), "wb") as f:
            f.write(deep)
        whole = zip_bytes([("a.txt", b"a" * 5000), ("b.txt", os.urandom(5000))], zipfile.ZIP_STORED)
        with open(os.path.join(folder, "cut.zip"), "wb") as f:
            f.write(whole[: len(whole) // 2])
        with open(os.path.join(folder, "escape.zip"), "wb") as f:
            f.write(zip_bytes([("../../escaped.txt", b"out\n"), ("/abs/path.txt", b"abs\n"), ("new\nline.txt", b"x\n")]))
        if shutil.which("zip"):
            with open(os.path.join(folder, "secret.txt"), "w") as f:
                f.write("secret\n")
            subprocess.run(["zip", "-q", "-P", "password", "locked.zip", "secret.txt"], cwd=folder, check=True)
            os.unlink(os.path.join(folder, "secret.txt"))
        if shutil.which("tar"):
            sparse = os.path.join(folder, "sparse.bin")
            with open(sparse, "wb") as f:
                f.truncate(10 << 30)
            subprocess.run(["tar", "--sparse", "-cf", "sparse.tar", "sparse.bin"], cwd=folder, check=True)
            os.unlink(sparse)
        before = set(os.listdir(folder))

        result, found = rows(program, folder)
        expect(result.returncode == 0, f"hostile archives: code 0 ({result.stderr[:300]!r})")
        not_expanded = {k: r["error"] for k, r in found.items() if (r["error"] or "").startswith("not expanded: ")}
        expect(any(k.startswith("42.zip") and "compression bomb" in v for k, v in not_expanded.items()),
               f"the bomb stops with its row: {sorted(not_expanded.items())[:3]}")
        # Five levels deep, the bomb's guard stops it before the blocks of zeros.
        deeper = records(run(program, ["/JSON", "/XA5", os.path.join(folder, "42.zip")], timeout=60))
        expect(len(deeper) < 100 and any("compression bomb" in (r["error"] or "") for r in deeper),
               f"/XA5 stops the bomb early ({len(deeper)} rows)")
        expect(not_expanded.get("deep.zip#level0.zip#level1.zip#level2.zip#", "").endswith("nested deeper than 3 levels"),
               "nesting 50 deep stops at the depth limit with its row")
        expect(not any(k.startswith("deep.zip#level0.zip#level1.zip#level2.zip#level3") for k in found),
               "nothing deeper is listed")
        expect(any(k.startswith("cut.zip") for k in not_expanded) or "cut.zip#a.txt" in found,
               "the truncated zip lists what it can or says it is damaged")
        expect("escape.zip#../../escaped.txt" in found and "escape.zip#/abs/path.txt" in found,
               "hostile member names are listed as they are")
        expect("escape.zip#new\nline.txt" in found, "a member name with a line end is one record")
        if shutil.which("zip"):
            expect(not_expanded.get("locked.zip#secret.txt") == "not expanded: encrypted member",
                   f"the encrypted member is listed as such: {not_expanded.get('locked.zip#secret.txt')}")
        if shutil.which("tar"):
            expect(not_expanded.get("sparse.tar#sparse.bin", "").startswith("not expanded: the member is larger than"),
                   f"the sparse 10 GB member is not expanded: {not_expanded.get('sparse.tar#sparse.bin')}")
        after = set(os.listdir(folder))
        expect(after == before, f"nothing was written: {sorted(after - before)}")
        expect(not os.path.exists(os.path.join(folder, "..", "..", "escaped.txt")), "no member escaped the folder")

        # /XA1 lists only the first level; /XA99 is out of range.
        one = {r["path"][len(folder) + 1:] for r in records(run(program, ["/JSON", "/XA1", folder + "/"]))}
        expect(all(k.rstrip("#").count("#") <= 1 for k in one), "/XA1 lists one level of members")
        refused = run(program, ["/XA99", folder + "/"])
        expect(refused.returncode == 1 and refused.stderr.startswith(b"ERROR: "), "/XA99 is refused with ERROR")
    finish()


if __name__ == "__main__":
    main()
