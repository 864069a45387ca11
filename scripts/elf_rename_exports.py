#!/usr/bin/env python3
"""Gives exported symbols of a linked shared library names that contain '@'.

GNU ld, gold and lld read '@' in a symbol name as a symbol version, so such
names cannot be produced at link time. The library is therefore linked with
placeholder names of the same length, in which every '@' is written as '$'
(e.g. "_StopFileVB$0" for "_StopFileVB@0"), and this tool rewrites them in
place afterwards:

  * the placeholder bytes are patched in .dynstr (and in .strtab, when the
    library still has a static symbol table);
  * the classic SysV hash table (DT_HASH) is rebuilt for the new names, in
    place; .dynsym keeps its order, so relocations and .gnu.version stay valid.

The library must be linked with -Wl,--hash-style=sysv: a GNU hash table
(DT_GNU_HASH) requires .dynsym to be sorted by hash, which an in-place rename
cannot keep, so its presence is an error.

Every inconsistency is fatal: a missing or duplicated placeholder, a string
table entry that shares bytes with a placeholder (linkers merge string tails),
a hash table that does not match its symbols, or a result that does not read
back as expected. With --remove-on-error the library is deleted on failure so
that no half-finished file is taken as up to date by the next build.

Usage: elf_rename_exports.py [--remove-on-error] LIBRARY NAME...
  NAME is the final symbol name, e.g. "_StopFileVB@0".
"""

import os
import struct
import sys
import tempfile

PLACEHOLDER_CHAR = "$"
FINAL_CHAR = "@"

# ELF constants (64-bit little-endian only: the engine ships for x86-64).
ELFCLASS64 = 2
ELFDATA2LSB = 1
ET_DYN = 3
SHT_SYMTAB = 2
SHT_STRTAB = 3
SHT_HASH = 5
SHT_DYNAMIC = 6
SHT_DYNSYM = 11
SHT_GNU_HASH = 0x6FFFFFF6
SHT_GNU_VERDEF = 0x6FFFFFFD
SHT_GNU_VERNEED = 0x6FFFFFFE
SHN_UNDEF = 0
STB_GLOBAL = 1
STT_FUNC = 2
STV_DEFAULT = 0

DT_NULL = 0
DT_NEEDED = 1
DT_HASH = 4
DT_STRTAB = 5
DT_SYMTAB = 6
DT_STRSZ = 10
DT_SONAME = 14
DT_RPATH = 15
DT_RUNPATH = 29
DT_GNU_HASH = 0x6FFFFEF5
DT_CONFIG = 0x6FFFFEFA
DT_DEPAUDIT = 0x6FFFFEFB
DT_AUDIT = 0x6FFFFEFC
DT_AUXILIARY = 0x7FFFFFFD
DT_FILTER = 0x7FFFFFFF
DT_STRING_TAGS = {DT_NEEDED, DT_SONAME, DT_RPATH, DT_RUNPATH, DT_CONFIG,
                  DT_DEPAUDIT, DT_AUDIT, DT_AUXILIARY, DT_FILTER}

SYM_SIZE = 24
DYN_SIZE = 16


class RenameError(Exception):
    pass


def elf_hash(name: bytes) -> int:
    """The SysV ELF hash (as glibc's _dl_elf_hash)."""
    h = 0
    for c in name:
        h = ((h << 4) + c) & 0xFFFFFFFF
        g = h & 0xF0000000
        if g:
            h ^= g >> 24
        h &= ~g & 0xFFFFFFFF
    return h


class Section:
    def __init__(self, index, name_off, sh_type, flags, addr, offset, size, link, info, entsize):
        self.index = index
        self.name_off = name_off
        self.type = sh_type
        self.flags = flags
        self.addr = addr
        self.offset = offset
        self.size = size
        self.link = link
        self.info = info
        self.entsize = entsize
        self.name = ""


