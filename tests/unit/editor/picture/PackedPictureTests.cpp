// The pictures the build packs: every still layer and frame of both sets is
// its PNG's pixels with its visible part, and a damaged header is refused.
#include "editor/picture/PackedPicture.h"
#include "../EditorReference.h"
#include "PicturePacker.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The bounding box of a decoded picture's pixels that are not clear.
juce::Rectangle<int> visiblePart (const juce::Image& image)
{
    juce::Rectangle<int> part;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() != 0)
                part = part.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : part.getUnion ({ x, y, 1, 1 });

    return part;
}

// Where the first differing pixel lies, or an empty string.
std::string firstDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), (size_t) a.getWidth() * 4) != 0)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return juce::String (x).toStdString() + ", " + juce::String (y).toStdString();

    return {};
}
} // namespace

TEST (PackedPicture, EveryPictureTheBuildPackedIsItsPngsPixels)
{
    // In both sets every still the scene shows and every seventh frame
    // expands to the very pixels the framework decodes from its PNG, and
    // says where its visible part lies.
    for (const auto* set : { &ImageSet::standard, &ImageSet::doubled })
    {
        std::vector<std::pair<std::string, StoredPicture>> pictures;

        for (const auto& layer : scene::layers)
            pictures.emplace_back (layer.picture, set->still (layer.picture));

        for (int k = 0; k < ImageSet::numFrames; k += 7)
            pictures.emplace_back (("tosequence" + juce::String (k).paddedLeft ('0', 3) + "_png").toStdString(), set->frame (k));

        for (const auto& [name, stored] : pictures)
        {
            const auto packed = PackedPicture::inStore (stored.data, (size_t) stored.size);
            ASSERT_TRUE (packed.isValid()) << name;
            const auto png = editorreference::layer (name.c_str(), *set).convertedToFormat (juce::Image::ARGB);
            ASSERT_EQ (packed.width, png.getWidth()) << name;
            ASSERT_EQ (packed.height, png.getHeight()) << name;
            EXPECT_EQ (packed.visible, visiblePart (png)) << name << " at " << set->scale << "x";

            juce::Image expanded (juce::Image::ARGB, png.getWidth(), png.getHeight(), true);
            ASSERT_TRUE (packed.expandInto (png.getBounds(), expanded, {})) << name;
            EXPECT_EQ (firstDifference (expanded, png), "") << name << " at " << set->scale << "x";
        }
    }
}

TEST (PackedPicture, AnAreaExpandsAtWhereItIsAsked)
{
    // Part of a picture, across band ends, lands at the point given, and
    // the image's other pixels stay as they were.
    const auto stored = ImageSet::standard.still ("title_png");
    const auto packed = PackedPicture::inStore (stored.data, (size_t) stored.size);
    const auto png = editorreference::layer ("title_png").convertedToFormat (juce::Image::ARGB);
    const auto area = packed.visible.reduced (3, 1);
    ASSERT_FALSE (area.isEmpty());

    juce::Image into (juce::Image::ARGB, area.getWidth() + 9, area.getHeight() + 5, true);
    into.clear (into.getBounds(), juce::Colours::red);
    ASSERT_TRUE (packed.expandInto (area, into, { 4, 2 }));

    for (int y = 0; y < into.getHeight(); ++y)
        for (int x = 0; x < into.getWidth(); ++x)
        {
            const auto inArea = juce::Rectangle<int> (4, 2, area.getWidth(), area.getHeight()).contains (x, y);
            const auto expected = inArea ? png.getPixelAt (area.getX() + x - 4, area.getY() + y - 2) : juce::Colours::red;
            ASSERT_EQ (into.getPixelAt (x, y), expected) << x << ", " << y;
        }
}

TEST (PackedPicture, AStoredPictureWithABrokenHeaderIsRefused)
{
    const auto frame = ImageSet::standard.frame (3);
    const auto packed = PackedPicture::inStore (frame.data, (size_t) frame.size);
    ASSERT_TRUE (packed.isValid());
    EXPECT_EQ (packed.width, 960);
    EXPECT_EQ (packed.height, 510);

    // Packed again by the build's packer, it reads back the same runs.
    std::vector<juce::uint32> words, again;
    packed.unpack (0, 510, words);
    picturepacker::Runs runs;
    runs.width = 960;
    runs.height = 510;
    runs.visible = packed.visible;
    runs.words.assign (words.begin(), words.begin() + packed.words);
    runs.bandStarts = packed.bandStarts;
    const auto stored = picturepacker::pack (runs);
    const auto back = PackedPicture::inStore (stored.data(), stored.size());
    ASSERT_TRUE (back.isValid());
    EXPECT_EQ (back.visible, packed.visible);
    back.unpack (0, 510, again);
    EXPECT_TRUE (std::equal (again.begin(), again.begin() + back.words, runs.words.begin(), runs.words.end()));

    // The header: width, height, the visible part's left, top, right and
    // bottom, words, the number of band starts, then those.
    const auto withHeader = [&] (int index, juce::int32 value)
    {
        auto broken = stored;
        std::memcpy (broken.data() + index * 4, &value, 4);
        return broken;
    };

    const auto bands = (int) packed.bandStarts.size();
    const std::vector<char> cases[] = {
        std::vector<char> (stored.begin(), stored.begin() + 28),  // cut inside the header
        std::vector<char> (stored.begin(), stored.begin() + 4 * (8 + bands)), // no packed bytes
        withHeader (0, 0),                                        // no width
        withHeader (1, 520),                                      // another height than its bands
        withHeader (2, -1),                                       // a visible part left of the picture
        withHeader (4, 961),                                      // ... right of it
        withHeader (5, 511),                                      // ... below it
        withHeader (3, 600),                                      // ... with its top below its bottom
        withHeader (6, packed.words + 1),                         // more words than the bands end at
        withHeader (7, bands + 1),                                // a band start too many
        withHeader (9, -1),                                       // a band start before the first
        withHeader (10, 0),                                       // band starts going back
    };

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_FALSE (PackedPicture::inStore (cases[i].data(), cases[i].size()).isValid()) << i;

    EXPECT_FALSE (PackedPicture::inStore (nullptr, 0).isValid());
}
