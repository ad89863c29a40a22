// The editor's PNG reader against the framework's: every layout a PNG can
// have, and the editor's own pictures, pixel for pixel; pictures it cannot
// read.
#include "editor/picture/PagedImage.h"
#include "editor/picture/PngReader.h"
#include "resources/MVImages.h"
#include "TestImages.h"

#include <MorventAnimation2x.h>

#include <gtest/gtest.h>
#include <png.h>

#include <vector>

namespace
{
// One line of the layout table below. colourType and depth go into the PNG header as they stand,
// so they must be a pair the PNG standard allows: a palette goes up to 8 bits, RGB has 8 or 16.
struct Layout
{
    const char* name;
    int colourType, depth;
    // Asks for a tRNS chunk. It stays false for the two types with an alpha channel, where the
    // standard forbids that chunk.
    bool transparency;
    int interlace = PNG_INTERLACE_NONE;
};

// A PNG of random samples in a layout: random palette entries, and where
// asked the palette's alphas or a colour key that the first pixel matches.
std::vector<char> randomPng (const Layout& layout, int width, int height, int seed)
{
    juce::Random random (seed);
    const auto channels = layout.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : layout.colourType == PNG_COLOR_TYPE_RGB ? 3
                        : layout.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    // Rows are packed and rounded up to a whole byte: 37 grey pixels of 1 bit take (37 + 7) / 8 =
    // 5 bytes, of 4 bits (148 + 7) / 8 = 19.
    const auto rowBytes = (size_t) (width * channels * layout.depth + 7) / 8;
    std::vector<png_byte> rows (rowBytes * (size_t) height);

    // Random bytes make valid palette indices too, as the palette written has an entry for each
    // index its depth can hold.
    for (auto& byte : rows)
        byte = (png_byte) random.nextInt (256);

    std::vector<char> out;
    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png);
    png_set_write_fn (png, &out, [] (png_structp p, png_bytep data, png_size_t n)
                      { auto& o = *static_cast<std::vector<char>*> (png_get_io_ptr (p)); o.insert (o.end(), data, data + n); },
                      nullptr);
    png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, layout.depth, layout.colourType, layout.interlace,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    std::vector<png_color> palette (256);
    std::vector<png_byte> alphas (256);
    for (size_t i = 0; i < palette.size(); ++i)
    {
        palette[i] = { (png_byte) random.nextInt (256), (png_byte) random.nextInt (256), (png_byte) random.nextInt (256) };
        // Clear, opaque and random alphas take turns: entry 0 gets 0, entry 1 gets 255, entry 2 a
        // random one.
        alphas[i] = (png_byte) (i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : random.nextInt (256));
    }

    // A palette of 4 bits gets 16 entries, one of 8 bits 256. The limit of 8 keeps the count
    // within the 256 filled above.
    const auto entries = 1 << juce::jmin (8, layout.depth);
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE (png, info, palette.data(), entries);

    if (layout.transparency)
    {
        // The key is the first pixel's colour at the picture's depth.
        const auto sample = [&] (int i) { return layout.depth == 16 ? (png_uint_16) (rows[(size_t) (2 * i)] << 8 | rows[(size_t) (2 * i + 1)])
                                               : layout.depth == 8 ? (png_uint_16) rows[(size_t) i]
                                                                   : (png_uint_16) (rows[0] >> (8 - layout.depth)); };
        // Below 8 bits the first pixel sits in the high bits of the first byte, so 0xa7 at 4 bits
        // gives 10. At 16 bits the high byte comes first.
        png_color_16 key {};
        key.gray = sample (0);
        key.red = sample (0);
        key.green = channels > 1 ? sample (1) : key.red;
        key.blue = channels > 2 ? sample (2) : key.red;
        // Palette pictures use the alphas and the others the key, hence a count of 0 alphas for
        // those.
        png_set_tRNS (png, info, alphas.data(), layout.colourType == PNG_COLOR_TYPE_PALETTE ? entries : 0, &key);
    }

    // Writes the chunks that go before the pixels, so the header, palette and transparency must be
    // set by now.
    png_write_info (png, info);
    std::vector<png_bytep> rowPointers;
    for (int y = 0; y < height; ++y)
        rowPointers.push_back (rows.data() + rowBytes * (size_t) y);
    // Takes whole rows even for the interlaced layout: libpng makes the passes from them itself.
    png_write_image (png, rowPointers.data());
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return out;
}

