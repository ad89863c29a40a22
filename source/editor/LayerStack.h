// The editor's picture stacked a row at a time: the layers under the
// animation frame, the frame, then the layers over it.
#pragma once

#include "editor/StillLayers.h"
#include "editor/picture/FrameResampler.h"

#include <functional>
#include <vector>

class FrameRows;

// Stacks an area in a single row, which stays in the processor's cache, and
// hands each row on as it is done.
class LayerStack
{
public:
    // Takes row y of the area (counted from its top), opaque premultiplied
    // ARGB of the area's width; false where a pixel of it is not opaque.
    using RowSink = std::function<bool (int y, const juce::uint8* argb)>;

    using Layers = std::vector<const ScaledLayer*>;

    // The frame, drawn over the layers under it in the picture's rows `drawn`.
    struct Frame
    {
        FrameResampler& resampler;
        FrameRows& rows;
        juce::Range<int> drawn;
    };

    // Stacks the area's rows (in the window's display pixels), bottom to
    // top; false as soon as `out` refuses one.
    bool stack (juce::Rectangle<int> area, const Layers& under, const Frame&, const Layers& over, const RowSink& out);

private:
    std::vector<juce::uint8> row;
};
