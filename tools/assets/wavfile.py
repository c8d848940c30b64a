"""Minimal RIFF/WAVE writer: plain PCM and the extensible form, 16 or 24 bit.

Python's wave module cannot write WAVE_FORMAT_EXTENSIBLE, and the mono machine
responses carry that form with a front-centre channel mask, so the few bytes of
the header are written here by hand.
"""

import struct

import numpy as np

WAVE_FORMAT_PCM = 0x0001
WAVE_FORMAT_EXTENSIBLE = 0xFFFE
SPEAKER_FRONT_CENTER = 0x4
# KSDATAFORMAT_SUBTYPE_PCM: 00000001-0000-0010-8000-00aa00389b71
KSDATAFORMAT_SUBTYPE_PCM = struct.pack("<IHH", 1, 0, 0x10) + bytes([0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])


def quantise(samples, bits):
    """Floats in -1..1, shape (frames, channels) -> little-endian integer PCM bytes (TPDF-free, rounded)."""
    full = float(2 ** (bits - 1))
    ints = np.clip(np.round(samples * (full - 1.0)), -full, full - 1).astype(np.int32)
    if bits == 16:
        return ints.astype("<i2").tobytes()
    if bits == 24:
        raw = ints.astype("<i4").tobytes()
        b = np.frombuffer(raw, dtype=np.uint8).reshape(-1, 4)[:, :3]
        return b.tobytes()
    raise ValueError("unsupported bit depth %d" % bits)


def write(path, samples, rate, bits, extensible=False):
    samples = np.asarray(samples, dtype=np.float64)
    if samples.ndim == 1:
        samples = samples[:, None]
    frames, channels = samples.shape
    block_align = channels * bits // 8
    data = quantise(samples, bits)
    assert len(data) == frames * block_align

    if extensible:
        fmt = struct.pack("<HHIIHH", WAVE_FORMAT_EXTENSIBLE, channels, rate, rate * block_align, block_align, bits)
        fmt += struct.pack("<HHI", 22, bits, SPEAKER_FRONT_CENTER if channels == 1 else (1 << channels) - 1)
        fmt += KSDATAFORMAT_SUBTYPE_PCM
    else:
        fmt = struct.pack("<HHIIHH", WAVE_FORMAT_PCM, channels, rate, rate * block_align, block_align, bits)

    chunks = b"fmt " + struct.pack("<I", len(fmt)) + fmt
    chunks += b"data" + struct.pack("<I", len(data)) + data
    if len(data) % 2:
        chunks += b"\0"
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks)
