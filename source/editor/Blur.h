// The blur under the editor's information overlay.
#pragma once

#include <juce_graphics/juce_graphics.h>

// Blurs every channel of an ARGB image in place with the stack blur: the
// weighted window of 2r + 1 pixels (weights 1 ... r + 1 ... 1) along rows,
// then columns, repeating the edge pixels, scaled by the blur's multiply and
// shift for the radius (298 / 2^17 at radius 20).
void stackBlur (juce::Image&, int radius = 20);