::testing::AssertionResult readsAsTheFramework (const void* data, size_t size)
{
    const auto framework = juce::ImageFileFormat::loadFrom (data, size);
    const auto ours = readPng (data, size);

    // Two invalid images are a failure, not a match, so this check suits only pictures the
    // framework can read.
    if (! framework.isValid() || ! ours.isValid())
        return ::testing::AssertionFailure() << "framework " << framework.isValid() << ", ours " << ours.isValid();

    // Compared before the pixels, so that a wrong format or size is reported with both values.
    if (ours.getFormat() != framework.getFormat() || ours.getBounds() != framework.getBounds())
        return ::testing::AssertionFailure() << "format " << ours.getFormat() << " against " << framework.getFormat() << ", size "
                                             << ours.getBounds().toString() << " against " << framework.getBounds().toString();

    return samePixels (ours, framework);
}
} // namespace

TEST (PngReader, EveryLayoutGivesTheFrameworksPixels)
{
    const Layout layouts[] = {
        { "RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, false },
        { "RGB", PNG_COLOR_TYPE_RGB, 8, false },
        { "grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false },
        { "grey", PNG_COLOR_TYPE_GRAY, 8, false },
        { "RGBA, 16 bits", PNG_COLOR_TYPE_RGB_ALPHA, 16, false },
        { "RGB, 16 bits", PNG_COLOR_TYPE_RGB, 16, false },
        { "grey, 1 bit", PNG_COLOR_TYPE_GRAY, 1, false },
        { "grey, 4 bits", PNG_COLOR_TYPE_GRAY, 4, false },
        { "palette", PNG_COLOR_TYPE_PALETTE, 8, false },
        { "palette with alphas", PNG_COLOR_TYPE_PALETTE, 8, true },
        { "palette of 16 with alphas", PNG_COLOR_TYPE_PALETTE, 4, true },
        { "RGB with a colour key", PNG_COLOR_TYPE_RGB, 8, true },
        { "grey with a colour key", PNG_COLOR_TYPE_GRAY, 8, true },
        { "RGBA, interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, PNG_INTERLACE_ADAM7 },
    };

    for (const auto& layout : layouts)
    {
        // 37 is no multiple of 8, so the packed layouts end their rows in a partly used byte and
        // the interlaced one has incomplete 8 x 8 blocks at its edges.
        const auto png = randomPng (layout, 37, 23, 7);
        EXPECT_TRUE (readsAsTheFramework (png.data(), png.size())) << layout.name;
    }
}

TEST (PngReader, TheEditorsPicturesGiveTheFrameworksPixelsInImagesOfTheirOwnPages)
{
    for (const auto* set : { &ImageSet::standard, &ImageSet::doubled })
    {
        std::vector<StillImage> pictures;

        // The logo is drawn at 1x only.
        for (int i = 0; i < MorventStaticImages::namedResourceListSize; ++i)
            if (const auto still = set->still (MorventStaticImages::namedResourceList[i]); still.data != nullptr)
                pictures.push_back (still);

        // The frames' PNGs, which the build makes the frames' runs from.
        for (int k = 0; k < ImageSet::numFrames; k += 45)
        {
            StillImage png;
            // The name comes from the 1x list for both sets, which works because the 2x frames
            // carry the same names.
            png.data = (set->scale == 1 ? MorventAnimation::getNamedResource : MorventAnimation2x::getNamedResource) (MorventAnimation::namedResourceList[k], png.size);
            pictures.push_back (png);
        }

        for (const auto picture : pictures)
        {
            EXPECT_TRUE (readsAsTheFramework (picture.data, (size_t) picture.size)) << picture.size << " bytes at " << set->scale << "x";

           #if defined(__GLIBC__)
            // Decodes the picture again, since readsAsTheFramework does not hand out its image.
            EXPECT_TRUE (isPaged (readPng (picture.data, (size_t) picture.size)));
           #endif
        }
    }
}

TEST (PngReader, APictureItCannotReadIsAnInvalidImage)
{
    const auto png = randomPng ({ "RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, false }, 37, 23, 3);
    const char notAPng[] = "GIF89a, or anything else";

    // Random samples hardly compress, so half the data still holds a whole header and breaks off
    // among the pixels: the reader has to notice it while decoding.
    EXPECT_FALSE (readPng (png.data(), png.size() / 2).isValid()) << "cut short";
    EXPECT_FALSE (readPng (notAPng, sizeof (notAPng)).isValid()) << "not a PNG";
    EXPECT_FALSE (readPng (png.data(), 0).isValid()) << "empty";
}
