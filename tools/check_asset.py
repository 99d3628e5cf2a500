#!/usr/bin/python3
"""Format check of a picture or a wave before a module embeds it.

    check_asset.py bitmap FILE WIDTH HEIGHT
    check_asset.py wave FILE BITS

A bitmap must be a Windows BMP (BITMAPFILEHEADER + BITMAPINFOHEADER) of
exactly WIDTH x HEIGHT pixels, 8 bits per pixel with a 256-entry palette,
uncompressed, rows stored bottom-up, and a file length that matches its
headers. A wave must be RIFF/WAVE PCM, mono, 22050 samples per second,
BITS bits per sample, with a "data" chunk and chunk lengths that add up.

Silent, exit status 0, when the file is right. Otherwise one line
"FILE: error: <what is wrong>" on stderr and exit status 1.
Standard library only.
"""
import sys

from little_endian import unpack

SAMPLE_RATE = 22050
BITMAPFILEHEADER_BYTES, BITMAPINFOHEADER_BYTES, PALETTE_BYTES = 14, 40, 256 * 4
RIFF_HEADER_BYTES, CHUNK_HEADER_BYTES, PCM_FORMAT_BYTES = 12, 8, 16


class Bad(Exception):
    pass


def check_bitmap(data, width, height):
    headers = BITMAPFILEHEADER_BYTES + BITMAPINFOHEADER_BYTES
    if len(data) < headers:
        raise Bad(f"file is {len(data)} bytes, too short for the bitmap headers ({headers} bytes)")
    if data[:2] != b"BM":
        raise Bad(f"signature is {data[:2]!r}, expected b'BM'")
    file_size, _, _, off_bits = unpack("IHHI", data, 2)
    if file_size != len(data):
        raise Bad(f"header gives a file size of {file_size} bytes, expected {len(data)} (the file's length)")
    (info_size, w, h, planes, bpp, compression, image_size,
     _, _, colours_used, _) = unpack("IiiHHIIiiII", data, BITMAPFILEHEADER_BYTES)
    if info_size < BITMAPINFOHEADER_BYTES:
        raise Bad(f"info header is {info_size} bytes, expected 40 (BITMAPINFOHEADER) or more")
    if planes != 1:
        raise Bad(f"plane count is {planes}, expected 1")
    if bpp != 8:
        raise Bad(f"bits per pixel is {bpp}, expected 8")
    if compression != 0:
        raise Bad(f"compression is {compression}, expected 0 (BI_RGB)")
    if h < 0:
        raise Bad(f"height is {h} (rows stored top-down), expected {height} (bottom-up)")
    if (w, h) != (width, height):
        raise Bad(f"size is {w}x{h}, expected {width}x{height}")
    if colours_used not in (0, 256):
        raise Bad(f"palette has {colours_used} entries, expected 256")
    palette_end = BITMAPFILEHEADER_BYTES + info_size + PALETTE_BYTES
    if off_bits < palette_end:
        raise Bad(f"pixel data starts at offset {off_bits}, expected {palette_end} or later "
                  "(after the 256-entry palette)")
    stride = (w + 3) & ~3
    pixel_bytes = stride * h
    if image_size not in (0, pixel_bytes):
        raise Bad(f"image size field is {image_size}, expected {pixel_bytes} ({h} rows of {stride} bytes)")
    if len(data) != off_bits + pixel_bytes:
        raise Bad(f"file is {len(data)} bytes, expected {off_bits + pixel_bytes} "
                  f"(pixels at offset {off_bits}, {h} rows of {stride} bytes)")


def check_wave(data, bits):
    if len(data) < RIFF_HEADER_BYTES:
        raise Bad(f"file is {len(data)} bytes, too short for a RIFF header ({RIFF_HEADER_BYTES} bytes)")
    if data[:4] != b"RIFF":
        raise Bad(f"first four bytes are {data[:4]!r}, expected b'RIFF'")
    if data[8:12] != b"WAVE":
        raise Bad(f"form type is {data[8:12]!r}, expected b'WAVE'")
    riff_size = unpack("I", data, 4)[0]
    if riff_size + 8 != len(data):
        raise Bad(f"RIFF size is {riff_size}, expected {len(data) - 8} (the file's length less 8)")

    chunks = {}
    pos = RIFF_HEADER_BYTES
    while pos < len(data):
        if pos + CHUNK_HEADER_BYTES > len(data):
            raise Bad(f"chunk header at offset {pos} needs {CHUNK_HEADER_BYTES} bytes, "
                      f"{len(data) - pos} left in the file")
        cid, size = unpack("4sI", data, pos)
        body = pos + CHUNK_HEADER_BYTES
        if body + size > len(data):
            raise Bad(f"chunk {cid.decode('latin-1')!r} at offset {pos} is {size} bytes long, "
                      f"expected at most {len(data) - body} (the rest of the file)")
        chunks.setdefault(cid, (body, size))
        pos = body + size + (size & 1)

    if b"fmt " not in chunks:
        raise Bad("no 'fmt ' chunk, expected one")
    body, size = chunks[b"fmt "]
    if size < PCM_FORMAT_BYTES:
        raise Bad(f"'fmt ' chunk is {size} bytes, expected {PCM_FORMAT_BYTES} or more")
    tag, channels, rate, avg_bytes, block_align, bps = unpack("HHIIHH", data, body)
    if tag != 1:
        raise Bad(f"format tag is {tag}, expected 1 (PCM)")
    if channels != 1:
        raise Bad(f"channel count is {channels}, expected 1 (mono)")
    if rate != SAMPLE_RATE:
        raise Bad(f"sample rate is {rate} Hz, expected {SAMPLE_RATE} Hz")
    if bps != bits:
        raise Bad(f"bits per sample is {bps}, expected {bits}")
    if block_align != bits // 8:
        raise Bad(f"block align is {block_align}, expected {bits // 8}")
    if avg_bytes != SAMPLE_RATE * block_align:
        raise Bad(f"average bytes per second is {avg_bytes}, expected {SAMPLE_RATE * block_align}")
    if b"data" not in chunks:
        raise Bad("no 'data' chunk, expected one")
    _, data_size = chunks[b"data"]
    if data_size % block_align:
        raise Bad(f"'data' chunk is {data_size} bytes, expected a whole number of {block_align}-byte samples")
    if b"fact" in chunks:
        body, size = chunks[b"fact"]
        if size < 4:
            raise Bad(f"'fact' chunk is {size} bytes, expected 4")
        count = unpack("I", data, body)[0]
        if count != data_size // block_align:
            raise Bad(f"'fact' sample count is {count}, expected {data_size // block_align} "
                      "(the samples in 'data')")


USAGE = "usage: check_asset.py bitmap FILE WIDTH HEIGHT | check_asset.py wave FILE BITS"


def main(argv):
    try:
        if len(argv) == 5 and argv[1] == "bitmap":
            kind, path, args = "bitmap", argv[2], (int(argv[3]), int(argv[4]))
        elif len(argv) == 4 and argv[1] == "wave" and argv[3] in ("8", "16"):
            kind, path, args = "wave", argv[2], (int(argv[3]),)
        else:
            raise ValueError
    except ValueError:
        print(USAGE, file=sys.stderr)
        return 2
    try:
        with open(path, "rb") as f:
            data = f.read()
        (check_bitmap if kind == "bitmap" else check_wave)(data, *args)
    except OSError as e:
        print(f"{path}: error: cannot read the file: {e.strerror}", file=sys.stderr)
        return 1
    except Bad as e:
        print(f"{path}: error: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
