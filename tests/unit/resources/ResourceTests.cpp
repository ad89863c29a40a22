/*
 * Checks the embedded pictures, animation frames and font, and the lookups that find them, against
 * fixed names, sizes and areas. Most picture tests fetch the bytes of a resource, pass them
 * through decode, and then measure the result with visibleArea or compare two results with
 * samePixels. The 2x pictures are held against the 1x ones rather than against numbers of their
 * own, so they rely on the 1x tables being right. A replaced or re-exported asset therefore has to
 * keep its canvas, PNG layout and place on the canvas, or the numbers here must change with it.
 */
#include "resources/MVImages.h"

#include <MorventAnimation2x.h>
#include <MorventStaticImages2x.h>

#include <gtest/gtest.h>

namespace
{
// A decoded picture with the colour type its PNG was stored in. The image alone can't tell: grey
// with alpha and RGBA both have an alpha channel once loaded.
struct Decoded
{
    juce::Image image;
    // Stays -1 if the data is too short to hold it.
    int colourType = -1; // from the PNG header
};

// Does not check the result: data that can't be decoded gives an invalid image, which the caller
// has to test for.
Decoded decode (const char* data, int size)
{
    Decoded d;
    d.image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    // The colour type is byte 25 of a PNG: 8 bytes of signature, 4 of chunk length, 4 of chunk
    // type, 4 each of width and height and 1 of bit depth come before it.
    if (size > 25)
        d.colourType = (juce::uint8) data[25];
    return d;
}

// The smallest rectangle holding every pixel that is not fully transparent.
juce::Rectangle<int> visibleArea (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // The limits start crossed over, so the first visible pixel sets all four. If there is none
    // they stay crossed and the width comes out negative, which fails the tests' checks for a
    // least width.
    int left = image.getWidth(), top = image.getHeight(), right = 0, bottom = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixels.getPixelColour (x, y).getAlpha() != 0)
            {
                left = juce::jmin (left, x);
                // Right and bottom lie one past the last visible pixel: a single one at (5, 7)
                // gives 5, 7, 6, 8, a width of 1.
                right = juce::jmax (right, x + 1);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y + 1);
            }

    return juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
}

// Compares over the size of a, so b must be at least as large. Pixels inside except are skipped;
// the default, an empty rectangle, skips none.
bool samePixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> except = {})
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (! except.contains (x, y) && pa.getPixelColour (x, y) != pb.getPixelColour (x, y))
                return false;

    return true;
}

// Colour types as the PNG header numbers them, to compare with Decoded::colourType.
constexpr int rgb = 2, greyAlpha = 4, rgba = 6;
} // namespace

TEST (Resources, StillImagesHaveTheirSizeFormatAndContentArea)
{
    struct Row
    {
        const char* name;
        int width, height, colourType;
        juce::Rectangle<int> content; // left, top, right, bottom
    };

    const auto ltrb = juce::Rectangle<int>::leftTopRightBottom;
    // In the order of the resource list, since each row is compared with the name at its own
    // index.
    const Row rows[] = {
        { "bg_png", 960, 510, rgb, ltrb (0, 0, 960, 510) },
        { "bottommask_png", 960, 510, rgba, ltrb (0, 402, 960, 510) },
        { "infobasic_png", 960, 510, rgba, ltrb (847, 21, 947, 83) },
        { "infobg_png", 960, 510, rgb, ltrb (0, 0, 960, 510) },
        { "infobuttonpressed_png", 960, 510, rgba, ltrb (349, 344, 611, 396) },
        { "infobutton_png", 960, 510, rgba, ltrb (349, 344, 611, 396) },
        { "infocenter_png", 960, 510, rgba, ltrb (228, 154, 732, 438) },
        { "infoclicked_png", 960, 510, rgba, ltrb (847, 21, 947, 83) },
        { "infoclosebasic_png", 960, 510, rgba, ltrb (837, 21, 947, 83) },
        { "infocloseclicked_png", 960, 510, rgba, ltrb (837, 21, 947, 83) },
        { "logo_png", 350, 307, rgba, ltrb (0, 0, 350, 307) },
        { "powerbottonoffpressed_png", 960, 510, rgba, ltrb (683, 158, 877, 361) },
        { "powerbottonoffstatic_png", 960, 510, rgba, ltrb (683, 158, 877, 352) },
        { "powerbottononpressed_png", 960, 510, rgba, ltrb (684, 159, 876, 351) },
        { "powerbottononstatic_png", 960, 510, rgba, ltrb (684, 159, 876, 362) },
        { "poweroff_png", 960, 510, rgba, ltrb (743, 357, 817, 397) },
        { "poweron_png", 960, 510, rgba, ltrb (743, 357, 817, 397) },
        { "rightmask_png", 960, 510, rgba, ltrb (655, 0, 960, 510) },
        { "title_png", 960, 510, greyAlpha, ltrb (316, 33, 644, 71) },
    };

    // Stops the test here on a mismatch, as the loop would otherwise index the list by rows it may
    // not have.
    ASSERT_EQ (MorventStaticImages::namedResourceListSize, (int) std::size (rows));

    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.name);
        EXPECT_STREQ (MorventStaticImages::namedResourceList[i], row.name);

        int size = 0;
        const auto* data = MorventStaticImages::getNamedResource (row.name, size);
        ASSERT_NE (data, nullptr);

        const auto d = decode (data, size);
        ASSERT_TRUE (d.image.isValid());
        EXPECT_EQ (d.image.getWidth(), row.width);
        EXPECT_EQ (d.image.getHeight(), row.height);
        EXPECT_EQ (d.colourType, row.colourType);

        // A picture without alpha is visible all over, so there is no outline to check. For the
        // others the content area is an outer limit, not an exact fit.
        if (row.colourType == rgb)
            EXPECT_FALSE (d.image.hasAlphaChannel());
        else
            EXPECT_TRUE (row.content.contains (visibleArea (d.image))) << visibleArea (d.image).toString();

        // Something is drawn: the content is not an empty corner of the canvas.
        EXPECT_GT (visibleArea (d.image).getWidth() * 2, row.content.getWidth()) << visibleArea (d.image).toString();
    }
}

