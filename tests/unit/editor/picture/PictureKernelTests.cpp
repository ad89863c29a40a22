// The picture's vector kernels against the framework's own drawing, pixel
// for pixel, on every instruction set: the frame stretched at fractional
// offsets (edges, partly covered pixels, clips) and still layers blended.

#include "editor/picture/FrameFill.h"
#include "editor/PictureCache.h"
#include "EveryInstructionSet.h"
#include "TestImages.h"
#include "resources/MVImages.h"
#include "editor/picture/PictureKernels.h"

#include <gtest/gtest.h>

namespace
{
// The conversion matters: fillFrame turns down a source that is not ARGB, as a test below shows.
juce::Image animationFrame()
{
    int size = 0;
    const auto* data = MorventAnimation::getNamedResource ("tosequence100_png", size);
    return juce::ImageFileFormat::loadFrom (data, (size_t) size).convertedToFormat (juce::Image::ARGB);
}
} // namespace

// Each case is drawn twice over the same noise, by the framework under a clip and by fillFrame
// given that clip, then compared in the needed columns over the picture's full height. Rows above
// or below the clip must therefore still hold the noise.
TEST (PictureKernels, FrameFillGivesTheFrameworksPixels)
{
    const auto frame = animationFrame();
    const auto small = noise (37, 23, juce::Image::ARGB, 1);
    const auto stretch = [] (const juce::Image& image, juce::Rectangle<float> area)
    {
        // Width and height are scaled separately: 37 by 23 stretched to 300 by 170 is about 8.11
        // times across and 7.39 times down.
        return juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit).getTransformToFit (image.getBounds().toFloat(), area);
    };

    struct Case
    {
        const char* name;
        // A reference, so the images above must outlive the table of cases.
        const juce::Image& source;
        juce::AffineTransform transform;
        juce::Rectangle<int> picture, clip;
        // The end is not included. Columns outside may come out differently from the framework's
        // and are not compared.
        juce::Range<int> needed; // the columns that must come out right
        // False for the shift by (-3.0, 2.06), which counts as whole pixels. On RGB fillFrame
        // returns false for such a shift, and the assertion that it painted would end the test.
        bool rgbToo = true;      // a blit by whole pixels is left to the framework on RGB
    };

    // In "666 wide" the clip starts at row 61 and runs to 61 + 293 = 354, the picture's bottom,
    // and columns 0 to 512 must match. In "enlarged and clipped" the outline runs from -40.2 to
    // 370.8 across a picture 320 wide, so its sides are out of sight.
    const Case cases[] = {
        // The editor's own: the frame stretched to the window, jittered by a
        // fraction, over whole rows, of which the animated area is needed.
        { "666 wide", frame, stretch (frame, { 0.37f, -1.11f, 666.0f, 354.0f }), { 666, 354 }, { 0, 61, 666, 293 }, { 0, 513 } },
        { "800 wide", frame, stretch (frame, { -1.11f, 0.74f, 800.0f, 425.0f }), { 800, 425 }, { 0, 77, 800, 300 }, { 0, 616 } },
        { "800 wide, all needed", frame, stretch (frame, { -1.11f, 0.74f, 800.0f, 425.0f }), { 800, 425 }, { 0, 77, 800, 300 }, { 0, 800 } },
        { "canvas size, shifted", frame, juce::AffineTransform::translation (0.37f, -0.74f), { 960, 510 }, { 0, 92, 960, 418 }, { 0, 739 } },
        { "canvas size, shifted by whole pixels", frame, juce::AffineTransform::translation (-3.0f, 2.06f), { 960, 510 }, { 0, 92, 960, 418 }, { 0, 739 }, false },
        // Every edge in sight: the outline's partly covered pixels, the
        // source's last row and column, and clips and needed columns that
        // cut the outline.
        { "shifted by a fraction", small, juce::AffineTransform::translation (5.3f, 7.6f), { 60, 40 }, { 0, 0, 60, 40 }, { 0, 60 } },
        { "enlarged", small, stretch (small, { 5.3f, 7.6f, 300.0f, 170.0f }), { 320, 190 }, { 0, 0, 320, 190 }, { 0, 320 } },
        { "enlarged and clipped", small, stretch (small, { -40.2f, -12.9f, 411.0f, 230.0f }), { 320, 190 }, { 17, 3, 250, 181 }, { 40, 210 } },
        { "shrunk", frame, stretch (frame, { 3.5f, 2.25f, 411.0f, 219.0f }), { 420, 230 }, { 0, 0, 420, 230 }, { 2, 415 } },
    };

    onEveryInstructionSet ([&]
    {
        for (const auto& c : cases)
        {
            for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
            {
                if (format == juce::Image::RGB && ! c.rgbToo)
                    continue;

                SCOPED_TRACE (juce::String (c.name) + (format == juce::Image::ARGB ? ", ARGB" : ", RGB"));
                // Noise, not a clear picture, so that partly covered edge pixels show whether they
                // were blended with what lay beneath.
                const auto background = noise (c.picture.getWidth(), c.picture.getHeight(), format, 2);

                auto expected = background.createCopy();
                {
                    juce::Graphics g (expected);
                    g.reduceClipRegion (c.clip);
                    g.drawImageTransformed (c.source, c.transform);
                }

                auto painted = background.createCopy();
                ASSERT_TRUE (fillFrame (painted, c.source, c.transform, c.clip, c.needed));
                // Moving the left edge keeps the right one where it was, so the two calls together
                // cut the picture to the needed columns: 40 to 209 in the clipped case.
                const auto needed = c.picture.withLeft (c.needed.getStart()).withRight (c.needed.getEnd());
                EXPECT_TRUE (samePixels (painted.getClippedImage (needed), expected.getClippedImage (needed)));
            }
        }
    });
}

