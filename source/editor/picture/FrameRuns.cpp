// An animation frame as runs of pixels, made from an image and packed.
#include "editor/picture/FrameRuns.h"

#include <lz4.h>
#include <lz4hc.h>

#include <cstring>

FrameRuns FrameRuns::of (const juce::Image& decoded)
{
    if (! decoded.isValid())
        return {};

    jassert (decoded.getFormat() == juce::Image::ARGB);
    const juce::Image::BitmapData pixels (decoded, juce::Image::BitmapData::readOnly);

    FrameRuns result;
    result.width = pixels.width;
    result.height = pixels.height;
    result.bandStarts.resize ((size_t) ((result.height + rowsPerBand - 1) / rowsPerBand) + 1);
    auto& runs = result.words;

    for (int y = 0; y < pixels.height; ++y)
    {
        if (y % rowsPerBand == 0)
            result.bandStarts[(size_t) (y / rowsPerBand)] = (int) runs.size();

        const auto* line = reinterpret_cast<const juce::uint32*> (pixels.getLinePointer (y));
        const auto width = pixels.width;
        int x = 0;

        while (x < width)
        {
            auto n = 1;
            while (x + n < width && line[x + n] == line[x])
                ++n;

            if (n >= 3)
            {
                runs.push_back (runFlag | (juce::uint32) n);
                runs.push_back (line[x]);
                x += n;
                continue;
            }

            // A literal stretch up to the next run of three.
            auto end = x + 1;
            while (end < width && ! (end + 2 < width && line[end] == line[end + 1] && line[end] == line[end + 2]))
                ++end;

            runs.push_back ((juce::uint32) (end - x));
            runs.insert (runs.end(), line + x, line + end);
            x = end;
        }
    }

    result.bandStarts.back() = (int) runs.size();
    return result;
}

FrameRuns FrameRuns::clear (int width, int height)
{
    FrameRuns result;
    result.width = width;
    result.height = height;
    result.bandStarts.resize ((size_t) ((height + rowsPerBand - 1) / rowsPerBand) + 1);

    for (int y = 0; y < height; ++y)
    {
        if (y % rowsPerBand == 0)
            result.bandStarts[(size_t) (y / rowsPerBand)] = (int) result.words.size();

        result.words.insert (result.words.end(), { runFlag | (juce::uint32) width, 0u });
    }

    result.bandStarts.back() = (int) result.words.size();
    return result;
}

void FrameRuns::expandRow (const juce::uint32*& in, juce::uint32* line, int width, int left, int right) noexcept
{
    for (int x = 0; x < width;)
    {
        const auto header = *in++;
        const auto n = (int) (header & ~runFlag);
        const auto isRun = (header & runFlag) != 0;

        if (const auto from = juce::jmax (x, left), to = juce::jmin (x + n, right); line != nullptr && from < to)
        {
            if (isRun)
                std::fill (line + from, line + to, *in);
            else
                std::copy (in + (from - x), in + (to - x), line + from);
        }

        in += isRun ? 1 : n;
        x += n;
    }
}

void FrameRuns::runPairs (const juce::uint32* top, const juce::uint32* bottom, int width, std::vector<RunPair>& into)
{
    into.clear();

    // Each row's runs in turn, as the columns [x, end) they cover.
    struct Cursor
    {
        const juce::uint32* in;
        int x = 0, end = 0;
        bool isRun = false;
        juce::uint32 pixel = 0;

        void next() noexcept
        {
            const auto header = *in++;
            const auto n = (int) (header & ~runFlag);
            isRun = (header & runFlag) != 0;
            pixel = isRun ? *in : 0;
            in += isRun ? 1 : n;
            x = end;
            end = x + n;
        }
    };

    Cursor a { top }, b { bottom };
    a.next();
    b.next();

    for (;;)
    {
        const auto from = juce::jmax (a.x, b.x), to = juce::jmin (a.end, b.end);

        if (a.isRun && b.isRun && from < to)
        {
            if (! into.empty() && into.back().right == from && into.back().top == a.pixel && into.back().bottom == b.pixel)
                into.back().right = to;
            else
                into.push_back ({ from, to, a.pixel, b.pixel });
        }

        if (to >= width)
            return;

        if (a.end == to)
            a.next();
        if (b.end == to)
            b.next();
    }
}

