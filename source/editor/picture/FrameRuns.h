// An animation frame as runs of pixels packed with LZ4, the form the build
// stores the frames in, and the reading of them for the editor's paint.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Each row is a sequence of words: a header, then its pixels. A header with
// the top bit set is a run of one pixel repeated (its count in the other
// bits, its pixel in the next word); without it, a stretch of that many
// literal pixels follows. Pixels are the framework's premultiplied ARGB
// words; no run crosses the end of a row. Frames are mostly clear or flat,
// so this is about a tenth of the decoded pixels, and squeezes well.
// The rows are kept in bands of eight, so that a paint unpacks only up to
// the band it reads.
struct FrameRuns
{
    static constexpr juce::uint32 runFlag = 0x80000000u;
    static constexpr int rowsPerBand = 8;

    // Writes a row's pixels in columns [left, right) from its runs, if
    // `line` is given, and moves `in` on to the next row's.
    static void expandRow (const juce::uint32*& in, juce::uint32* line, int width, int left, int right) noexcept;

    // Columns [left, right) where two rows are both runs, of one pixel each.
    struct RunPair
    {
        int left, right;
        juce::uint32 top, bottom;
    };

    // Where two rows are both runs, from their runs, left to right.
    static void runPairs (const juce::uint32* top, const juce::uint32* bottom, int width, std::vector<RunPair>& into);
};

// Where each row's runs start among a frame's unpacked words, for the rows
// expanded so far (null elsewhere), so that the resampler can find where a
// pair of rows is flat.
struct RowRuns
{
    int width = 0;
    std::vector<const juce::uint32*> starts;

    const juce::uint32* of (int y) const noexcept { return y >= 0 && y < (int) starts.size() ? starts[(size_t) y] : nullptr; }
};

// A frame's runs packed with LZ4, with where each band of rows starts among
// the unpacked words. The build's artwork tool packs every frame and stores
// it behind a small header (width, height, words, the number of band
// starts, the band starts; each a 32-bit integer in the machine's order);
// the editor reads it in place from the binary (`inStore`), at no cost.
struct PackedRuns
{
    int width = 0, height = 0, words = 0;
    std::vector<int> bandStarts;
    const char* bytes = nullptr;
    int size = 0;

    bool isValid() const noexcept { return bytes != nullptr; }

    // A stored frame, read in place; none where its header does not
    // describe a frame. The bytes must outlive the result.
    static PackedRuns inStore (const void* data, size_t size);

    // Unpacks the bands that hold rows [top, bottom) into `into`, grown as
    // needed; returns where the first of them starts, or nullptr.
    const juce::uint32* unpack (int top, int bottom, std::vector<juce::uint32>& into) const;
};
