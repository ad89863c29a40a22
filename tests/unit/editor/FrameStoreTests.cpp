// The animation's frame store: a frame expanded in part holds that frame's
// pixels wherever it was asked for, and the frames the build packed are the
// PNGs' pixels.
#include "editor/FrameStore.h"
#include "EditorReference.h"
#include "FramePacker.h"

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

TEST (FrameStore, EveryFrameTheBuildPackedIsItsPngsPixels)
{
    // The build packs each frame's runs from its PNG: in both sets the store
    // draws the very pixels the framework decodes from the PNG, and holds
    // every frame from the start.
    for (const auto* set : { &ImageSet::standard, &ImageSet::doubled })
    {
        FrameStore store (*set);
        const auto step = set->scale == 1 ? 1 : 7;

        for (int k = 0; k < ImageSet::numFrames; k += step)
        {
            ASSERT_TRUE (store.holds (k)) << k;
            EXPECT_TRUE (sameArea (store.frame (k), decodedFrame (k, *set), { set->width(), set->height() })) << k << " at " << set->scale << "x";
        }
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

TEST (FrameStore, AStoredFrameWithABrokenHeaderIsRefused)
{
    const auto frame = ImageSet::standard.frame (3);
    const auto packed = PackedRuns::inStore (frame.data, (size_t) frame.size);
    ASSERT_TRUE (packed.isValid());
    EXPECT_EQ (packed.width, 960);
    EXPECT_EQ (packed.height, 510);

    // Packed again by the build's packer, it reads back the same runs.
    std::vector<juce::uint32> words, again;
    packed.unpack (0, 510, words);
    framepacker::Runs runs;
    runs.width = 960;
    runs.height = 510;
    runs.words.assign (words.begin(), words.begin() + packed.words);
    runs.bandStarts = packed.bandStarts;
    const auto stored = framepacker::pack (runs);
    const auto back = PackedRuns::inStore (stored.data(), stored.size());
    ASSERT_TRUE (back.isValid());
    back.unpack (0, 510, again);
    EXPECT_TRUE (std::equal (again.begin(), again.begin() + back.words, runs.words.begin(), runs.words.end()));

    // The header: width, height, words, the number of band starts, then those.
    const auto withHeader = [&] (int index, juce::int32 value)
    {
        auto broken = stored;
        std::memcpy (broken.data() + index * 4, &value, 4);
        return broken;
    };

    const auto bands = (int) packed.bandStarts.size();
    const std::vector<char> cases[] = {
        std::vector<char> (stored.begin(), stored.begin() + 12),  // cut inside the header
        std::vector<char> (stored.begin(), stored.begin() + 4 * (4 + bands)), // no packed bytes
        withHeader (0, 0),                                        // no width
        withHeader (1, 520),                                      // another height than its bands
        withHeader (2, packed.words + 1),                         // more words than the bands end at
        withHeader (3, bands + 1),                                // a band start too many
        withHeader (5, -1),                                       // a band start before the first
        withHeader (6, 0),                                        // band starts going back
    };

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_FALSE (PackedRuns::inStore (cases[i].data(), cases[i].size()).isValid()) << i;

    EXPECT_FALSE (PackedRuns::inStore (nullptr, 0).isValid());
}
