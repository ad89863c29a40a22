// The editor's picture: still layers stretched once per window size and kept
// as their visible parts, the offscreen image the layers are stacked in,
// copying and drawing a layer within the area being redrawn, and the blur
// under the information overlay.
#pragma once

#include "EditorFrameStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <limits>
#include <map>

// A still layer stretched to the window once per size and kept as just its
// visible part, which is drawn one to one. Over a transparent picture that
// gives the very pixels of stretching the layer at every paint.
struct ScaledLayer
{
    juce::Image pixels;
    juce::Point<int> position;
    int opaqueFromRow = std::numeric_limits<int>::max(); // window rows at and below it are fully opaque
};

// The still layers and the offscreen picture of one editor.
class PictureCache
{
public:
    // A still layer stretched to a window of these bounds; a new size
    // stretches every layer afresh.
    const ScaledLayer& still (const char* data, int size, juce::Rectangle<int> bounds);

    // The picture the layers are stacked in. Over an opaque background it
    // needs no alpha, and then goes onto the window as a plain copy.
    juce::Image& picture (juce::Rectangle<int> bounds, bool opaque)
    {
        const auto format = opaque ? juce::Image::RGB : juce::Image::ARGB;

        if (offscreen.getBounds() != bounds || offscreen.getFormat() != format)
            offscreen = juce::Image (format, bounds.getWidth(), bounds.getHeight(), true, juce::SoftwareImageType());

        return offscreen;
    }

    juce::SharedResourcePointer<FrameStore> frames;

private:
    std::map<const char*, ScaledLayer> scaled;
    juce::Rectangle<int> scaledFor;
    juce::Image offscreen;
};

// Copies a layer's pixels within an area into a clear picture of the window's size.
void copyLayer (juce::Image& picture, const ScaledLayer& layer, juce::Rectangle<int> clip);

// Drawn one to one, a layer can be cut to the area being redrawn.
void drawLayer (juce::Graphics& g, const ScaledLayer& layer, juce::Rectangle<int> clip);

// Blurs every channel of an ARGB image in place: the weighted 41-pixel
// window (weights 1 ... 21 ... 1) along rows, then columns, repeating the
// edge pixels, scaled by 298 / 2^17.
void stackBlur (juce::Image&);