// A false return means the caller must draw the frame through the framework, so the picture has to
// be left as it was.
TEST (PictureKernels, FrameFillLeavesWhatItCannotMatchToTheFramework)
{
    const auto source = noise (16, 16, juce::Image::ARGB, 3);
    auto picture = noise (64, 64, juce::Image::ARGB, 4);
    const auto before = picture.createCopy();

    // The mirrored source still lands in sight, from x = 40 back to 40 - 32 = 8, so it is refused
    // for its direction and not for having nothing to paint.
    for (const auto& transform : { juce::AffineTransform::rotation (0.3f).scaled (2.0f), // turned
                                   juce::AffineTransform::scale (-2.0f, 2.0f).translated (40.0f, 0.0f) }) // mirrored
        EXPECT_FALSE (fillFrame (picture, source, transform, picture.getBounds(), { 0, 64 }));

    EXPECT_FALSE (fillFrame (picture, noise (16, 16, juce::Image::RGB, 5), juce::AffineTransform::scale (1.5f), picture.getBounds(), { 0, 64 }));

    auto rgb = noise (64, 64, juce::Image::RGB, 6);
    // The same kind of shift is accepted on an ARGB picture in the test above; only the RGB target
    // makes the difference.
    EXPECT_FALSE (fillFrame (rgb, source, juce::AffineTransform::translation (3.0f, 5.0f), rgb.getBounds(), { 0, 64 }));
    // This picture was the target of the first three calls, so one comparison covers them all.
    EXPECT_TRUE (samePixels (picture, before));
}

