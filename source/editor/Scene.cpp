// The editor's layers in order, and the area its animation moves in.
#include "editor/Scene.h"

namespace scene
{
namespace
{
using Place = SceneLayer::Place;

bool always (const SceneState&) { return true; }
bool overlayClosed (const SceneState& s) { return ! s.infoVisible; }
bool overlayOpen (const SceneState& s) { return s.infoVisible; }
} // namespace

// The conditions within a group exclude each other, so a state shows one background, one of the
// four button pictures and one of poweron_png and poweroff_png; with the two masks and the title
// that makes five layers over the frame. The size is fixed here and in the header: one entry short
// would leave a layer with a null `shows`, which shown() would call.
const std::array<SceneLayer, 18> layers {{
    { "bg_png", Place::underFrame, overlayClosed },
    { "infobg_png", Place::underFrame, overlayOpen },
    { "bottommask_png", Place::overFrame, always },
    { "rightmask_png", Place::overFrame, always },
    { "title_png", Place::overFrame, always },
    { "powerbottononstatic_png", Place::overFrame, [] (const SceneState& s) { return s.powerOn && ! s.powerHeld; } },
    { "powerbottononpressed_png", Place::overFrame, [] (const SceneState& s) { return s.powerOn && s.powerHeld; } },
    { "powerbottonoffstatic_png", Place::overFrame, [] (const SceneState& s) { return ! s.powerOn && ! s.powerHeld; } },
    { "powerbottonoffpressed_png", Place::overFrame, [] (const SceneState& s) { return ! s.powerOn && s.powerHeld; } },
    { "poweron_png", Place::overFrame, [] (const SceneState& s) { return s.powerOn; } },
    { "poweroff_png", Place::overFrame, [] (const SceneState& s) { return ! s.powerOn; } },
    { "infoclosebasic_png", Place::overlay, [] (const SceneState& s) { return s.infoVisible && ! s.infoHeld; } },
    { "infocloseclicked_png", Place::overlay, [] (const SceneState& s) { return s.infoVisible && s.infoHeld; } },
    { "infocenter_png", Place::overlay, overlayOpen },
    { "infobutton_png", Place::overlay, [] (const SceneState& s) { return s.infoVisible && ! s.linkHeld; } },
    { "infobuttonpressed_png", Place::overlay, [] (const SceneState& s) { return s.infoVisible && s.linkHeld; } },
    { "infobasic_png", Place::overlay, [] (const SceneState& s) { return ! s.infoVisible && ! s.infoHeld; } },
    { "infoclicked_png", Place::overlay, [] (const SceneState& s) { return ! s.infoVisible && s.infoHeld; } },
}};

// Filters the one list by place and state and keeps its order, so an entry's position matters only
// among those of its own place.
Shown shown (const SceneState& state, SceneLayer::Place place)
{
    Shown result;

    for (const auto& layer : layers)
        if (layer.place == place && layer.shows (state))
            result.pictures[result.count++] = layer.picture;

    return result;
}

juce::Rectangle<int> animatedArea (juce::Rectangle<int> bounds) noexcept
{
    const auto w = (float) bounds.getWidth(), h = (float) bounds.getHeight();
    // Measured from 0, 0, not from the position of `bounds`. At 960 x 510, 91.8 rounds to 92,
    // 739.2 to 739 and 418.2 to 418; the intersection cuts off whatever rounding may add.
    return juce::Rectangle<int> (0, juce::roundToInt (0.18f * h), juce::roundToInt (0.77f * w), juce::roundToInt (0.82f * h))
        .getIntersection (bounds);
}
} // namespace scene
