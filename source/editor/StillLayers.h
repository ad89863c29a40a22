// The still layers of the editor's picture, stretched to the window from the
// pictures the build packed, each made on its first use and kept for the
// window's size.
#pragma once

#include "resources/MVImages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

// A still layer stretched to the window and kept as just the part of it that
// shows, which is drawn one to one: the very pixels of stretching the whole
// picture over the window at every paint.
struct ScaledLayer
{
    juce::Image pixels;             // none for a picture the set does not have
    juce::Point<int> position;      // where they lie in the window
    std::vector<int> opaqueColumns; // for each window row, how many columns from the left are fully opaque

    // The first window row from which every row is fully opaque over the
    // columns left of `right`, or INT_MAX.
    int opaqueFromRow (int right) const noexcept;

    // The leftmost column from which every row of the area is fully opaque
    // up to the area's right edge, or that edge.
    int opaqueLeftOf (juce::Rectangle<int> area) const noexcept;
};

// The stills of one picture set at one window size, by their pictures' names.
class StillLayers
{
public:
    // A layer stretched to a window of `bounds` (in display pixels) from the
    // set's packed picture; another set or size starts afresh.
    const ScaledLayer& layer (const ImageSet&, const char* picture, juce::Rectangle<int> bounds);

private:
    const ImageSet* set = nullptr;
    juce::Rectangle<int> bounds;
    std::map<std::string, ScaledLayer, std::less<>> layers; // found by a name without making a string
};

// Drawn one to one, a layer can be cut to the area being redrawn.
void drawLayer (juce::Graphics&, const ScaledLayer&, juce::Rectangle<int> clip);
