// The animation's frame store: a frame expanded in part holds that frame's
// pixels wherever it was asked for, from its packed form and before it; the
// frames stretched to a window are the framework's stretch of them.
#include "editor/FrameStore.h"
#include "editor/StretchedFrames.h"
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

        check ("before packing");

        // The paint that decoded each frame packed it too.
        ASSERT_TRUE (store.holds (1) && store.holds (180));
        check ("packed");

        // A store that has let go of its expanded frame makes it again.
        store.frame (1, { 0, 0, 100, 100 });
        store.letGoOfExpanded();
        check ("let go of");
    }
}

TEST (FrameStore, TheWorkerMakesTheFramesAskedForAndNoOthers)
{
    // Asked for before the worker starts and after; asked again while
    // queued, or once held, changes nothing.
    SetFrames store (ImageSet::standard);
    store.want (200);
    store.startWorker();

    for (const auto k : { 5, 200, 5, 359 })
        store.want (k);

    for (int i = 0; i < 500 && ! (store.holds (5) && store.holds (200) && store.holds (359)); ++i)
        juce::Thread::sleep (20);

    ASSERT_TRUE (store.holds (5) && store.holds (200) && store.holds (359));
    juce::Thread::sleep (200);

    for (int k = 0; k < ImageSet::numFrames; ++k)
        EXPECT_EQ (store.holds (k), k == 5 || k == 200 || k == 359) << k;

    EXPECT_TRUE (sameArea (store.frame (200), decodedFrame (200, ImageSet::standard), { 960, 510 }));
}

TEST (FrameStore, APackedFramesPngReadsBackTheSameOnceLetGo)
{
    // The worker lets go of each PNG it has packed; a store made afresh, or
    // a check like this one, reads it again from the binary.
    const auto png = ImageSet::standard.frame (1);
    const auto decode = [&] { return juce::ImageFileFormat::loadFrom (png.data, (size_t) png.size).convertedToFormat (juce::Image::ARGB); };
    const auto before = decode();

    {
        SetFrames store (ImageSet::standard);
        store.startWorker();
        store.want (1);
        while (! store.holds (1))
            juce::Thread::sleep (20);
    }

    const auto after = decode();
    ASSERT_TRUE (after.isValid());
    EXPECT_TRUE (sameArea (after, before, before.getBounds()));

    SetFrames again (ImageSet::standard);
    EXPECT_TRUE (sameArea (again.frame (1), before, before.getBounds()));
}

TEST (FrameStore, StretchedFramesAreTheSetsFramesStretchedToTheWindow)
{
    // At 800 and 666 wide on a display of scale 2 and at 800 wide at 1.5,
    // as the framework stretches each frame over a clear window, in the rows
    // kept, and clear elsewhere; frames the set's store does not hold yet
    // wait for it.
    SetFrames set (ImageSet::doubled);
    {
        StretchedFrames early (set, { 1600, 850 }, { 0, 850 });
        early.want (0);
        juce::Thread::sleep (200);
        EXPECT_FALSE (early.holds (0));
    }

    set.startWorker();

    for (const auto bounds : { juce::Rectangle<int> (1600, 850), { 1332, 708 }, { 1200, 638 } })
    {
        // The rows kept end part way down a band of packed rows.
        const juce::Range<int> kept (bounds.getHeight() / 5, bounds.getHeight() * 3 / 4 + 3);
        StretchedFrames stretched (set, bounds, kept);
        const auto waitFor = [&] (int k)
        {
            for (int i = 0; i < 1500 && ! stretched.holds (k); ++i)
                juce::Thread::sleep (20);
            return stretched.holds (k);
        };

        for (const auto k : { 0, 3 })
            stretched.want (k);

        for (const auto k : { 0, 3 })
        {
            ASSERT_TRUE (waitFor (k)) << k;
            juce::Image expected (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
            {
                juce::Graphics g (expected);
                g.reduceClipRegion (bounds.withTop (kept.getStart()).withBottom (kept.getEnd()));
                g.drawImage (decodedFrame (k, ImageSet::doubled), bounds.toFloat(), juce::RectanglePlacement::stretchToFit);
            }
            EXPECT_TRUE (sameArea (stretched.frame (k), expected, bounds)) << k << " at " << bounds.toString();
        }
    }
}
