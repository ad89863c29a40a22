// A picture as the build packs it, every still layer and animation frame
// alike: runs of pixels packed with LZ4, read in place from the binary.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Each row is a sequence of words: a header, then its pixels. A header with
// the top bit set is a run of one pixel repeated (its count in the other
// bits, its pixel in the next word); without it, a stretch of that many
// literal pixels follows. Pixels are the framework's premultiplied ARGB
// words, as it decodes the picture's PNG; no run crosses the end of a row.
// The rows are kept in bands of eight, so that a paint unpacks only up to
// the band it reads.
//
// The build's artwork tool packs every picture behind a small header, each
// field a 32-bit integer in the machine's order: width, height, the visible
// part (left, top, right, bottom: the bounding box of the pixels that are
// not clear, empty where there are none), the number of unpacked words, the
// number of band starts, then those starts; the LZ4 bytes follow.
struct PackedPicture
{
    static constexpr juce::uint32 runFlag = 0x80000000u;
    static constexpr int rowsPerBand = 8;

    int width = 0, height = 0, words = 0;
    juce::Rectangle<int> visible;
    std::vector<int> bandStarts;
    const char* bytes = nullptr;
    int size = 0;

    bool isValid() const noexcept { return bytes != nullptr; }

    // A stored picture, read in place; none where its header does not
    // describe one. The bytes must outlive the result.
    static PackedPicture inStore (const void* data, size_t size);

    // Unpacks the bands that hold rows [top, bottom) into `into`, grown as
    // needed; returns where the first of them starts, or nullptr.
    const juce::uint32* unpack (int top, int bottom, std::vector<juce::uint32>& into) const;

    // Writes a row's pixels in columns [left, right) from its runs into
    // `line`, if given, whose first pixel is column `left`, and moves `in` on
    // to the next row's.
    static void expandRow (const juce::uint32*& in, juce::uint32* line, int width, int left, int right) noexcept;

    // Blends a row's pixels in columns [left, right), fully opaque, over
    // `under` into `dest` (which may be `under`), both at column `left`,
    // straight from its runs: the pixels of expanding the row and blending
    // it. Moves `in` on to the next row's.
    static void blendRow (const juce::uint32*& in, juce::uint8* dest, const juce::uint8* under, int width, int left, int right) noexcept;

    // Rows [area's top, bottom) in columns of `area`, unpacked and expanded
    // into `image` at `at`; false, leaving the image as it was, where the
    // packed bytes do not hold them.
    bool expandInto (juce::Rectangle<int> area, juce::Image& image, juce::Point<int> at) const;
};
