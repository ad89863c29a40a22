// Audio files that users have and the ordinary writers do not make, built
// byte by byte: what programs writing to a pipe leave (sizes of 0, of
// 0xFFFFFFFF or -1, a FLAC of no length), ffmpeg's float Wave64, rates that
// make no sense, samples that are not numbers, and damaged MP3. The render
// tool's tests and the file fuzzer's regression cases are made from them.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace awkward
{
using Bytes = std::vector<uint8_t>;

// Stereo frames, interleaved, of values every depth here holds exactly
// (multiples of 2^-15 below full scale).
inline std::vector<double> signal (int frames, int seed = 1)
{
    std::vector<double> values;
    uint32_t state = 2463534242u + (uint32_t) seed;

    for (int i = 0; i < 2 * frames; ++i)
    {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        values.push_back ((double) ((int) (state % 40000u) - 20000) / 32768.0);
    }

    return values;
}

struct Writer
{
    Bytes bytes;

    void tag (const char* t) { bytes.insert (bytes.end(), t, t + 4); }
    void raw (const void* data, size_t size) { bytes.insert (bytes.end(), (const uint8_t*) data, (const uint8_t*) data + size); }

    void le (uint64_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes.push_back ((uint8_t) (value >> (8 * i)));
    }

    void be (uint64_t value, int size)
    {
        for (int i = size; --i >= 0;)
            bytes.push_back ((uint8_t) (value >> (8 * i)));
    }

    // 16-bit integers, little- or big-endian.
    void pcm16 (const std::vector<double>& values, bool bigEndian)
    {
        for (const auto v : values)
        {
            const auto q = (uint16_t) (int16_t) std::lround (v * 32768.0);
            bigEndian ? be (q, 2) : le (q, 2);
        }
    }
};

// A 16-bit stereo WAV as a program writing to a pipe leaves it: the RIFF and
// data sizes 0xFFFFFFFF, since they are not known when the header goes out.
inline Bytes pipedWav (const std::vector<double>& values, int rate = 48000)
{
    Writer w;
    w.tag ("RIFF"), w.le (0xFFFFFFFF, 4), w.tag ("WAVE");
    w.tag ("fmt "), w.le (16, 4), w.le (1, 2), w.le (2, 2), w.le ((uint32_t) rate, 4), w.le ((uint32_t) rate * 4, 4), w.le (4, 2), w.le (16, 2);
    w.tag ("data"), w.le (0xFFFFFFFF, 4);
    w.pcm16 (values, false);
    return w.bytes;
}

// A 16-bit stereo AIFF at any rate, its sizes either true or 0, as a program
// writing to a pipe leaves them.
inline Bytes aiff (const std::vector<double>& values, double rate, bool sizesUnknown = false)
{
    const auto frames = (uint32_t) (values.size() / 2), dataBytes = frames * 4;
    Writer w;
    w.tag ("FORM"), w.be (sizesUnknown ? 0 : 4 + 26 + 16 + dataBytes, 4), w.tag ("AIFF");
    w.tag ("COMM"), w.be (18, 4), w.be (2, 2), w.be (sizesUnknown ? 0 : frames, 4), w.be (16, 2);

    // The rate as an 80-bit extended float.
    int exponent = 0;
    const auto mantissa = rate > 0.0 ? std::frexp (rate, &exponent) : 0.0;
    w.be (rate > 0.0 ? (uint64_t) (16382 + exponent) : 0, 2);
    w.be ((uint64_t) std::ldexp (mantissa, 64), 8);

    w.tag ("SSND"), w.be (sizesUnknown ? 0 : 8 + dataBytes, 4), w.be (0, 4), w.be (0, 4);
    w.pcm16 (values, true);
    return w.bytes;
}

// A 16-bit CAF as a program writing to a pipe leaves it: the data chunk's
// size -1, which the format allows for a last chunk of unknown size.
inline Bytes pipedCaf (const std::vector<double>& values, double rate = 48000.0)
{
    uint64_t rateBits;
    std::memcpy (&rateBits, &rate, 8);
    Writer w;
    w.tag ("caff"), w.be (1, 2), w.be (0, 2);
    w.tag ("desc"), w.be (32, 8), w.be (rateBits, 8), w.tag ("lpcm"), w.be (0, 4), w.be (4, 4), w.be (1, 4), w.be (2, 4), w.be (16, 4);
    w.tag ("data"), w.be (UINT64_MAX, 8), w.be (0, 4);
    w.pcm16 (values, true);
    return w.bytes;
}

// A stereo float Wave64 as ffmpeg writes it: WAVE_FORMAT_EXTENSIBLE with the
// IEEE float subformat, 32 or 64 bits.
inline Bytes floatWave64 (const std::vector<double>& values, int bits, int rate = 48000)
{
    const uint8_t suffix[12] = { 0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A };
    const uint8_t riff[16] = { 'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00 };
    const uint8_t floatGuid[16] = { 0x03, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71 };
    const auto guid = [&] (Writer& w, const char* name) { w.tag (name), w.raw (suffix, 12); };
    const auto dataBytes = (uint64_t) values.size() * (uint64_t) (bits / 8);

    Writer w;
    w.raw (riff, 16), w.le (40 + 64 + 24 + dataBytes, 8);
    guid (w, "wave");
    guid (w, "fmt "), w.le (64, 8);
    w.le (0xFFFE, 2), w.le (2, 2), w.le ((uint32_t) rate, 4), w.le ((uint32_t) rate * 2 * (uint32_t) bits / 8, 4), w.le (2 * bits / 8, 2), w.le ((uint64_t) bits, 2);
    w.le (22, 2), w.le ((uint64_t) bits, 2), w.le (3, 4), w.raw (floatGuid, 16);
    guid (w, "data"), w.le (24 + dataBytes, 8);

    for (const auto v : values)
    {
        if (bits == 64)
            w.raw (&v, 8);
        else
        {
            const auto f = (float) v;
            w.raw (&f, 4);
        }
    }

    return w.bytes;
}

// A plain 32-bit float WAV of any samples, NaN and infinities included.
inline Bytes floatWav (const std::vector<float>& values, int rate = 48000)
{
    Writer w;
    const auto dataBytes = (uint32_t) (values.size() * 4);
    w.tag ("RIFF"), w.le (36 + dataBytes, 4), w.tag ("WAVE");
    w.tag ("fmt "), w.le (16, 4), w.le (3, 2), w.le (2, 2), w.le ((uint32_t) rate, 4), w.le ((uint32_t) rate * 8, 4), w.le (8, 2), w.le (32, 2);
    w.tag ("data"), w.le (dataBytes, 4);
    w.raw (values.data(), dataBytes);
    return w.bytes;
}

// A file written by libsndfile, as bytes. The samples go in as integers
// left-aligned in 32 bits, which every depth takes exactly; libsndfile
// scales floating point by 2^15 - 1 on its way to 16 bits.
inline Bytes bySndfile (const std::string& scratch, const std::vector<double>& values, int format, int rate = 48000)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format;

    if (auto* f = sf_open (scratch.c_str(), SFM_WRITE, &info))
    {
        std::vector<int> integers;
        for (const auto v : values)
            integers.push_back ((int) std::lround (v * 2147483648.0));

        sf_writef_int (f, integers.data(), (sf_count_t) values.size() / 2);
        sf_close (f);
    }

    std::ifstream in (scratch, std::ios::binary);
    Bytes bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    std::remove (scratch.c_str());
    return bytes;
}

// A FLAC as a program writing to a pipe leaves it: STREAMINFO's count of
// samples 0, since it is not known when the header goes out.
inline Bytes flacOfUnknownLength (const std::string& scratch, const std::vector<double>& values)
{
    auto bytes = bySndfile (scratch, values, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);

    // "fLaC", the block's header, then 10 bytes of sizes; the count is the
    // low 36 bits of the next 8.
    if (bytes.size() > 26)
    {
        bytes[21] &= 0xF0;
        std::fill (bytes.begin() + 22, bytes.begin() + 26, (uint8_t) 0);
    }

    return bytes;
}

// An MP3 with its middle overwritten, over the headers of a few frames (where
// only a frame's audio is hit, no decoder can tell), or cut to two thirds.
inline Bytes damagedMp3 (const std::string& scratch, const std::vector<double>& values, bool cut)
{
    auto bytes = bySndfile (scratch, values, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);

    if (cut)
        bytes.resize (bytes.size() * 2 / 3);
    else
        for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 1500 && i < bytes.size(); ++i)
            bytes[i] = (uint8_t) (i * 97 + 13);

    return bytes;
}

// The files libsndfile alone would not read to their end or in their
// format: what writers to a pipe leave, and ffmpeg's float Wave64.
struct NamedFile
{
    const char* name;
    Bytes bytes;
};

inline std::vector<NamedFile> pipedAndFloatWave64 (const std::string& scratch, const std::vector<double>& values)
{
    return { { "piped.wav", pipedWav (values) },
             { "piped.aiff", aiff (values, 48000.0, true) },
             { "piped.caf", pipedCaf (values) },
             { "piped.flac", flacOfUnknownLength (scratch, values) },
             { "float32.w64", floatWave64 (values, 32) },
             { "float64.w64", floatWave64 (values, 64) } };
}

inline void save (const std::string& path, const Bytes& bytes)
{
    std::ofstream (path, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
}
} // namespace awkward