//==============================================================================
PackedRuns PackedRuns::of (const FrameRuns& runs)
{
    PackedRuns packed;

    if (! runs.isValid())
        return packed;

    const auto bytes = (int) (runs.words.size() * sizeof (juce::uint32));
    const auto* source = reinterpret_cast<const char*> (runs.words.data());
    packed.owned.resize ((size_t) LZ4_compressBound (bytes));
    const auto capacity = (int) packed.owned.size();
    const auto size = LZ4_compress_HC (source, packed.owned.data(), bytes, capacity, LZ4HC_CLEVEL_MAX);

    if (size <= 0)
        return {};

    packed.owned.resize ((size_t) size);
    packed.owned.shrink_to_fit();
    packed.width = runs.width;
    packed.height = runs.height;
    packed.words = (int) runs.words.size();
    packed.bandStarts = runs.bandStarts;
    packed.bytes = packed.owned.data();
    packed.size = size;
    return packed;
}

// The header: width, height, words, the number of band starts, the band
// starts, then the packed bytes; each a 32-bit integer in the machine's order.
std::vector<char> PackedRuns::stored() const
{
    std::vector<juce::int32> header { width, height, words, (juce::int32) bandStarts.size() };
    header.insert (header.end(), bandStarts.begin(), bandStarts.end());

    std::vector<char> out (header.size() * sizeof (juce::int32));
    std::memcpy (out.data(), header.data(), out.size());
    out.insert (out.end(), bytes, bytes + size);
    return out;
}

PackedRuns PackedRuns::inStore (const void* data, size_t size)
{
    PackedRuns packed;
    const auto* in = static_cast<const char*> (data);
    const auto read = [&] (size_t index)
    {
        juce::int32 value = 0;
        std::memcpy (&value, in + index * sizeof (value), sizeof (value));
        return (int) value;
    };

    if (in == nullptr || size < 4 * sizeof (juce::int32))
        return packed;

    packed.width = read (0);
    packed.height = read (1);
    packed.words = read (2);
    const auto starts = read (3);
    const auto bands = (packed.height + FrameRuns::rowsPerBand - 1) / FrameRuns::rowsPerBand;

    if (packed.width <= 0 || packed.height <= 0 || packed.width > 0x4000 || packed.height > 0x4000 || packed.words <= 0
        || starts != bands + 1 || (size_t) (4 + starts) * sizeof (juce::int32) >= size)
        return {};

    for (int i = 0; i < starts; ++i)
    {
        const auto start = read ((size_t) (4 + i));

        if (start < (i == 0 ? 0 : packed.bandStarts.back()) || start > packed.words)
            return {};

        packed.bandStarts.push_back (start);
    }

    if (packed.bandStarts.back() != packed.words)
        return {};

    const auto headerBytes = (size_t) (4 + starts) * sizeof (juce::int32);
    packed.bytes = in + headerBytes;
    packed.size = (int) (size - headerBytes);
    return packed;
}

const juce::uint32* PackedRuns::unpack (int top, int bottom, std::vector<juce::uint32>& into) const
{
    // LZ4 unpacks from the start, and stops once the last band of rows
    // asked for is out.
    const auto firstBand = juce::jlimit (0, (int) bandStarts.size() - 1, top / FrameRuns::rowsPerBand);
    const auto endBand = juce::jlimit (0, (int) bandStarts.size() - 1, (bottom + FrameRuns::rowsPerBand - 1) / FrameRuns::rowsPerBand);
    const auto wanted = bandStarts[(size_t) endBand] * (int) sizeof (juce::uint32);

    into.resize (juce::jmax (into.size(), (size_t) words));
    const auto unpacked = LZ4_decompress_safe_partial (bytes, reinterpret_cast<char*> (into.data()), size, wanted,
                                                       (int) (into.size() * sizeof (juce::uint32)));
    return unpacked >= wanted ? into.data() + bandStarts[(size_t) firstBand] : nullptr;
}