TEST (Resources, BackgroundsDifferOnlyInTheLeftEdgeShape)
{
    const auto bg = decode (MorventStaticImages::bg_png, MorventStaticImages::bg_pngSize).image;
    const auto infoBg = decode (MorventStaticImages::infobg_png, MorventStaticImages::infobg_pngSize).image;
    const auto shape = juce::Rectangle<int>::leftTopRightBottom (0, 275, 47, 347);

    // The first check allows changes only inside the shape, the second demands that there are
    // some. Without it, two equal backgrounds would pass.
    EXPECT_TRUE (samePixels (bg, infoBg, shape));
    EXPECT_FALSE (samePixels (bg, infoBg));
}

TEST (Resources, AnimationFramesFormAClosedSmoothLoop)
{
    // The loop below indexes the lists up to 359, so a shorter list must end the test here.
    ASSERT_EQ (MorventAnimation::namedResourceListSize, 360);

    const auto contentArea = juce::Rectangle<int>::leftTopRightBottom (0, 99, 722, 510);
    juce::Image first, previous;
    auto largestStep = 0.0, totalMovement = 0.0;

    for (int k = 0; k < 360; ++k)
    {
        SCOPED_TRACE (k);
        // Numbers are padded to three digits, so frame 7 is tosequence007_png. The file name has a
        // hyphen that the resource name lacks.
        const auto name = "tosequence" + juce::String (k).paddedLeft ('0', 3) + "_png";
        EXPECT_EQ (juce::String (MorventAnimation::namedResourceList[k]), name);
        EXPECT_EQ (juce::String (MorventAnimation::originalFilenames[k]), "to-sequence" + juce::String (k).paddedLeft ('0', 3) + ".png");

        int size = 0;
        const auto* data = MorventAnimation::getNamedResource (MorventAnimation::namedResourceList[k], size);
        ASSERT_NE (data, nullptr);
        const auto d = decode (data, size);
        ASSERT_EQ (d.image.getWidth(), 960);
        ASSERT_EQ (d.image.getHeight(), 510);
        EXPECT_EQ (d.colourType, rgba);

        const auto area = visibleArea (d.image);
        EXPECT_TRUE (contentArea.contains (area)) << area.toString();
        EXPECT_GT (area.getWidth(), 600) << area.toString();

        if (k == 0)
            first = d.image;

        // False for frame 0, which has no neighbour yet, so 359 steps are measured.
        if (previous.isValid())
        {
            // Mean change per pixel between neighbours: small, never a jump.
            const juce::Image::BitmapData a (previous, juce::Image::BitmapData::readOnly), b (d.image, juce::Image::BitmapData::readOnly);
            double sum = 0.0;
            // Every third pixel each way within the content area is enough for a mean.
            for (int y = 99; y < 510; y += 3)
                for (int x = 0; x < 722; x += 3)
                {
                    const auto pa = a.getPixelColour (x, y), pb = b.getPixelColour (x, y);
                    // Brightness and alpha both run from 0 to 1. Counting alpha as well catches an
                    // outline that moves without a change of brightness.
                    sum += std::abs (pa.getBrightness() - pb.getBrightness()) + std::abs (pa.getFloatAlpha() - pb.getFloatAlpha());
                }
            const auto step = sum / ((411 / 3) * (722 / 3));
            largestStep = juce::jmax (largestStep, step);
            totalMovement += step;
        }

        previous = d.image;
    }

    // The last frame repeats the first, so going round from 359 to 0 is no step at all, and the
    // way back to the start is covered by the step from 358 to 359.
    EXPECT_TRUE (samePixels (first, previous)) << "frame 359 differs from frame 0";
    EXPECT_LT (largestStep, 0.02);
    // Keeps 360 equal frames from passing as a smooth loop. Over 359 steps, 0.5 is a mean of about
    // 0.0014 a step, far below the limit for a single one.
    EXPECT_GT (totalMovement, 0.5) << "the scene hardly moves";
}

