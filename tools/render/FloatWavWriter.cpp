// Writing a plain IEEE float WAV: RIFF, an 18-byte format chunk, a fact chunk
// with the frame count, and the samples, little-endian.
#include "FloatWavWriter.h"

#include <cstring>
#include <unistd.h>
#include <vector>

namespace
{
// The RIFF header, the format and fact chunks and the data chunk's head: 58 bytes.
constexpr int headerBytes = 12 + (8 + 18) + (8 + 4) + 8;

// `at` is a reference and moves past what was written, so calls in sequence lay out the header.
// Shifting gives little-endian bytes on any host.
void put16 (juce::uint8*& at, int value)
{
    *at++ = (juce::uint8) value;
    *at++ = (juce::uint8) (value >> 8);
}

void put32 (juce::uint8*& at, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        *at++ = (juce::uint8) (value >> (8 * i));
}

// Copies four characters without a terminator, so a shorter name needs its padding, as in "fmt ".
void putTag (juce::uint8*& at, const char* tag)
{
    std::memcpy (at, tag, 4);
    at += 4;
}
} // namespace

// Leaves room for the header, whose sizes are known only in finish(). The descriptor is not closed
// by this class.
FloatWavWriter::FloatWavWriter (int fdIn, double sampleRate, int bitsIn) : fd (fdIn), rate (sampleRate), bits (bitsIn)
{
    ::lseek (fd, headerBytes, SEEK_SET);
}

// write() may take fewer bytes than asked, so the loop goes on from where it stopped.
bool FloatWavWriter::writeAll (const void* data, size_t bytes)
{
    const auto* from = static_cast<const char*> (data);

    while (bytes > 0)
    {
        const auto written = ::write (fd, from, bytes);

        if (written <= 0)
            return false;

        from += written;
        bytes -= (size_t) written;
    }

    return true;
}

template <typename Sample>
bool FloatWavWriter::writeSamples (const Sample* interleaved, int n)
{
    jassert (bits == 8 * (int) sizeof (Sample));
    // finish() derives the header's sizes from this count.
    frames += n;

   #if JUCE_LITTLE_ENDIAN
    return writeAll (interleaved, sizeof (Sample) * 2 * (size_t) n);
   #else
    // The caller's samples are const, so they are swapped in a copy.
    std::vector<Sample> swapped (interleaved, interleaved + 2 * n);
    for (auto& sample : swapped)
        sample = juce::ByteOrder::swap (sample);
    return writeAll (swapped.data(), sizeof (Sample) * swapped.size());
   #endif
}

bool FloatWavWriter::write (const float* interleaved, int n) { return writeSamples (interleaved, n); }
bool FloatWavWriter::write (const double* interleaved, int n) { return writeSamples (interleaved, n); }

bool FloatWavWriter::finish()
{
    const auto blockAlign = 2 * bits / 8;
    // 1000 frames of 32 bits take 8000 bytes. The header's fields have 32 bits, hence the 4 GB
    // limit.
    const auto dataBytes = (juce::uint32) (frames * blockAlign);
    juce::uint8 header[headerBytes];
    auto* at = header;

    putTag (at, "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 bytes: 8050 for those 1000 frames.
    put32 (at, (juce::uint32) (headerBytes - 8) + dataBytes);
    putTag (at, "WAVE");
    putTag (at, "fmt ");
    put32 (at, 18);
    put16 (at, 3); // WAVE_FORMAT_IEEE_FLOAT
    put16 (at, 2);
    put32 (at, (juce::uint32) rate);
    put32 (at, (juce::uint32) (rate * blockAlign));
    put16 (at, blockAlign);
    put16 (at, bits);
    put16 (at, 0); // no extension
    putTag (at, "fact");
    put32 (at, 4);
    put32 (at, (juce::uint32) frames);
    putTag (at, "data");
    put32 (at, dataBytes);

    // The position ends up just behind the header, so samples written after this would overwrite
    // the first ones.
    return ::lseek (fd, 0, SEEK_SET) == 0 && writeAll (header, sizeof (header));
}
