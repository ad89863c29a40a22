"""32-bit float WAV files for the DAW tests: the signal they hand a DAW, and
the DAW's export they read back."""

import array
import struct

RATE = 48000


def write_float_wav(path, channels, rate=RATE):
    """Writes 32-bit float WAV from equally long lists of samples."""
    frames = len(channels[0])
    data = array.array("f", [0.0] * (frames * len(channels)))
    for c, samples in enumerate(channels):
        data[c::len(channels)] = array.array("f", samples)
    payload = data.tobytes()
    fmt = struct.pack("<HHIIHH", 3, len(channels), rate, rate * 4 * len(channels), 4 * len(channels), 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(payload)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(payload)) + payload)


def read_float_wav(path, rate=RATE):
    """Reads a 32-bit float WAV (plain or extensible) into lists per channel."""
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise ValueError(path + " is not a WAV file")
    position, channels, data = 12, None, None
    while position + 8 <= len(raw):
        chunk, size = raw[position:position + 4], struct.unpack("<I", raw[position + 4:position + 8])[0]
        body = raw[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            tag, channels, file_rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            if tag != 3 or bits != 32 or file_rate != rate:
                raise ValueError("%s: not 32-bit float at %d Hz" % (path, rate))
        elif chunk == b"data":
            # A writer that died before closing the file leaves the size at 0;
            # the samples are all there up to the end of the file.
            if size == 0:
                body = raw[position + 8:]
                size = len(body)
            data = array.array("f")
            data.frombytes(body[:len(body) // 4 * 4])
        position += 8 + size + (size & 1)
    if channels is None or data is None:
        raise ValueError(path + " has no audio")
    return [data[c::channels] for c in range(channels)]