// The framework's result comes from drawLayer. It is compared with blendLayer, which works in
// place, and with blendRowOver, which reads its background from another image.
TEST (PictureKernels, LayerBlendGivesTheFrameworksPixels)
{
    onEveryInstructionSet ([]
    {
        // Widths that leave every remainder of the four-pixel steps.
        for (const auto width : { 1, 5, 66, 203 })
        {
            ScaledLayer layer;
            layer.pixels = noise (width, 9, juce::Image::ARGB, width);
            layer.position = { 7, 3 };

            // Stretches of opaque and of clear pixels, as the editor's layers have.
            for (int y = 0; y < 9; y += 3)
                for (int x = 0; x < width; ++x)
                {
                    // Rows 0, 3 and 6 are opaque in their left half, the rows below them are clear
                    // from a third on, and the others stay noise. At width 66 the changes come at
                    // x = 33 and x = 22, both inside a step of four. At width 1 no pixel is made
                    // opaque, but rows 1, 4 and 7 are wholly clear.
                    if (x < width / 2)
                        layer.pixels.setPixelAt (x, y, layer.pixels.getPixelAt (x, y).withAlpha ((juce::uint8) 255));

                    if (x >= width / 3)
                        layer.pixels.setPixelAt (x, y + 1, juce::Colours::transparentBlack);
                }
            const auto background = noise (240, 20, juce::Image::ARGB, 6);
            // The layer starts at y = 3 and the clip at y = 5, so its first two rows are cut and
            // blending must begin at its row 2.
            const juce::Rectangle<int> clip (2, 5, 236, 15);

            auto expected = background.createCopy();
            {
                juce::Graphics g (expected);
                drawLayer (g, layer, clip);
            }

            auto painted = background.createCopy();
            blendLayer (painted, layer, clip);
            EXPECT_TRUE (samePixels (painted, expected)) << width;

            // Over pixels read from elsewhere, into a row that holds others.
            const auto area = (layer.pixels.getBounds() + layer.position).getIntersection (clip);
            // Other noise than the background's: a kernel that blended with what the target row
            // already holds would give other pixels than expected.
            auto elsewhere = noise (240, 20, juce::Image::ARGB, 7);
            {
                const juce::Image::BitmapData to (elsewhere, juce::Image::BitmapData::readWrite), under (background, juce::Image::BitmapData::readOnly),
                    from (layer.pixels, juce::Image::BitmapData::readOnly);

                // The target and the background share the picture's coordinates, while the layer's
                // are less its position: picture pixel (7, 5) is layer pixel (0, 2).
                for (int y = area.getY(); y < area.getBottom(); ++y)
                    picturekernels::blendRowOver (to.getPixelPointer (area.getX(), y), under.getPixelPointer (area.getX(), y),
                                                  from.getPixelPointer (area.getX() - layer.position.x, y - layer.position.y), area.getWidth());
            }
            // Outside the area this image still holds its own noise, so only the area can be
            // compared.
            EXPECT_TRUE (samePixels (elsewhere.getClippedImage (area), expected.getClippedImage (area))) << width;
        }
    });
}

