// Images of pages of their own draw, read and copy as the framework's
// software images do, and hand their pages back as they go.
#include "editor/picture/PagedImage.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <tuple>

#if defined(__GLIBC__)
 #include <sys/mman.h>
 #include <unistd.h>
#endif

namespace
{
// Gradients, a stretched picture and text, drawn alike into any image.
void drawInto (juce::Image& image, const juce::Image& picture)
{
    juce::Graphics g (image);
    // The first colour is about half transparent, so the ellipse also tests blending with what the
    // image holds.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x80ff2000), 0.0f, 0.0f, juce::Colour (0xff00a0ff), 90.0f, 40.0f, false));
    g.fillEllipse (5.0f, 3.0f, 80.0f, 30.0f);
    // The 23 by 11 picture becomes 39.1 by 14.3 at (20.5, 4.25), so its edges fall within pixels
    // and are partly covered.
    g.drawImageTransformed (picture, juce::AffineTransform::scale (1.7f, 1.3f).translated (20.5f, 4.25f));
    g.setColour (juce::Colours::white);
    g.drawText ("Morvent", 0, 0, 101, 37, juce::Justification::centred);
}
} // namespace

TEST (PagedImage, DrawsReadsAndCopiesAsASoftwareImage)
{
    const auto picture = noise (23, 11, juce::Image::ARGB, 5);
    const PagedImageType paged;

    for (const auto format : { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel })
    {
        juce::Image ours (format, 101, 37, true, paged), theirs (format, 101, 37, true, juce::SoftwareImageType());
        EXPECT_TRUE (samePixels (ours, theirs)) << "cleared, format " << format;

        drawInto (ours, picture);
        drawInto (theirs, picture);
        EXPECT_TRUE (samePixels (ours, theirs)) << "drawn, format " << format;

        // Copies, a part and a conversion are images of the same type with
        // the same pixels, and a copy is a picture of its own.
        const auto part = juce::Rectangle<int> (13, 5, 61, 29);
        const auto other = format == juce::Image::ARGB ? juce::Image::RGB : juce::Image::ARGB;
        auto copy = ours.createCopy();

        for (const auto& [made, expected] : { std::pair { copy, theirs.createCopy() },
                                              std::pair { ours.getClippedImage (part).createCopy(), theirs.getClippedImage (part).createCopy() },
                                              std::pair { ours.convertedToFormat (other), theirs.convertedToFormat (other) } })
        {
            EXPECT_TRUE (isPaged (made));
            EXPECT_EQ (made.getBounds(), expected.getBounds());
            EXPECT_TRUE (samePixels (made, expected)) << "copy, format " << format;
        }

        copy.clear (copy.getBounds(), juce::Colours::red);
        EXPECT_TRUE (samePixels (ours, theirs)) << "after its copy changed, format " << format;
    }
}

#if defined(__GLIBC__)
TEST (PagedImage, HandsItsPagesBackAsItGoes)
{
    const auto pageSize = (size_t) sysconf (_SC_PAGESIZE);
    std::vector<unsigned char> resident (1);
    void* page = nullptr;

    {
        juce::Image image (juce::Image::ARGB, 1920, 1020, true, PagedImageType());
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        page = pixels.getLinePointer (pixels.height / 2) - reinterpret_cast<std::uintptr_t> (pixels.getLinePointer (pixels.height / 2)) % pageSize;
        pixels.getLinePointer (pixels.height / 2)[0] = 1;
        ASSERT_EQ (mincore (page, pageSize, resident.data()), 0);
        EXPECT_TRUE (resident[0] & 1);
    }

    // Gone from the process, not kept by the C library for later.
    EXPECT_EQ (mincore (page, pageSize, resident.data()), -1);
    EXPECT_EQ (errno, ENOMEM);
}
#endif
