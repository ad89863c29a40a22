// The animation's frames of one picture set, as the build packed them, read
// in place from the binary and expanded as a paint reads them.
#pragma once

#include "editor/picture/FrameRuns.h"
#include "resources/MVImages.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// Each frame is its runs packed with LZ4 by the build (PackedRuns, about
// 60 kB a frame against 1.9 MB decoded at 1x), read where the binary holds
// it, so making a store costs next to nothing. The rows and columns a paint
// reads are expanded into one reusable image; LZ4 unpacks a whole frame in
// under a tenth of a millisecond. The image cache would instead hold up to
// all 360 decoded frames, some 700 MB, or decode each again after its
// timeout.
class FrameStore
{
public:
    explicit FrameStore (const ImageSet&);

    const ImageSet& set;
    const int width, height;

    // Frame k, of which at least `area` holds its pixels: a paint expands
    // only the rows and columns it reads.
    const juce::Image& frame (int k) { return frame (k, { width, height }); }
    const juce::Image& frame (int k, juce::Rectangle<int> area);

    // The same, but the area's rows are expanded only as `expandTo` asks,
    // so that a paint reads each band of rows while it is still in the
    // processor's cache. Until then the image holds other rows.
    const juce::Image& begin (int k, juce::Rectangle<int> area);

    // Expands the begun area's rows above `row`.
    void expandTo (int row);

    // Where the runs of the begun frame's expanded rows start.
    const RowRuns& runsOfRows() const noexcept { return rowRuns; }

    // Whether the build's frame k is there and whole.
    bool holds (int k) const noexcept { return encoded[(size_t) k].isValid(); }

private:
    static constexpr int rowsPerBand = FrameRuns::rowsPerBand;

    std::array<PackedRuns, ImageSet::numFrames> encoded;

    std::vector<juce::uint32> unpackedRuns;
    RowRuns rowRuns;
    juce::Image image;
    int shown = -1;
    juce::Rectangle<int> shownArea;

    // Where the runs of the begun area's next row to expand start, and which row that is.
    const juce::uint32* pending = nullptr;
    int pendingRow = 0;

    JUCE_DECLARE_NON_COPYABLE (FrameStore)
};
