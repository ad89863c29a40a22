// Reading the Wave64 and CAF headers that libsndfile misreads or refuses.
#include "MisreadHeaders.h"

#include <sndfile.h>

#include <cstring>

namespace
{
// Wave64 names its chunks by GUIDs; those of RIFF's chunks begin with their
// four letters and end alike.
const unsigned char w64Suffix[12] = { 0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A };
// The outermost GUID does not end in w64Suffix, so it is compared whole rather than through
// isW64Guid.
const unsigned char w64Riff[16] = { 'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00 };

// The name must have four characters, so the space in "fmt " counts.
bool isW64Guid (const unsigned char* guid, const char* name)
{
    return std::memcmp (guid, name, 4) == 0 && std::memcmp (guid + 4, w64Suffix, sizeof (w64Suffix)) == 0;
}

constexpr int waveFormatIeeeFloat = 3, waveFormatExtensible = 0xFFFE;

// Walks the chunks until "data" and gives a layout only if an extensible float "fmt " came before
// it. Anything else yields nothing, which leaves the file to the ordinary reader.
std::optional<RawLayout> wave64FloatLayout (juce::InputStream& in, juce::int64 fileSize)
{
    unsigned char guid[16];

    if (in.read (guid, 16) != 16 || std::memcmp (guid, w64Riff, 16) != 0)
        return {};

    // The first chunk follows the 16-byte GUID, the 8-byte file size and a second 16-byte GUID.
    in.setPosition (40);
    RawLayout layout;
    auto floatBits = 0;

    while (in.read (guid, 16) == 16)
    {
        const auto chunkStart = in.getPosition() - 16;
        const auto size = in.readInt64();

        // A Wave64 size includes the chunk's own 24 bytes of GUID and size. Accepting 0 would send
        // the loop back to the same chunk for ever.
        if (size < 24)
            return {};

        if (isW64Guid (guid, "fmt "))
        {
            // Read as unsigned, because 0xFFFE in a signed short is -2 and would never equal
            // waveFormatExtensible.
            const auto tag = (unsigned short) in.readShort();
            layout.channels = in.readShort();
            layout.sampleRate = (unsigned int) in.readInt();
            in.skipNextBytes (6);
            const auto bits = in.readShort();

            // An extensible format's subformat GUID begins with the format's code.
            if (tag != waveFormatExtensible || size < 24 + 40)
                return {};

            // Passes the extension's size, the valid bits and the channel mask, to reach the
            // subformat GUID 24 bytes into the chunk's body.
            in.skipNextBytes (8);

            if ((unsigned short) in.readShort() != waveFormatIeeeFloat || (bits != 32 && bits != 64))
                return {};

            floatBits = bits;
        }
        else if (isW64Guid (guid, "data"))
        {
            if (floatBits == 0 || layout.channels < 1 || layout.sampleRate <= 0.0)
                return {};

            layout.dataOffset = chunkStart + 24;
            // A size larger than what the file holds is cut to the bytes present.
            const auto bytes = juce::jmin (size - 24, fileSize - layout.dataOffset);
            // Whole frames only: stereo 32-bit floats take 8 bytes a frame, so 8004 bytes give
            // 1000 frames.
            layout.frames = bytes / (floatBits / 8 * layout.channels);
            layout.sndfileFormat = SF_FORMAT_RAW | SF_ENDIAN_LITTLE | (floatBits == 64 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT);
            return layout;
        }

        // Chunks are padded to eight bytes.
        if (! in.setPosition (chunkStart + ((size + 7) & ~(juce::int64) 7)))
            return {};
    }

    return {};
}

// Eight bytes of 0xFF give -1, the mark of an unknown size. The cast to uint8 stops a byte of 0x80
// or more from being sign-extended over the bytes already gathered.
juce::int64 readBigEndian (juce::InputStream& in, int bytes)
{
    juce::int64 value = 0;

    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | (juce::uint8) in.readByte();

    return value;
}

std::optional<RawLayout> cafOfUnknownLengthLayout (juce::InputStream& in, juce::int64 fileSize)
{
    char magic[4];

    if (in.read (magic, 4) != 4 || std::memcmp (magic, "caff", 4) != 0)
        return {};

    // Passes the four letters just read and the 4 bytes of version and flags.
    in.setPosition (8);
    RawLayout layout;
    auto bits = 0, flags = 0;

    while (in.read (magic, 4) == 4)
    {
        const auto size = readBigEndian (in, 8);
        const auto body = in.getPosition();

        if (std::memcmp (magic, "desc", 4) == 0)
        {
            const auto rateBits = (juce::uint64) readBigEndian (in, 8);
            double rate;
            // Copies the bit pattern; a cast would convert the integer's value instead.
            std::memcpy (&rate, &rateBits, sizeof (rate));
            char formatId[4];
            in.read (formatId, 4);
            flags = (int) readBigEndian (in, 4);
            in.skipNextBytes (8);
            layout.channels = (int) readBigEndian (in, 4);
            bits = (int) readBigEndian (in, 4);
            layout.sampleRate = rate;

            if (std::memcmp (formatId, "lpcm", 4) != 0)
                return {};
        }
        else if (std::memcmp (magic, "data", 4) == 0)
        {
            // A known size is libsndfile's to read.
            if (size != -1 || layout.channels < 1 || bits == 0 || ! (layout.sampleRate > 0.0))
                return {};

            // Of the format flags, bit 0 marks floats and bit 1 little-endian samples.
            const auto isFloat = (flags & 1) != 0;
            const auto subtype = isFloat ? (bits == 64 ? SF_FORMAT_DOUBLE : bits == 32 ? SF_FORMAT_FLOAT : 0)
                                         : bits == 8 ? SF_FORMAT_PCM_S8 : bits == 16 ? SF_FORMAT_PCM_16
                                         : bits == 24 ? SF_FORMAT_PCM_24 : bits == 32 ? SF_FORMAT_PCM_32 : 0;

            // Also keeps the division below from a zero divisor, as a depth under 8 bits makes
            // bits / 8 zero.
            if (subtype == 0)
                return {};

            // The chunk opens with an edit count.
            layout.dataOffset = body + 4;
            // With no size given, the samples are taken to run to the end of the file.
            layout.frames = (fileSize - layout.dataOffset) / (bits / 8 * layout.channels);
            layout.sndfileFormat = SF_FORMAT_RAW | subtype | ((flags & 2) != 0 ? SF_ENDIAN_LITTLE : SF_ENDIAN_BIG);
            return layout;
        }

        // Only a data chunk may have an unknown size; with any other there is no telling where the
        // next chunk starts.
        if (size < 0 || ! in.setPosition (body + size))
            return {};
    }

    return {};
}
} // namespace

std::optional<RawLayout> layoutLibsndfileMisreads (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    const auto size = file.getSize();

    if (auto layout = wave64FloatLayout (in, size))
        return layout;

    // The Wave64 attempt has moved the stream, and the CAF reader expects its four letters at the
    // start.
    in.setPosition (0);
    return cafOfUnknownLengthLayout (in, size);
}
