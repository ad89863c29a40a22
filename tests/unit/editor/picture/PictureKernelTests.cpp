// The picture's vector kernels against the framework's own drawing, on every
// instruction set: the frame resampled at fractional offsets (edges, partly
// covered pixels, clips) within its tolerance, and still layers blended
// pixel for pixel.

#include "editor/FrameStore.h"
#include "editor/StillLayers.h"
#include "editor/picture/FrameResampler.h"
#include "editor/picture/PictureKernels.h"
#include "resources/MVImages.h"
#include "EveryInstructionSet.h"
#include "PicturePacker.h"
#include "TestImages.h"

#include <gtest/gtest.h>

namespace
{
juce::Image animationFrame()
{
    int size = 0;
    const auto* data = MorventAnimation::getNamedResource ("tosequence100_png", size);
    return juce::ImageFileFormat::loadFrom (data, (size_t) size).convertedToFormat (juce::Image::ARGB);
}

} // namespace

TEST (PictureKernels, FrameResamplerGivesTheFrameworksPictureWithinItsTolerance)
{
    const auto frame = animationFrame();
    const auto small = noise (37, 23, juce::Image::ARGB, 1);

    struct Case
    {
        const char* name;
        const juce::Image& source;
        juce::Rectangle<float> placed;
        juce::Rectangle<int> picture, clip;
        bool exact = false; // shifted by whole pixels: the frame's own pixels
    };

    const Case cases[] = {
        // The editor's own: the frame stretched to the window, jittered by a
        // fraction, in the animated area.
        { "666 wide", frame, { 0.37f, -1.11f, 666.0f, 354.0f }, { 666, 354 }, { 0, 61, 513, 232 } },
        { "800 wide", frame, { -1.11f, 0.74f, 800.0f, 425.0f }, { 800, 425 }, { 0, 77, 800, 223 } },
        { "canvas size, shifted", frame, { 0.37f, -0.74f, 960.0f, 510.0f }, { 960, 510 }, { 0, 92, 739, 326 } },
        { "canvas size, within 1/8 pixel of a whole one", frame, { -3.0f, 2.06f, 960.0f, 510.0f }, { 960, 510 }, { 0, 92, 739, 326 }, true },
        // Every edge in sight: the outline's partly covered pixels, the
        // source's last row and column, and clips that cut the outline.
        { "shifted by a fraction", small, { 5.3f, 7.6f, 37.0f, 23.0f }, { 60, 40 }, { 0, 0, 60, 40 } },
        { "enlarged", small, { 5.3f, 7.6f, 300.0f, 170.0f }, { 320, 190 }, { 0, 0, 320, 190 } },
        { "enlarged and clipped", small, { -40.2f, -12.9f, 411.0f, 230.0f }, { 320, 190 }, { 40, 3, 170, 178 } },
        { "shrunk", frame, { 3.5f, 2.25f, 411.0f, 219.0f }, { 420, 230 }, { 2, 0, 413, 230 } },
    };

    onEveryInstructionSet ([&]
    {
        for (const auto& c : cases)
        {
            // The source read as the editor reads a frame: packed as the build packs it.
            const auto stored = picturepacker::pack (picturepacker::runsOf (c.source));
            const auto packed = PackedPicture::inStore (stored.data(), stored.size());
            ASSERT_TRUE (packed.isValid()) << c.name;
            const auto background = noise (c.picture.getWidth(), c.picture.getHeight(), juce::Image::ARGB, 2);

            auto expected = background.createCopy();
            {
                juce::Graphics g (expected);
                g.reduceClipRegion (c.clip);
                g.drawImageTransformed (c.source, juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                                                      .getTransformToFit (c.source.getBounds().toFloat(), c.placed));
            }

            // Blended in place and from the pixels under it.
            for (const auto fromUnder : { false, true })
            {
                SCOPED_TRACE (juce::String (c.name) + (fromUnder ? ", from under" : ", in place"));
                FrameRows rows (c.source.getWidth(), c.source.getHeight());
                FrameResampler resampler (c.source.getWidth(), c.source.getHeight(), c.placed, c.clip.getHorizontalRange());
                rows.read (&packed, resampler.areaRead (c.clip.getY(), c.clip.getBottom()));
                auto painted = fromUnder ? noise (c.picture.getWidth(), c.picture.getHeight(), juce::Image::ARGB, 3) : background.createCopy();
                {
                    const juce::Image::BitmapData out (painted, juce::Image::BitmapData::readWrite), under (background, juce::Image::BitmapData::readOnly);

                    for (auto y = c.clip.getY(); y < c.clip.getBottom(); ++y)
                    {
                        auto* row = out.getPixelPointer (c.clip.getX(), y);
                        const auto* below = fromUnder ? under.getPixelPointer (c.clip.getX(), y) : row;

                        if (resampler.rows().contains (y))
                            resampler.drawRow (y, rows, row, below);
                        else if (fromUnder)
                            std::memcpy (row, below, (size_t) c.clip.getWidth() * 4);
                    }
                }

                const auto inClip = [&] (const juce::Image& image) { return image.getClippedImage (c.clip); };
                EXPECT_TRUE (c.exact ? samePixels (inClip (painted), inClip (expected)) : nearPixels (inClip (painted), inClip (expected)));
            }
        }
    });
}

