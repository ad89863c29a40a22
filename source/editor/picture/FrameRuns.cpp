// Reading an animation frame's packed runs: unpacking, expanding and pairing rows.
#include "editor/picture/FrameRuns.h"

#include <lz4.h>

#include <cstring>

// Reads rows kept as header words and pixels, either back into plain pixels or as the column
// ranges where two rows are both one flat pixel. PackedRuns::inStore checks a stored header and
// points at the compressed bytes behind it; unpack then decompresses up to the last band wanted
// and returns the first word of the band holding the top row. Rows within a band have no index, so
// a caller walks there with expandRow, passing a null line for rows it only skips. The row readers
// check no bounds, so `width` must be the one the runs were packed with.
void FrameRuns::expandRow (const juce::uint32*& in, juce::uint32* line, int width, int left, int right) noexcept
{
    // A row has no end marker: it is over once its counts add up to `width`.
    for (int x = 0; x < width;)
    {
        const auto header = *in++;
        const auto n = (int) (header & ~runFlag);
        const auto isRun = (header & runFlag) != 0;

        // `line` is indexed from column 0, not from `left`. Ten literals at x = 20 with columns
        // [25, 28) copy words 5 to 7 to line + 25.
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

        // The new range begins where the last one ended, so a cursor's ranges leave no gaps. A
        // literal stretch gets pixel 0, which is not read because isRun is tested first.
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
            // Neighbouring ranges with the same two pixels are joined, as when a row's flat part
            // is split over two headers.
            if (! into.empty() && into.back().right == from && into.back().top == a.pixel && into.back().bottom == b.pixel)
                into.back().right = to;
            else
                into.push_back ({ from, to, a.pixel, b.pixel });
        }

        // This must come before next(), which would otherwise read a header past the row's last
        // word.
        if (to >= width)
            return;

        // `to` is the nearer end, so at least one cursor moves on, and both do where their ranges
        // end together.
        if (a.end == to)
            a.next();
        if (b.end == to)
            b.next();
    }
}

//==============================================================================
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

    // The last start is the end of the last band, so band b is the words from bandStarts[b] up to
    // bandStarts[b + 1].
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
    // Rounded up: rows [10, 20) need bands 1 and 2, so endBand is 3 and its start is where
    // unpacking may stop.
    const auto endBand = juce::jlimit (0, (int) bandStarts.size() - 1, (bottom + FrameRuns::rowsPerBand - 1) / FrameRuns::rowsPerBand);
    const auto wanted = bandStarts[(size_t) endBand] * (int) sizeof (juce::uint32);

    into.resize (juce::jmax (into.size(), (size_t) words));
    const auto unpacked = LZ4_decompress_safe_partial (bytes, reinterpret_cast<char*> (into.data()), size, wanted,
                                                       (int) (into.size() * sizeof (juce::uint32)));
    // LZ4 returns a negative number for malformed bytes and a smaller one for too few, so one
    // comparison catches both. The pointer is into `into` and lasts only until that is resized.
    return unpacked >= wanted ? into.data() + bandStarts[(size_t) firstBand] : nullptr;
}
