"""libAAXLibrary_libcpp.a: a small static library of the AAX layer's identity data.

The archive holds one x86-64 ELF object that defines the AAX layer's tag string and
version word, and the GNU symbol index that linkers read. Both are written here
byte by byte (no compiler, no ar run), so the archive is the same on every machine,
in the deterministic form that `ar D` produces: zero times and owners, mode 644.
"""

import struct

TAG = b"Quellmark VorlundV2 AAX layer\0"
VERSION = 0x00030300  # 3.3.0
OBJECT_NAME = "aax_layer_tag.o"


def _elf_object():
    rodata = TAG + b"\0" * (-len(TAG) % 4) + struct.pack("<I", VERSION)
    version_offset = len(rodata) - 4

    shstrtab = b"\0.rodata\0.symtab\0.strtab\0.shstrtab\0.note.GNU-stack\0"
    strtab = b"\0aax_layer_tag.c\0vorlund_aax_layer_tag\0vorlund_aax_layer_version\0"

    def sym(name, info, shndx, value=0, size=0):
        return struct.pack("<IBBHQQ", strtab.index(name + b"\0") if name else 0, info, 0, shndx, value, size)

    STT_OBJECT, STT_SECTION, STT_FILE = 1, 3, 4
    STB_LOCAL, STB_GLOBAL = 0, 1
    SHN_ABS = 0xFFF1
    symtab = (sym(b"", 0, 0)
              + sym(b"aax_layer_tag.c", (STB_LOCAL << 4) | STT_FILE, SHN_ABS)
              + sym(b"", (STB_LOCAL << 4) | STT_SECTION, 1)
              + sym(b"vorlund_aax_layer_tag", (STB_GLOBAL << 4) | STT_OBJECT, 1, 0, len(TAG))
              + sym(b"vorlund_aax_layer_version", (STB_GLOBAL << 4) | STT_OBJECT, 1, version_offset, 4))
    first_global = 3

    # Layout: ELF header, then the section contents, then the section header table.
    body = b""
    offsets = {}
    for key, blob, align in (("rodata", rodata, 8), ("symtab", symtab, 8), ("strtab", strtab, 1),
                             ("shstrtab", shstrtab, 1)):
        pad = -(64 + len(body)) % align
        body += b"\0" * pad
        offsets[key] = 64 + len(body)
        body += blob
    body += b"\0" * (-(64 + len(body)) % 8)
    shoff = 64 + len(body)

    SHT_PROGBITS, SHT_SYMTAB, SHT_STRTAB = 1, 2, 3
    SHF_ALLOC = 2

    def shdr(name, kind, flags, offset, size, link=0, info=0, align=1, entsize=0):
        return struct.pack("<IIQQQQIIQQ", shstrtab.index(name + b"\0") if name else 0, kind, flags, 0,
                           offset, size, link, info, align, entsize)

    sections = (shdr(b"", 0, 0, 0, 0)
                + shdr(b".rodata", SHT_PROGBITS, SHF_ALLOC, offsets["rodata"], len(rodata), align=8)
                + shdr(b".symtab", SHT_SYMTAB, 0, offsets["symtab"], len(symtab), link=3, info=first_global,
                       align=8, entsize=24)
                + shdr(b".strtab", SHT_STRTAB, 0, offsets["strtab"], len(strtab))
                + shdr(b".shstrtab", SHT_STRTAB, 0, offsets["shstrtab"], len(shstrtab))
                + shdr(b".note.GNU-stack", SHT_PROGBITS, 0, shoff, 0))

    ident = b"\x7fELF" + bytes([2, 1, 1, 0]) + b"\0" * 8  # 64-bit, little-endian, SysV
    header = ident + struct.pack("<HHIQQQIHHHHHH", 1, 62, 1, 0, 0, shoff, 0, 64, 0, 0, 64, 6, 4)
    return header + body + sections, [b"vorlund_aax_layer_tag", b"vorlund_aax_layer_version"]


def _member(name, data):
    header = "%-16s%-12s%-6s%-6s%-8s%-10s`\n" % (name, "0", "0", "0", "644", len(data))
    assert len(header) == 60
    return header.encode("ascii") + data + (b"\n" if len(data) % 2 else b"")


def build():
    obj, symbols = _elf_object()
    names = b"".join(s + b"\0" for s in symbols)
    index_size = 4 + 4 * len(symbols) + len(names)
    object_offset = 8 + 60 + index_size + (index_size % 2)
    index = struct.pack(">I", len(symbols)) + struct.pack(">I", object_offset) * len(symbols) + names
    return b"!<arch>\n" + _member("/", index) + _member(OBJECT_NAME + "/", obj)