TEST (PictureKernels, TheFramesToleranceStillSeesAFrameDrawnOnePixelOff)
{
    // The editor's frame, stretched to 800 wide, against itself a pixel to
    // the right or down: the tolerance must not pass that.
    const auto frame = animationFrame();
    const auto drawn = [&] (juce::Point<float> offset)
    {
        juce::Image picture (juce::Image::ARGB, 800, 425, true);
        juce::Graphics (picture).drawImage (frame, juce::Rectangle<float> (800.0f, 425.0f) + offset, juce::RectanglePlacement::stretchToFit);
        return picture;
    };

    const auto inPlace = drawn ({});
    EXPECT_FALSE (nearPixels (drawn ({ 1.0f, 0.0f }), inPlace));
    EXPECT_FALSE (nearPixels (drawn ({ 0.0f, 1.0f }), inPlace));
}

TEST (PictureKernels, AnUnstretchedLineGivesTheStretchingPathsPixels)
{
    // A line whose positions step by whole pixels takes its own path; it
    // must give the very pixels of the path that steps pixel by pixel.
    const auto source = noise (260, 4, juce::Image::ARGB, 4);
    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    std::vector<std::int16_t> columns ((size_t) (source.getWidth() + 2) * 4);
    std::vector<juce::uint8> span (260 * 4);

    onEveryInstructionSet ([&]
    {
        // Widths that leave every remainder of the vectors' pixel counts, at
        // fractions from none to nearly a whole pixel, running to the edge.
        for (const auto width : { 1, 3, 7, 16, 33, 250, 258 })
            for (const auto fraction : { 0, 1, 128, 255 })
            {
                std::vector<int> positions ((size_t) width);

                for (int i = 0; i < width; ++i)
                    positions[(size_t) i] = (i + 1) * 256 + fraction;

                const auto drawn = [&] (bool wholeSteps)
                {
                    auto picture = noise (width, 1, juce::Image::ARGB, 5);
                    const juce::Image::BitmapData to (picture, juce::Image::BitmapData::readWrite);
                    picturekernels::Line line;
                    line.source = from.data;
                    line.sourceLineStride = from.lineStride;
                    line.maxX = from.width - 1;
                    line.maxY = from.height - 1;
                    line.hiResX = positions.data();
                    line.hiResY = 256 + 77;
                    line.wholeSteps = wholeSteps;
                    line.dest = to.data;
                    line.numPixels = width;
                    picturekernels::blendLine (line, columns.data(), span.data());
                    return picture;
                };

                EXPECT_TRUE (samePixels (drawn (true), drawn (false))) << width << " wide, " << fraction << "/256 off";
            }
    });
}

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
                    if (x < width / 2)
                        layer.pixels.setPixelAt (x, y, layer.pixels.getPixelAt (x, y).withAlpha ((juce::uint8) 255));

                    if (x >= width / 3)
                        layer.pixels.setPixelAt (x, y + 1, juce::Colours::transparentBlack);
                }
            const auto background = noise (240, 20, juce::Image::ARGB, 6);
            const juce::Rectangle<int> clip (2, 5, 236, 15);

            auto expected = background.createCopy();
            {
                juce::Graphics g (expected);
                drawLayer (g, layer, clip);
            }

            // In place, row by row.
            const auto area = (layer.pixels.getBounds() + layer.position).getIntersection (clip);
            auto painted = background.createCopy();
            {
                const juce::Image::BitmapData to (painted, juce::Image::BitmapData::readWrite), from (layer.pixels, juce::Image::BitmapData::readOnly);

                for (int y = area.getY(); y < area.getBottom(); ++y)
                    picturekernels::blendRow (to.getPixelPointer (area.getX(), y), from.getPixelPointer (area.getX() - layer.position.x, y - layer.position.y),
                                              area.getWidth());
            }
            EXPECT_TRUE (samePixels (painted, expected)) << width;

            // Over pixels read from elsewhere, into a row that holds others.
            auto elsewhere = noise (240, 20, juce::Image::ARGB, 7);
            {
                const juce::Image::BitmapData to (elsewhere, juce::Image::BitmapData::readWrite), under (background, juce::Image::BitmapData::readOnly),
                    from (layer.pixels, juce::Image::BitmapData::readOnly);

                for (int y = area.getY(); y < area.getBottom(); ++y)
                    picturekernels::blendRowOver (to.getPixelPointer (area.getX(), y), under.getPixelPointer (area.getX(), y),
                                                  from.getPixelPointer (area.getX() - layer.position.x, y - layer.position.y), area.getWidth());
            }
            EXPECT_TRUE (samePixels (elsewhere.getClippedImage (area), expected.getClippedImage (area))) << width;
        }
    });
}