class Elf:
    def __init__(self, data: bytearray):
        self.data = data
        if len(data) < 64 or data[:4] != b"\x7fELF":
            raise RenameError("not an ELF file")
        if data[4] != ELFCLASS64 or data[5] != ELFDATA2LSB:
            raise RenameError("only 64-bit little-endian ELF files are supported")
        (e_type,) = struct.unpack_from("<H", data, 16)
        if e_type != ET_DYN:
            raise RenameError("not a shared library (e_type %d)" % e_type)
        e_shoff, = struct.unpack_from("<Q", data, 0x28)
        e_shentsize, e_shnum, e_shstrndx = struct.unpack_from("<HHH", data, 0x3A)
        if e_shoff == 0 or e_shnum == 0 or e_shentsize != 64:
            raise RenameError("no usable section header table")
        self.sections = []
        for i in range(e_shnum):
            fields = struct.unpack_from("<IIQQQQIIQQ", data, e_shoff + i * 64)
            name_off, sh_type, flags, addr, offset, size, link, info, _align, entsize = fields
            if sh_type != 8 and offset + size > len(data):  # 8: SHT_NOBITS
                raise RenameError("section %d lies outside the file" % i)
            self.sections.append(Section(i, name_off, sh_type, flags, addr, offset, size,
                                         link, info, entsize))
        shstr = self.sections[e_shstrndx]
        for s in self.sections:
            s.name = self.cstr(shstr, s.name_off).decode("ascii", "replace")

    def by_type(self, sh_type):
        return [s for s in self.sections if s.type == sh_type]

    def one(self, sh_type, what, required=True):
        found = self.by_type(sh_type)
        if len(found) > 1:
            raise RenameError("more than one %s section" % what)
        if not found:
            if required:
                raise RenameError("no %s section" % what)
            return None
        return found[0]

    def cstr(self, strtab: Section, off: int) -> bytes:
        if off >= strtab.size:
            raise RenameError("string offset %d outside %s" % (off, strtab.name))
        start = strtab.offset + off
        end = self.data.find(b"\0", start, strtab.offset + strtab.size)
        if end < 0:
            raise RenameError("unterminated string in %s" % strtab.name)
        return bytes(self.data[start:end])

    def symbols(self, symtab: Section):
        if symtab.entsize != SYM_SIZE or symtab.size % SYM_SIZE:
            raise RenameError("unexpected entry size of %s" % symtab.name)
        out = []
        for i in range(symtab.size // SYM_SIZE):
            st_name, st_info, st_other, st_shndx, _value, _size = struct.unpack_from(
                "<IBBHQQ", self.data, symtab.offset + i * SYM_SIZE)
            out.append((st_name, st_info, st_other, st_shndx))
        return out

    def dynamic(self):
        dyn = self.one(SHT_DYNAMIC, ".dynamic")
        entries = []
        for i in range(dyn.size // DYN_SIZE):
            tag, val = struct.unpack_from("<qQ", self.data, dyn.offset + i * DYN_SIZE)
            if tag == DT_NULL:
                break
            entries.append((tag, val))
        return entries

    def version_string_refs(self):
        """Offsets into .dynstr used by the version definition and need tables."""
        refs = []
        for sec in self.by_type(SHT_GNU_VERDEF):
            off = sec.offset
            for _ in range(sec.info):
                _ver, _flags, _ndx, cnt, _hash, aux, nxt = struct.unpack_from("<HHHHIII", self.data, off)
                a = off + aux
                for _ in range(cnt):
                    name, anext = struct.unpack_from("<II", self.data, a)
                    refs.append(name)
                    a += anext
                if nxt == 0:
                    break
                off += nxt
        for sec in self.by_type(SHT_GNU_VERNEED):
            off = sec.offset
            for _ in range(sec.info):
                _ver, cnt, file_off, aux, nxt = struct.unpack_from("<HHIII", self.data, off)
                refs.append(file_off)
                a = off + aux
                for _ in range(cnt):
                    _hash, _flags, _other, name, anext = struct.unpack_from("<IHHII", self.data, a)
                    refs.append(name)
                    a += anext
                if nxt == 0:
                    break
                off += nxt
        return refs


def rename_in_table(elf, symtab, strtab, renames, extra_refs, check_export):
    """Patches the placeholders of one symbol table's string table.

    Returns {symbol index: final name}. Fails when a placeholder is missing or
    occurs more than once, or when any other string shares a patched byte."""
    syms = elf.symbols(symtab)
    names = [elf.cstr(strtab, s[0]) for s in syms]
    patched = {}
    patch_offsets = {}  # absolute strtab offset of a changed byte -> owning symbol index
    for placeholder, final in renames:
        hits = [i for i, n in enumerate(names) if n == placeholder]
        if not hits:
            raise RenameError("placeholder %s not found in %s" % (placeholder.decode(), symtab.name))
        if len(hits) > 1:
            raise RenameError("placeholder %s occurs %d times in %s"
                              % (placeholder.decode(), len(hits), symtab.name))
        if final in names:
            raise RenameError("%s already names a symbol in %s" % (final.decode(), symtab.name))
        idx = hits[0]
        st_name, st_info, st_other, st_shndx = syms[idx]
        if check_export:
            if st_shndx == SHN_UNDEF:
                raise RenameError("%s is not defined in the library" % placeholder.decode())
            if st_info >> 4 != STB_GLOBAL or st_info & 0xF != STT_FUNC or st_other & 3 != STV_DEFAULT:
                raise RenameError("%s is not a global function of default visibility"
                                  % placeholder.decode())
        for k in range(len(placeholder)):
            if placeholder[k] != final[k]:
                patch_offsets[st_name + k] = idx
        patched[idx] = (st_name, final)

    # Linkers share string tails ("bar" may live inside "foobar"): no other
    # reference may cover a byte that is about to change.
    refs = [(s[0], i) for i, s in enumerate(syms) if i not in patched]
    refs += [(off, None) for off in extra_refs]
    refs += [(st_name, i) for i, (st_name, _f) in patched.items()]
    for off, owner in refs:
        length = len(elf.cstr(strtab, off))
        for pos in range(off, off + length):
            other = patch_offsets.get(pos)
            if other is not None and other != owner:
                what = ("symbol %d (%s)" % (owner, names[owner].decode("ascii", "replace"))
                        if owner is not None else "a dynamic or version entry")
                raise RenameError("%s shares bytes with placeholder %s in %s"
                                  % (what, names[other].decode(), strtab.name))

    for idx, (st_name, final) in patched.items():
        start = strtab.offset + st_name
        elf.data[start:start + len(final)] = final
    return {idx: final for idx, (_st, final) in patched.items()}


def read_hash(elf, hsec):
    nbucket, nchain = struct.unpack_from("<II", elf.data, hsec.offset)
    if hsec.size != (2 + nbucket + nchain) * 4:
        raise RenameError(".hash size does not match its bucket and chain counts")
    buckets = list(struct.unpack_from("<%dI" % nbucket, elf.data, hsec.offset + 8))
    chains = list(struct.unpack_from("<%dI" % nchain, elf.data, hsec.offset + 8 + 4 * nbucket))
    return nbucket, nchain, buckets, chains


def check_hash(names, buckets, chains, label):
    """Every named symbol must sit, exactly once, in the chain of its bucket,
    and a lookup by name must find it first (no duplicate before it)."""
    nbucket = len(buckets)
    seen = set()
    for b in range(nbucket):
        i = buckets[b]
        steps = 0
        while i != 0:
            if i >= len(names):
                raise RenameError("%s hash table: index %d out of range" % (label, i))
            if i in seen:
                raise RenameError("%s hash table: symbol %d linked twice" % (label, i))
            if elf_hash(names[i]) % nbucket != b:
                raise RenameError("%s hash table: symbol %s in wrong bucket"
                                  % (label, names[i].decode("ascii", "replace")))
            seen.add(i)
            i = chains[i]
            steps += 1
            if steps > len(names):
                raise RenameError("%s hash table: chain loop" % label)
    missing = [i for i in range(1, len(names)) if i not in seen]
    if missing:
        raise RenameError("%s hash table: %d symbols unreachable (first: %s)"
                          % (label, len(missing), names[missing[0]].decode("ascii", "replace")))
    for i in range(1, len(names)):
        j = buckets[elf_hash(names[i]) % nbucket]
        while j != 0 and names[j] != names[i]:
            j = chains[j]
        if j != i:
            raise RenameError("%s hash table: lookup of %s finds symbol %d instead of %d"
                              % (label, names[i].decode("ascii", "replace"), j, i))


def build_hash(names, nbucket):
    buckets = [0] * nbucket
    chains = [0] * len(names)
    for i in range(1, len(names)):
        b = elf_hash(names[i]) % nbucket
        chains[i] = buckets[b]
        buckets[b] = i
    return buckets, chains


def bucket_sets(names, buckets, chains):
    out = []
    for b in buckets:
        members = set()
        while b != 0:
            members.add(b)
            b = chains[b]
        out.append(members)
    return out


def rename(path, final_names):
    renames = []
    for final in final_names:
        fb = final.encode("ascii")
        if FINAL_CHAR.encode() not in fb or PLACEHOLDER_CHAR.encode() in fb:
            raise RenameError("%s: a name must contain '%s' and no '%s'"
                              % (final, FINAL_CHAR, PLACEHOLDER_CHAR))
        pb = fb.replace(FINAL_CHAR.encode(), PLACEHOLDER_CHAR.encode())
        if len(pb) != len(fb):
            raise RenameError("%s: placeholder and name differ in length" % final)
        renames.append((pb, fb))
    if len({f for _p, f in renames}) != len(renames):
        raise RenameError("a name is given twice")

    with open(path, "rb") as f:
        data = bytearray(f.read())
    elf = Elf(data)

    dynsym = elf.one(SHT_DYNSYM, ".dynsym")
    dynstr = elf.sections[dynsym.link]
    if dynstr.type != SHT_STRTAB:
        raise RenameError(".dynsym is not linked to a string table")
    if elf.by_type(SHT_GNU_HASH):
        raise RenameError("the library has a GNU hash table; link it with -Wl,--hash-style=sysv")
    hsec = elf.one(SHT_HASH, ".hash (link with -Wl,--hash-style=sysv)")
    if hsec.link != dynsym.index:
        raise RenameError(".hash does not belong to .dynsym")

    dyn = elf.dynamic()
    tags = {}
    for tag, val in dyn:
        tags.setdefault(tag, val)
    if DT_GNU_HASH in tags:
        raise RenameError("DT_GNU_HASH present; link with -Wl,--hash-style=sysv")
    for tag, sec in ((DT_HASH, hsec), (DT_STRTAB, dynstr), (DT_SYMTAB, dynsym)):
        if tags.get(tag) != sec.addr:
            raise RenameError("dynamic tag %d does not point at %s" % (tag, sec.name))
    if tags.get(DT_STRSZ) != dynstr.size:
        raise RenameError("DT_STRSZ does not match .dynstr")

    nsyms = dynsym.size // SYM_SIZE
    nbucket, nchain, buckets, chains = read_hash(elf, hsec)
    if nchain != nsyms:
        raise RenameError(".hash has %d chains for %d dynamic symbols" % (nchain, nsyms))
    old_names = [elf.cstr(dynstr, s[0]) for s in elf.symbols(dynsym)]
    check_hash(old_names, buckets, chains, "linked")
    # Our rebuild must reproduce the linker's bucket contents for the old names.
    mb, mc = build_hash(old_names, nbucket)
    if bucket_sets(old_names, mb, mc) != bucket_sets(old_names, buckets, chains):
        raise RenameError("rebuilt hash table differs from the linker's for unchanged names")

    extra = [val for tag, val in dyn if tag in DT_STRING_TAGS] + elf.version_string_refs()
    rename_in_table(elf, dynsym, dynstr, renames, extra, check_export=True)

    symtab = elf.one(SHT_SYMTAB, ".symtab", required=False)
    if symtab is not None:
        strtab = elf.sections[symtab.link]
        if strtab.index == dynstr.index:
            raise RenameError(".symtab shares .dynstr")
        rename_in_table(elf, symtab, strtab, renames, [], check_export=False)

    new_names = [elf.cstr(dynstr, s[0]) for s in elf.symbols(dynsym)]
    buckets, chains = build_hash(new_names, nbucket)
    struct.pack_into("<%dI" % nbucket, data, hsec.offset + 8, *buckets)
    struct.pack_into("<%dI" % nchain, data, hsec.offset + 8 + 4 * nbucket, *chains)

    # Read the result back as the loader will.
    check = Elf(data)
    names = [check.cstr(dynstr, s[0]) for s in check.symbols(dynsym)]
    _nb, _nc, b2, c2 = read_hash(check, hsec)
    check_hash(names, b2, c2, "rebuilt")
    for placeholder, final in renames:
        if final not in names or placeholder in names:
            raise RenameError("%s did not come out of the rename" % final.decode())
    stray = [n for n in names if PLACEHOLDER_CHAR.encode() in n]
    if stray:
        raise RenameError("placeholder-like dynamic symbol left without a name: %s"
                          % stray[0].decode("ascii", "replace"))

    directory = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(prefix=".rename-", dir=directory)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.chmod(tmp, os.stat(path).st_mode & 0o7777)
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.unlink(tmp)
        raise


def main(argv):
    args = argv[1:]
    remove_on_error = False
    if args and args[0] == "--remove-on-error":
        remove_on_error = True
        args = args[1:]
    if len(args) < 2:
        sys.stderr.write(__doc__)
        return 2
    path, names = args[0], args[1:]
    try:
        rename(path, names)
    except (RenameError, OSError, struct.error, UnicodeError) as e:
        sys.stderr.write("elf_rename_exports: error: %s: %s\n" % (path, e))
        if remove_on_error and os.path.exists(path):
            os.unlink(path)
            sys.stderr.write("elf_rename_exports: removed %s\n" % path)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