TEST (Resources, KnobDiscIsCentredUnderTheKnob)
{
    // The knob's bounds at 960 x 510 are 867, 428, 49 x 48: centre 891.5, 452.
    const auto mask = decode (MorventStaticImages::rightmask_png, MorventStaticImages::rightmask_pngSize).image;
    // The disc is told from its surroundings by being fully opaque and dark, so a lighter or
    // slightly transparent disc would not be found.
    const auto dark = [&] (int x, int y)
    {
        const auto c = mask.getPixelAt (x, y);
        return c.getAlpha() == 255 && c.getPerceivedBrightness() < 0.3f;
    };

    // If no dark pixel is found these values remain, and their middle, 4999.5, fails the checks
    // below.
    int left = 9999, right = 0, top = 9999, bottom = 0;
    // One row and one column through the centre are scanned, each from 3 pixels before the knob's
    // bounds to 3 after: 867 - 3 = 864 and 867 + 49 + 3 = 919.
    for (int x = 864; x <= 919; ++x)
        if (dark (x, 452)) { left = juce::jmin (left, x); right = juce::jmax (right, x + 1); }
    for (int y = 425; y <= 479; ++y)
        if (dark (891, y)) { top = juce::jmin (top, y); bottom = juce::jmax (bottom, y + 1); }

    // Right is one past the last dark pixel, so a disc from 867 up to 916 has its middle at 891.5.
    EXPECT_NEAR ((left + right) * 0.5, 891.5, 1.0);
    EXPECT_NEAR ((top + bottom) * 0.5, 452.0, 1.0);
    EXPECT_NEAR (right - left, 48, 3);
}

TEST (Resources, LookupsByNameAndByPointer)
{
    // A size no lookup should give, so that one which leaves it untouched is noticed.
    int size = -1;
    // Compares addresses, not text: the lookup must return the embedded array itself.
    EXPECT_EQ (MorventStaticImages::getNamedResource ("bg_png", size), MorventStaticImages::bg_png);
    EXPECT_EQ (size, MorventStaticImages::bg_pngSize);
    EXPECT_EQ (MorventAnimation::getNamedResource ("tosequence359_png", size), MorventAnimation::tosequence359_png);
    EXPECT_EQ (size, MorventAnimation::tosequence359_pngSize);

    // File name instead of resource name, wrong case, no name, a name from the other set and one
    // past the last frame.
    const char* misses[] = { "bg.png", "BG_PNG", "Bg_png", "", nullptr, "tosequence000_png", "tosequence360_png" };
    for (auto* name : misses)
    {
        size = -1;
        // The message needs its own word for the null name, which can't be printed as text.
        EXPECT_EQ (MorventStaticImages::getNamedResource (name, size), nullptr) << (name != nullptr ? name : "null");
        EXPECT_EQ (size, 0);
    }

    size = -1;
    EXPECT_EQ (MorventAnimation::getNamedResource ("bg_png", size), nullptr);
    EXPECT_EQ (size, 0);

    EXPECT_STREQ (MorventStaticImages::getNamedResourceOriginalFilename (MorventStaticImages::namedResourceList[4]), "info-button-pressed.png");
    EXPECT_STREQ (MorventStaticImages::getNamedResourceOriginalFilename (MorventStaticImages::namedResourceList[0]), "bg.png");
    EXPECT_STREQ (MorventAnimation::getNamedResourceOriginalFilename (MorventAnimation::namedResourceList[42]), "to-sequence042.png");

    // This framework version compares the text, so an equal name elsewhere matches too.
    const std::string copy = MorventStaticImages::namedResourceList[4];
    // The copy has the same text at another address, so a lookup comparing pointers would miss it.
    EXPECT_STREQ (MorventStaticImages::getNamedResourceOriginalFilename (copy.c_str()), "info-button-pressed.png");
    // The lookup goes from resource name to file name only; a file name finds nothing.
    EXPECT_EQ (MorventStaticImages::getNamedResourceOriginalFilename ("info-button-pressed.png"), nullptr);

    // The font file's exact length in bytes, which has to be updated along with the font.
    EXPECT_EQ (MorventFonts::PoppinsSemiBold_ttfSize, 155232);
}

