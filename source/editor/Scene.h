// What the editor's picture is made of: its layers in order, each a picture
// with its place in the stack and when it shows, and the area the animation
// moves in. The editor and the tests' reference picture both read this list;
// a new still layer is one more entry in it.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// What decides which layers show: the overlay, the power, and the controls a
// mouse button is held on.
struct SceneState
{
    bool infoVisible = false, powerOn = true, powerHeld = false, infoHeld = false, linkHeld = false;
};

struct SceneLayer
{
    // Under the animation frame, over it, or over the finished picture (the
    // overlay's, which the blur under an open overlay leaves sharp).
    enum class Place { underFrame, overFrame, overlay };

    const char* picture; // the still's resource name
    Place place;
    bool (*shows) (const SceneState&);
};

namespace scene
{
// Bottom to top. The animation frame lies between the last layer under it
// and the first over it.
extern const std::array<SceneLayer, 18> layers;

// The pictures of the layers a state shows in a place, bottom to top.
struct Shown
{
    std::array<const char*, layers.size()> pictures {};
    size_t count = 0;

    const char* const* begin() const noexcept { return pictures.data(); }
    const char* const* end() const noexcept { return pictures.data() + count; }
};

Shown shown (const SceneState&, SceneLayer::Place);

// How far the frame shakes at the input's peak, in window pixels: a whole
// number from -3 to 2 on each axis, scaled by the peak.
constexpr int jitterBelow = -3, jitterAbove = 2;

// The area the timer repaints: the animation with its jitter (0, 92 to 739,
// 510 in a window of 960 x 510).
juce::Rectangle<int> animatedArea (juce::Rectangle<int> bounds) noexcept;
} // namespace scene
