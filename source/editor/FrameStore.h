// The animation's frames of one picture set, as the build packed them, read
// in place from the binary; a paint reads a frame's rows through FrameRows,
// which expands them as they are asked for, or blends them from their runs.
#pragma once

#include "editor/picture/PackedPicture.h"
#include "resources/MVImages.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <vector>

// A packed picture's pixels as a paint reads them: an image of the picture's
// size, of which the rows of the area asked for are expanded up to the last
// that `expandThrough` names; the others hold whatever they held. A band of
// rows is expanded just before it is read, so it is read while it is still
// in the processor's cache.
class FrameRows
{
public:
    FrameRows (int width, int height);

    // Reads `picture` within `area` from here on; none, or one that cannot
    // be unpacked, reads as clear. The picture read before keeps what it has
    // expanded.
    void read (const PackedPicture* picture, juce::Rectangle<int> area);

    const juce::Image::BitmapData& pixels() const noexcept { return bitmap; }
    const juce::Image& image() const noexcept { return picture; }

    // Expands the area's rows up to and including `row`.
    void expandThrough (int row);

    // Blends row `row` of the area in columns [left, right), fully opaque,
    // over `under` into `dest`, both at column `left`. The row comes straight
    // from its runs when it is the next to expand, and is then left
    // unexpanded; the picture's next read unpacks it afresh.
    void blendRow (int row, int left, int right, juce::uint8* dest, const juce::uint8* under);

private:
    juce::Image picture;
    juce::Image::BitmapData bitmap;
    const PackedPicture* shown = nullptr;
    juce::Rectangle<int> area;
    std::vector<juce::uint32> unpacked;
    const juce::uint32* pending = nullptr; // the next row's runs, which is row `pendingRow`
    int pendingRow = 0;
    bool rowsLeftOut = false; // rows above `pendingRow` blended without being expanded

    JUCE_DECLARE_NON_COPYABLE (FrameRows)
};

// Each frame is its runs packed with LZ4 (about 60 kB a frame against 1.9 MB
// decoded at 1x), read where the binary holds it, so making a store costs
// next to nothing; LZ4 unpacks a whole frame in under a tenth of a
// millisecond.
class FrameStore
{
public:
    explicit FrameStore (const ImageSet&);

    const ImageSet& set;
    const int width, height;

    // Where the frames lie on the set's canvas: the bounding box of their
    // visible parts, which the build measures.
    juce::Rectangle<int> scene;

    // Frame k, to be read within `area`.
    FrameRows& rows (int k, juce::Rectangle<int> area);

    // Frame k with `area` expanded.
    const juce::Image& frame (int k, juce::Rectangle<int> area);
    const juce::Image& frame (int k) { return frame (k, { width, height }); }

    // Whether the build's frame k is there and whole.
    bool holds (int k) const noexcept { return encoded[(size_t) k].isValid(); }

private:
    std::array<PackedPicture, ImageSet::numFrames> encoded;
    FrameRows reader;

    JUCE_DECLARE_NON_COPYABLE (FrameStore)
};
