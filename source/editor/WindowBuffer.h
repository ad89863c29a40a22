// The image the framework's software renderer paints a window into, written
// straight into where an opaque picture lies on it one to one.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

class WindowBuffer
{
public:
    // Where `area`, in the context's current coordinates, lies in the image
    // the context renders into. Left unwritable where the context is not the
    // software renderer, or would not copy an image drawn at the area's
    // corner pixel for pixel (a transform beyond a whole-pixel shift, an
    // opacity, a clip that is not a list of rectangles).
    WindowBuffer (juce::Graphics&, juce::Rectangle<int> area);
    ~WindowBuffer();

    bool isWritable() const noexcept { return pixels != nullptr; }

    // Writes row `y` of the area, opaque premultiplied ARGB pixels of its
    // width, wherever the context's clip lets a paint draw: the pixels of
    // drawing the row's image there. False, having written nothing, where a
    // pixel of the row is not opaque.
    bool writeRow (int y, const std::uint8_t* argb) noexcept;

private:
    std::unique_ptr<juce::Image::BitmapData> pixels;
    juce::Point<int> origin;                 // the area's corner in the image
    std::vector<juce::Rectangle<int>> parts; // the clip within the area, in the area's coordinates
    int width = 0;
};

// Whether the picture's kernels, which take channel i of an ARGB pixel to
// channel i (alpha last), can write pixels of this format: ARGB, or RGB with
// the colour channels in ARGB's order.
bool kernelKnowsTheLayout (juce::Image::PixelFormat);
