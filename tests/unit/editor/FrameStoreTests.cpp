// The animation's frame store: a frame expanded in part holds that frame's
// pixels wherever it was asked for, from its packed form and before it.
#include "editor/FrameStore.h"
#include "EditorReference.h"

#include <gtest/gtest.h>

namespace
{
juce::Image decodedFrame (int k, const ImageSet& set)
{
    return editorreference::layer (("tosequence" + juce::String (k).paddedLeft ('0', 3) + "_png").toRawUTF8(), set)
        .convertedToFormat (juce::Image::ARGB);
}

bool sameArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
} // namespace

TEST (FrameStore, AnAreaOfAFrameHoldsThatFramesPixels)
{
    for (const auto* set : { &ImageSet::standard, &ImageSet::doubled })
    {
        FrameStore store (*set);
        const auto one = decodedFrame (1, *set);

        // Areas across band ends and the frame's edges, each after a frame
        // that has other pixels there: frame 180 whole, then part of frame
        // 1's area, then all of it.
        const juce::Rectangle<int> areas[] = { { 0, 97, 741, 366 }, { 161, 333, 13, 3 }, { 600, 455, 360, 55 }, { 0, 0, 960, 510 } };
        const auto check = [&] (const char* when)
        {
            for (auto area : areas)
            {
                area = area * set->scale;
                store.frame (180);
                store.frame (1, area.withTrimmedLeft (area.getWidth() / 2));
                EXPECT_TRUE (sameArea (store.frame (1, area), one, area)) << when << " " << area.toString() << " at " << set->scale << "x";
                EXPECT_FALSE (sameArea (store.frame (180), one, area)) << area.toString();
            }
        };

        check ("before packing");

        store.decodeAll();
        while (! (store.holds (1) && store.holds (180)))
            juce::Thread::sleep (20);

        check ("packed");
    }
}
