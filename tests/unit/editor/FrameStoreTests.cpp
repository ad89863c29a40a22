// The animation's frame store: a frame expanded in part holds that frame's
// pixels wherever it was asked for, a row blended straight from its runs is
// the frame's row blended, and a frame the binary lacks is clear.
#include "editor/FrameStore.h"
#include "EditorReference.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <cstring>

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

        for (auto area : areas)
        {
            area = area * set->scale;
            store.frame (180);
            store.frame (1, area.withTrimmedLeft (area.getWidth() / 2));
            EXPECT_TRUE (sameArea (store.frame (1, area), one, area)) << area.toString() << " at " << set->scale << "x";
            EXPECT_FALSE (sameArea (store.frame (180), one, area)) << area.toString();
        }
    }
}

TEST (FrameStore, ARowBlendedFromItsRunsIsTheFramesRowBlended)
{
    for (const auto* set : { &ImageSet::standard, &ImageSet::doubled })
    {
        SCOPED_TRACE (juce::String (set->scale) + "x");
        FrameStore store (*set);
        const auto one = decodedFrame (1, *set);

        // From a row within a band of rows, over pixels read from elsewhere.
        const auto area = juce::Rectangle<int> { 3, 97, 741, 120 } * set->scale;
        const auto under = noise (area.getWidth(), area.getHeight(), juce::Image::ARGB, 9);
        auto expected = under.createCopy();
        juce::Graphics (expected).drawImageAt (one.getClippedImage (area), 0, 0);

        // Twice over, as a paint that stacks its rows again from the top.
        auto& rows = store.rows (1, area);

        for (const auto pass : { 1, 2 })
        {
            auto blended = noise (area.getWidth(), area.getHeight(), juce::Image::ARGB, 10);
            {
                const juce::Image::BitmapData out (blended, juce::Image::BitmapData::readWrite), below (under, juce::Image::BitmapData::readOnly);

                for (int y = 0; y < area.getHeight(); ++y)
                    rows.blendRow (area.getY() + y, area.getX(), area.getRight(), out.getLinePointer (y), below.getLinePointer (y));
            }
            EXPECT_TRUE (samePixels (blended, expected)) << "pass " << pass;
        }

        // Those rows were never expanded: the frame read again unpacks them.
        EXPECT_TRUE (sameArea (store.frame (1, area), one, area));
    }
}

TEST (FrameStore, AFrameTheBinaryDoesNotHoldIsDrawnClear)
{
    // The standard set with frame 5 left out: its area is clear, though the
    // frame before it drew there.
    const ImageSet withoutFive { 1, ImageSet::standard.stillNamed, [] (const char* name, int& size) -> const char*
                                 {
                                     if (std::strcmp (name, MorventFrames::namedResourceList[5]) == 0)
                                     {
                                         size = 0;
                                         return nullptr;
                                     }

                                     return ImageSet::standard.frameNamed (name, size);
                                 } };
    FrameStore store (withoutFive);
    ASSERT_FALSE (store.holds (5));

    const juce::Rectangle<int> area { 100, 120, 400, 300 };
    const juce::Image clear (juce::Image::ARGB, 960, 510, true);
    ASSERT_FALSE (sameArea (store.frame (4, area), clear, area));
    EXPECT_TRUE (sameArea (store.frame (5, area), clear, area));
    EXPECT_TRUE (sameArea (store.frame (6, area), decodedFrame (6, ImageSet::standard), area));
}
