#pragma once

#include <juce_graphics/juce_graphics.h>

// Pixel layouts a PNG can carry; the framework's writer knows only RGB(A).
enum class PngLayout
{
    rgb,       // colour type 2, opaque
    rgba,      // colour type 6
    greyAlpha, // colour type 4
};

// Writes an ARGB image as a PNG of the given layout, with the strongest
// compression; the same pixels always give the same bytes.
void writePng (const juce::Image& image, PngLayout layout, const juce::File& file);
