// The animation's frame store: a frame expanded in part holds that frame's
// pixels wherever it was asked for; the frames the build packed are the
// PNGs' pixels; the frames stretched to a window are the framework's stretch
// of them, made by the worker as asked or by the paint that needs one first.
#include "editor/FrameStore.h"
#include "editor/StretchedFrames.h"
#include "EditorReference.h"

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
        SetFrames store (*set);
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

        check ("at first");

        // A store that has let go of its expanded frame, or of the binary's
        // pages of a frame, makes it again.
        store.frame (1, { 0, 0, 100, 100 });
        store.letGoOfExpanded();
        store.letGoOfStored (1);
        check ("let go of");
    }
}

TEST (FrameStore, EveryFrameTheBuildPackedIsItsPngsPixels)
{
    // The build packs each frame's runs from its PNG: in both sets the store
    // draws the very pixels the framework decodes from the PNG, and holds
    // every frame from the start, with nothing packed at run time.
    for (const auto* set : { &ImageSet::standard, &ImageSet::doubled })
    {
        SetFrames store (*set);
        const auto step = set->scale == 1 ? 1 : 7;

        for (int k = 0; k < ImageSet::numFrames; k += step)
        {
            ASSERT_TRUE (store.holds (k)) << k;
            EXPECT_TRUE (sameArea (store.frame (k), decodedFrame (k, *set), { set->width(), set->height() })) << k << " at " << set->scale << "x";
        }

        EXPECT_EQ (store.packedBytes(), 0u);
    }
}

TEST (FrameStore, AStoredFrameWithABrokenHeaderIsRefused)
{
    const auto frame = ImageSet::standard.frame (3);
    const auto packed = PackedRuns::inStore (frame.data, (size_t) frame.size);
    ASSERT_TRUE (packed.isValid());
    EXPECT_EQ (packed.width, 960);
    EXPECT_EQ (packed.height, 510);

    // Packed again at run time and stored, it reads back the same runs.
    std::vector<juce::uint32> words, again;
    packed.unpack (0, 510, words);
    FrameRuns runs;
    runs.width = 960;
    runs.height = 510;
    runs.words.assign (words.begin(), words.begin() + packed.words);
    runs.bandStarts = packed.bandStarts;
    const auto stored = PackedRuns::of (runs, 0).stored();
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

TEST (FrameStore, StretchedFramesAreTheSetsFramesStretchedToTheWindow)
{
    // At 800 and 666 wide on a display of scale 2 and at 800 wide at 1.5,
    // as the framework stretches each frame over a clear window, in the rows
    // kept, and clear elsewhere; the worker makes the frames asked for and
    // no others, and a paint that needs one first makes it itself.
    SetFrames set (ImageSet::doubled);

    for (const auto bounds : { juce::Rectangle<int> (1600, 850), { 1332, 708 }, { 1200, 638 } })
    {
        // The rows kept end part way down a band of packed rows.
        const juce::Range<int> kept (bounds.getHeight() / 5, bounds.getHeight() * 3 / 4 + 3);
        StretchedFrames stretched (set, bounds, kept);

        for (const auto k : { 0, 200, 0 })
            stretched.want (k);

        for (int i = 0; i < 1500 && ! (stretched.holds (0) && stretched.holds (200)); ++i)
            juce::Thread::sleep (20);

        const auto expected = [&] (int k)
        {
            juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
            juce::Graphics g (image);
            g.reduceClipRegion (bounds.withTop (kept.getStart()).withBottom (kept.getEnd()));
            g.drawImage (decodedFrame (k, ImageSet::doubled), bounds.toFloat(), juce::RectanglePlacement::stretchToFit);
            return image;
        };

        ASSERT_TRUE (stretched.holds (0) && stretched.holds (200));
        EXPECT_FALSE (stretched.holds (3));
        EXPECT_TRUE (sameArea (stretched.frame (3), expected (3), bounds)) << "made by the paint, at " << bounds.toString();
        EXPECT_TRUE (stretched.holds (3)) << "and kept";

        juce::Thread::sleep (100);
        for (int k = 0; k < ImageSet::numFrames; ++k)
            EXPECT_EQ (stretched.holds (k), k == 0 || k == 3 || k == 200) << k;

        for (const auto k : { 0, 200 })
            EXPECT_TRUE (sameArea (stretched.frame (k), expected (k), bounds)) << k << " at " << bounds.toString();

        // Cut down to a size, the last frames go first; one let go is made
        // again when asked for.
        const auto all = stretched.packedBytes();
        stretched.letGoOfPackedBeyond (all - 1);
        EXPECT_TRUE (stretched.holds (0) && stretched.holds (3) && ! stretched.holds (200));
        EXPECT_LT (stretched.packedBytes(), all);
        stretched.letGoOfPackedBeyond (0);
        EXPECT_EQ (stretched.packedBytes(), 0u);
        EXPECT_TRUE (sameArea (stretched.frame (200), expected (200), bounds)) << "made again";
    }
}