TEST (Resources, FontIsTheEmbeddedTypefaceMadeOnce)
{
    const auto a = Fonts::font (22.4f);
    const auto b = Fonts::font (15.2f);

    EXPECT_FLOAT_EQ (a.getHeight(), 22.4f);
    EXPECT_FLOAT_EQ (b.getHeight(), 15.2f);
    EXPECT_EQ (a.getTypefaceName(), "Poppins");
    EXPECT_EQ (a.getTypefacePtr()->getStyle(), "SemiBold");
    // Both heights must share one typeface object, and so must a repeated request for the same
    // height.
    EXPECT_EQ (a.getTypefacePtr().get(), b.getTypefacePtr().get());
    EXPECT_EQ (Fonts::font (22.4f).getTypefacePtr().get(), a.getTypefacePtr().get());
}

TEST (Resources, The2xSetIsTheSameDrawingAtTwiceTheResolution)
{
    // Every picture the editor draws is in the 2x set under the same name,
    // with the same PNG layout, at twice the size, its content where the 1x
    // picture's is, and looking the same when brought down to 1x.
    std::vector<juce::String> names;
    // The logo has no 2x version, which is also why the 2x list is expected to be one shorter.
    for (int i = 0; i < MorventStaticImages::namedResourceListSize; ++i)
        if (juce::String (MorventStaticImages::namedResourceList[i]) != "logo_png")
            names.push_back (MorventStaticImages::namedResourceList[i]);
    for (auto k : { 0, 123, 250 })
        names.push_back (MorventAnimation::namedResourceList[k]);

    EXPECT_EQ (MorventStaticImages2x::namedResourceListSize, MorventStaticImages::namedResourceListSize - 1);
    EXPECT_EQ (MorventAnimation2x::namedResourceListSize, MorventAnimation::namedResourceListSize);

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        // Looks among the still pictures first and then among the frames. This relies on a failed
        // lookup returning null.
        const auto encoded = [&] (const ImageSet& set)
        {
            StoredPicture image;
            const auto twice = set.scale != 1;
            image.data = (twice ? MorventStaticImages2x::getNamedResource : MorventStaticImages::getNamedResource) (name.toRawUTF8(), image.size);
            if (image.data == nullptr)
                image.data = (twice ? MorventAnimation2x::getNamedResource : MorventAnimation::getNamedResource) (name.toRawUTF8(), image.size);
            return image;
        };

        const auto one = encoded (ImageSet::standard), two = encoded (ImageSet::doubled);
        // Only the 2x data is checked, as the names were taken from the 1x lists.
        ASSERT_NE (two.data, nullptr);
        const auto d1 = decode (one.data, one.size), d2 = decode (two.data, two.size);
        ASSERT_EQ (d2.image.getBounds(), d1.image.getBounds() * 2);
        EXPECT_EQ (d2.colourType, d1.colourType);

        const auto area1 = visibleArea (d1.image), area2 = visibleArea (d2.image);
        // The tolerance is in 2x pixels, so 1.5 pixels at 1x: a left edge at 349 may lie from 695
        // to 701.
        EXPECT_LE (std::abs (area2.getX() - 2 * area1.getX()), 3) << area2.toString() << " against " << area1.toString();
        EXPECT_LE (std::abs (area2.getRight() - 2 * area1.getRight()), 3) << area2.toString() << " against " << area1.toString();
        EXPECT_LE (std::abs (area2.getY() - 2 * area1.getY()), 3) << area2.toString() << " against " << area1.toString();
        EXPECT_LE (std::abs (area2.getBottom() - 2 * area1.getBottom()), 3) << area2.toString() << " against " << area1.toString();

        // Halved, the 2x picture differs from the 1x one by little on average
        // (the grain and the edges' antialiasing differ).
        const auto halved = d2.image.rescaled (d1.image.getWidth(), d1.image.getHeight(), juce::Graphics::highResamplingQuality);
        double difference = 0.0;
        for (int y = 0; y < d1.image.getHeight(); y += 2)
            for (int x = 0; x < d1.image.getWidth(); x += 2)
            {
                const auto a = d1.image.getPixelAt (x, y), b = halved.getPixelAt (x, y);
                // The brightness difference is weighted by the mean alpha, so the colour of clear
                // pixels doesn't count. Brightness 0.5 against 0.7, both at alpha 0.5, adds 0.2 *
                // 1.0 * 0.5 = 0.1; a difference in alpha is added in full.
                difference += std::abs (a.getBrightness() - b.getBrightness()) * (a.getFloatAlpha() + b.getFloatAlpha()) * 0.5
                              + std::abs (a.getFloatAlpha() - b.getFloatAlpha());
            }
        // Divided by the number of pixels sampled, every second one each way: 480 * 255 for a
        // canvas of 960 x 510.
        EXPECT_LT (difference / ((d1.image.getWidth() / 2) * (d1.image.getHeight() / 2)), 0.015);
    }
}
