#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora under fuzz/corpus/NAME/ from the project's own data:
the defaulted private record (made by the built kvrend), the same record under each older
version's header, the example descriptions, the XML test fixtures and small PNG images of
each colour type.

usage: scripts/make-fuzz-corpus.py BUILD_BIN_DIR"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VERSIONS = [0x10014, 0x10015, 0x10016, 0x10017, 0x10018, 0x10019, 0x10020, 0x10022]
STORED, WORKING = 0x56585549, 0x56584544


def put(target, name, data):
    folder = os.path.join(ROOT, "fuzz", "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def stored_of(working, version):
    stream = zlib.compress(working, 6)
    assert len(stream) <= 5084
    return struct.pack("<III", 5096, STORED, version) + stream + bytes(5084 - len(stream))


def png(width, height, colour, depth, rows, interlace=0, extra=b""):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def png_seeds():
    # The first two bytes give the declared size of the surface (1 + byte % 64 each).
    plte = struct.pack(">I", 6) + b"PLTE" + b"\xff\0\0\0\0\xff"
    plte += struct.pack(">I", zlib.crc32(b"PLTE\xff\0\0\0\0\xff"))
    trns = struct.pack(">I", 1) + b"tRNS\x80" + struct.pack(">I", zlib.crc32(b"tRNS\x80"))
    gama = struct.pack(">I", 4) + b"gAMA" + struct.pack(">I", 50000)
    gama += struct.pack(">I", zlib.crc32(b"gAMA" + struct.pack(">I", 50000)))
    seeds = {
        "grey1": png(8, 2, 0, 1, [b"\xa5", b"\x5a"]),
        "grey16": png(2, 2, 0, 16, [b"\x00\x00\xff\xff", b"\x80\x00\x40\x00"]),
        "rgb": png(2, 2, 2, 8, [b"\xff\0\0\0\xff\0", b"\0\0\xff\xff\xff\xff"], extra=gama),
        "rgba": png(1, 1, 6, 8, [b"\x10\x20\x30\x40"]),
        "palette": png(2, 1, 3, 8, [b"\x00\x01"], extra=plte),
        "palette-trns": png(2, 1, 3, 8, [b"\x00\x01"], extra=plte + trns),
        # Adam7 rows of a 3x3 picture: passes 1, 4, 5, 6 (two rows) and 7.
        "interlaced": png(3, 3, 0, 8, [b"\x10", b"\x30", b"\x70\x90", b"\x20", b"\x80",
                                       b"\x40\x50\x60"], interlace=1),
    }
    for name, data in seeds.items():
        put("png_fuzz", name, b"\x03\x05" + data)


def main():
    png_seeds()
    kvrend = os.path.join(sys.argv[1], "kvrend")
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "default.bin")
        subprocess.run([kvrend, "devmode", "default", "-o", out], check=True)
        subprocess.run([kvrend, "devmode", "decompress", out, "-o", out + ".w"], check=True)
        stored = open(out, "rb").read()
        working = open(out + ".w", "rb").read()
    assert len(stored) == 5096 and len(working) == 14004

    put("holder_fuzz", "default-stored", stored)
    put("holder_fuzz", "default-working-section", working[:5096])
    for i, version in enumerate(VERSIONS):
        old = bytearray(working)
        struct.pack_into("<I", old, 8, version)
        old_stored = stored_of(bytes(old), version)
        put("holder_fuzz", "v%05x-stored-odd" % version, old_stored + b"\0")
        put("convert_fuzz", "v%05x" % version, bytes([i]) + bytes(old))
        put("devmode_request_fuzz", "v%05x-convert" % version,
            bytes([0x80 | (i << 1) | 1]) + bytes(old))
    put("devmode_request_fuzz", "default-validate", b"\x00" + stored)
    put("devmode_request_fuzz", "default-convert", b"\x01" + stored)
    put("devmode_request_fuzz", "working-section", b"\x00" + working[:5096])

    media = b"".join("Plain".encode("utf-16-le") + b"\0\0" + b"\x00" + struct.pack("<I", n)
                     for n in (1, 2))
    names = "Plain\0Bond\0\0".encode("utf-16-le")
    put("upgrade_records_fuzz", "media", bytes([2, 128, 0]) + media + names)
    trays = "Tray 1".encode("utf-16-le") + b"\0\0\x07" + struct.pack("<I", 260)
    put("upgrade_records_fuzz", "trays", bytes([1, 200, 1]) + trays + "Tray 1\0\0".encode("utf-16-le"))

    fixtures = os.path.join(ROOT, "tests", "fixtures", "xml")
    for name in sorted(os.listdir(fixtures)):
        put("xml_config_fuzz", name, open(os.path.join(fixtures, name), "rb").read())
    examples = os.path.join(ROOT, "examples")
    for name in sorted(os.listdir(examples)):
        data = open(os.path.join(examples, name), "rb").read()
        put("descriptions_fuzz", name, (b"\x00" if name.startswith("queue") else b"\x01") + data)


if __name__ == "__main__":
    main()