TEST (PictureKernels, OpaqueRowsCopyToRGBAndOthersAreRefused)
{
    onEveryInstructionSet ([]
    {
        const auto picture = noise (203, 1, juce::Image::RGB, 8).convertedToFormat (juce::Image::ARGB);
        const juce::Image::BitmapData from (picture, juce::Image::BitmapData::readOnly);
        std::vector<juce::uint8> rgb (203 * 3 + 16);

        // Widths that leave every remainder of the four-pixel steps.
        for (const auto& [left, width] : { std::pair { 0, 203 }, { 5, 1 }, { 17, 6 }, { 1, 201 }, { 90, 13 }, { 3, 7 } })
        {
            ASSERT_TRUE (picturekernels::opaqueRowToRGB (rgb.data(), from.getPixelPointer (left, 0), width)) << width;

            for (int x = 0; x < width; ++x)
                ASSERT_EQ (0, std::memcmp (rgb.data() + x * 3, from.getPixelPointer (left + x, 0), 3)) << left << ", " << width << ": " << x;
        }

        // One pixel not quite opaque, wherever it falls in the steps.
        for (const auto at : { 0, 1, 3, 4, 100, 199, 202 })
        {
            auto row = picture.createCopy();
            juce::Image::BitmapData (row, juce::Image::BitmapData::writeOnly).setPixelColour (at, 0, juce::Colour (0xfe101010));
            EXPECT_FALSE (picturekernels::opaqueRowToRGB (rgb.data(), juce::Image::BitmapData (row, juce::Image::BitmapData::readOnly).data, 203)) << at;
            EXPECT_FALSE (picturekernels::isOpaqueRow (juce::Image::BitmapData (row, juce::Image::BitmapData::readOnly).data, 203)) << at;
        }

        EXPECT_TRUE (picturekernels::isOpaqueRow (from.data, 203));
    });
}