// fillSteps can start anywhere along a span, so its values are checked against the tail of a span
// stepped from the beginning.
TEST (PictureKernels, StepsFollowTheFrameworksStepByStepInterpolation)
{
    // The framework's interpolator steps one at a time, carrying the remainder.
    const auto stepByStep = [] (picturekernels::Steps s, int count)
    {
        std::vector<int> values;

        for (int i = 0; i < count; ++i)
        {
            // The value is taken before the step, so the first one is the starting n itself.
            values.push_back (s.n);
            // For a rise of 10 in 3 steps, step is 3, remainder 1 and modulo starts at -2. It goes
            // to -1, 0 and 1, and only the last is above zero, so n has risen by 3, 6 and then 10.
            s.modulo += s.remainder;
            s.n += s.step;

            if (s.modulo > 0)
            {
                s.modulo -= s.numSteps;
                ++s.n;
            }
        }

        return values;
    };

    // The seed is fixed, so a failure comes back on the next run. The generator is shared, so each
    // instruction set goes on with new spans.
    juce::Random random (7);

    onEveryInstructionSet ([&]
    {
        // Spans of both precisions, rising and falling, from a few pixels to
        // wider than any window.
        for (const auto numSteps : { 1, 3, 17, 616, 2047, 2048, 2049, 5000 })
        {
            for (int trial = 0; trial < 20; ++trial)
            {
                const auto n1 = random.nextInt (500000) - 250000;
                // Two trials step by whole amounts (no remainder to carry).
                const auto n2 = trial == 0 ? n1 : trial == 1 ? n1 + 3 * numSteps : n1 + random.nextInt (numSteps * 600) - numSteps * 100;

                // Set up as the framework does.
                picturekernels::Steps s;
                s.numSteps = numSteps;
                s.step = (n2 - n1) / numSteps;
                s.remainder = s.modulo = (n2 - n1) % numSteps;
                s.n = n1 - 128;
                // This keeps the remainder from 1 to numSteps, so a step never carries more than
                // one. A fall of 10 in 3 steps gives step -4 and remainder 2, and n falls by 3, 7
                // and 10. With no remainder, step is one too low and every step carries.
                if (s.modulo <= 0)
                {
                    s.modulo += numSteps;
                    s.remainder += numSteps;
                    --s.step;
                }
                s.modulo -= numSteps;

                const auto expected = stepByStep (s, numSteps);
                // Below numSteps, so at least one value is asked for; at 0 the whole span is.
                const auto first = random.nextInt (numSteps);
                std::vector<int> values ((size_t) (numSteps - first));
                // The state passed in is that of the span's start, so the kernel has to work out n
                // and modulo at the first value by itself.
                picturekernels::fillSteps (s, first, numSteps - first, values.data());

                ASSERT_TRUE (std::equal (values.begin(), values.end(), expected.begin() + first)) << numSteps << " steps from " << n1 << " to " << n2;
            }
        }
    });
}

// The picture is made opaque all over and copied in several areas; then one pixel is made slightly
// transparent, and only areas that hold it must be refused.
TEST (PictureKernels, OpaqueCopyIsThePictureWhereItIsOpaqueAndNothingElsewhere)
{
    onEveryInstructionSet ([]
    {
        PictureCache cache;
        // A reference to the cache's own picture, so the pixel changed further down is changed in
        // what opaqueCopy reads.
        auto& picture = cache.picture ({ 0, 0, 203, 40 });
        {
            juce::Graphics g (picture);
            // RGB noise has no alpha, so drawing it over the full 203 by 40 leaves every pixel
            // opaque.
            g.drawImageAt (noise (203, 40, juce::Image::RGB, 8), 0, 0);
        }

        // Widths that leave every remainder of the four-pixel steps.
        for (const auto area : { juce::Rectangle<int> (0, 0, 203, 40), { 5, 3, 1, 7 }, { 17, 2, 6, 30 }, { 1, 1, 201, 38 }, { 90, 10, 13, 5 } })
        {
            const auto* copy = cache.opaqueCopy (area);
            ASSERT_NE (copy, nullptr) << area.toString();
            // The area is given in the picture's coordinates but the copy starts at (0, 0): for
            // the area at (17, 2), copy pixel (0, 0) is picture pixel (17, 2).
            ASSERT_EQ (copy->getBounds(), area.withZeroOrigin());

            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                    ASSERT_EQ (copy->getPixelAt (x, y), picture.getPixelAt (area.getX() + x, area.getY() + y)) << area.toString();
        }

        juce::Image::BitmapData (picture, juce::Image::BitmapData::writeOnly).setPixelColour (100, 20, juce::Colour (0xfe101010));
        // The area spans x from 90 to 102 and y from 10 to 24, so it holds the pixel at (100, 20),
        // whose alpha of 254 is enough to refuse the copy.
        EXPECT_EQ (cache.opaqueCopy ({ 90, 10, 13, 15 }), nullptr);
        // The pixel by itself, too narrow for a step of four, so the check must cover the tail as
        // well.
        EXPECT_EQ (cache.opaqueCopy ({ 100, 20, 1, 1 }), nullptr);
        // Columns 90 to 99 end just before the changed pixel, so the copy is given again: a
        // refusal holds for the area asked for, not for the whole picture.
        EXPECT_NE (cache.opaqueCopy ({ 90, 10, 10, 15 }), nullptr);
    });
}
