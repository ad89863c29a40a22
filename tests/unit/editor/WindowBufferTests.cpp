// Rows written straight into a software context's image, against the
// framework drawing the same picture there: the same pixels wherever it would
// copy them, and no writing wherever it would not.

#include "editor/WindowBuffer.h"
#include "EveryInstructionSet.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Noise with every pixel opaque.
juce::Image opaqueNoise (int width, int height, int seed)
{
    // RGB noise carries no alpha, so the conversion gives every pixel alpha 255. Rows need that to
    // be accepted: a single pixel at 254 gets the whole row turned down.
    return noise (width, height, juce::Image::RGB, seed).convertedToFormat (juce::Image::ARGB);
}

// Writes the picture's rows at the area; false if the buffer is not writable
// or turns a row down.
bool writeRows (juce::Graphics& g, juce::Rectangle<int> area, const juce::Image& picture)
{
    // The buffer is made from the context as it stands, so a case's origin, clip and transform
    // must be set before this is called.
    WindowBuffer buffer (g, area);

    if (! buffer.isWritable())
        return false;

    // The line pointers below point into this object's view of the picture, so it has to outlive
    // the loop.
    const juce::Image::BitmapData rows (picture, juce::Image::BitmapData::readOnly);

    // Rows are counted from the top of the area, not of the window: row 0 lands at y = 7 for the
    // area used below. Stopping at the first refusal leaves the rows before it written.
    for (int y = 0; y < area.getHeight(); ++y)
        if (! buffer.writeRow (y, rows.getLinePointer (y)))
            return false;

    return true;
}

// RGB pixels kept in four bytes each, as the framework keeps a window's
// bitmap on Windows.
class FourByteRGB : public juce::ImagePixelData
{
public:
    // Four bytes a pixel although the format says RGB, and zeroed, so the image starts black: 260
    // by 70 takes 72,800 bytes.
    FourByteRGB (int w, int h) : juce::ImagePixelData (juce::Image::RGB, w, h), pixels ((size_t) (w * h * 4), true) {}

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        // The renderer's image holds a counted reference to this object, so it must live on the
        // heap under reference counting, not on the stack.
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode) override
    {
        // Pixel (3, 2) of a 260 wide image starts at (3 + 520) * 4 = byte 2092, which leaves
        // 72,800 - 2092 = 70,708 bytes up to the end of the block.
        const auto offset = (size_t) ((x + y * width) * 4);
        bitmap.data = pixels + offset;
        bitmap.size = (size_t) (width * height * 4) - offset;
        // The format stays RGB while the pixel stride is 4. Code that went by the format alone
        // would step three bytes and smear the row, so the stride has to be looked at too.
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = width * 4;
        bitmap.pixelStride = 4;
    }

    juce::ImagePixelData::Ptr clone() override { return *new FourByteRGB (width, height); }
    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

private:
    juce::HeapBlock<juce::uint8> pixels;
};

using Setup = std::function<void (juce::Graphics&)>;

// The setup runs on a fresh context before anything is written or drawn; the name only labels a
// failure.
struct Case
{
    const char* name;
    Setup setup;
};
} // namespace

// Two copies of one noisy window get the same setup; one has the rows written, the other has the
// picture drawn by the framework. Comparing the whole windows also catches pixels written outside
// the clip or the area.
TEST (WindowBuffer, WritesThePixelsOfDrawingTheRowsThere)
{
    // 203 is 4 * 50 + 3, so each full row leaves a tail after steps of four pixels.
    const juce::Rectangle<int> area (13, 7, 203, 40);
    const auto picture = opaqueNoise (area.getWidth(), area.getHeight(), 1);

    const Case cases[] = {
        { "one to one", [] (juce::Graphics&) {} },
        { "moved to an origin", [] (juce::Graphics& g) { g.setOrigin ({ 9, 5 }); } },
        { "clipped to two rectangles", [] (juce::Graphics& g)
          {
              // The rectangles overlap in y from 20 to 29, where a row has two separate stretches
              // to write. The second runs to x = 300, past both the area and the window, and has
              // to be cut.
              juce::RectangleList<int> clip ({ 0, 0, 60, 30 });
              clip.add ({ 100, 20, 200, 12 });
              g.reduceClipRegion (clip);
          } },
        { "clipped outside the area", [] (juce::Graphics& g) { g.reduceClipRegion ({ 0, 0, 10, 10 }); } },
        { "display pixels in a scaled context", [] (juce::Graphics& g)
          {
              // The transform added last applies first, so a point is halved, then doubled and
              // moved: (13, 7) becomes (6.5, 3.5), then (19, 11). The sum is a plain shift, which
              // can be copied.
              g.addTransform (juce::AffineTransform::scale (2.0f).translated (6.0f, 4.0f));
              g.addTransform (juce::AffineTransform::scale (0.5f));
          } },
        { "a shift within an eighth of a pixel", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::translation (0.1f, 0.05f)); } },
    };

    onEveryInstructionSet ([&]
    {
        for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
        {
            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (c.name) + (format == juce::Image::RGB ? ", RGB" : ", ARGB"));
                const auto window = noise (260, 70, format, 2);
                // Real copies: images that are merely assigned share their pixels, and the two
                // results would then be one.
                auto written = window.createCopy(), drawn = window.createCopy();
                {
                    juce::Graphics g (written);
                    c.setup (g);
                    // Rows the clip hides must still be accepted. With the clip of 10 by 10 no row
                    // shows, yet the answer has to be true.
                    ASSERT_TRUE (writeRows (g, area, picture));
                }
                {
                    juce::Graphics g (drawn);
                    c.setup (g);
                    g.drawImageAt (picture, area.getX(), area.getY());
                }
                EXPECT_TRUE (samePixels (written, drawn));
            }
        }
    });
}

// The contexts are judged by isWritable alone; the rows further down are judged one at a time, in
// a buffer that is writable.
TEST (WindowBuffer, WritesNothingWhereTheFrameworkWouldNotCopyOrAPixelIsNotOpaque)
{
    const juce::Rectangle<int> area (13, 7, 203, 40);

    const Case notCopied[] = {
        { "half a pixel off", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::translation (0.5f, 0.0f)); } },
        { "scaled", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (1.5f)); } },
        { "half opaque", [] (juce::Graphics& g) { g.setOpacity (0.5f); } },
        { "clipped to a path", [] (juce::Graphics& g)
          {
              juce::Path ellipse;
              ellipse.addEllipse (0.0f, 0.0f, 200.0f, 60.0f);
              g.reduceClipRegion (ellipse);
          } },
    };

    const auto window = noise (260, 70, juce::Image::ARGB, 2);

    for (const auto& c : notCopied)
    {
        SCOPED_TRACE (c.name);
        auto target = window.createCopy();
        juce::Graphics g (target);
        c.setup (g);
        EXPECT_FALSE (WindowBuffer (g, area).isWritable());
    }

    {
        // The image takes the new pixel data into its reference count, so nothing here deletes it.
        juce::Image fourBytes (new FourByteRGB (260, 70));
        juce::Graphics g (fourBytes);
        EXPECT_FALSE (WindowBuffer (g, area).isWritable()) << "RGB in four bytes a pixel";
    }

    // A pixel short of opaque anywhere in a row, the vector blocks' and the
    // tail's, turns the row down.
    onEveryInstructionSet ([&]
    {
        for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
        {
            // In steps of four pixels, 199 ends the last whole step of a 203 wide row and 202 is
            // the last pixel of the tail.
            for (const auto x : { 0, 1, 63, 100, 199, 202 })
            {
                SCOPED_TRACE (x);
                auto picture = opaqueNoise (area.getWidth(), area.getHeight(), 3);
                // Alpha 0xfe is 254, the least that can be missing. Only row 5 is touched.
                juce::Image::BitmapData (picture, juce::Image::BitmapData::writeOnly).setPixelColour (x, 5, juce::Colour (0xfe101010));
                auto target = noise (260, 70, format, 2);
                const auto before = target.createCopy();
                {
                    juce::Graphics g (target);
                    WindowBuffer buffer (g, area);
                    const juce::Image::BitmapData rows (picture, juce::Image::BitmapData::readOnly);
                    // Shows that the refusal below comes from the row and not from the context.
                    ASSERT_TRUE (buffer.isWritable());
                    EXPECT_FALSE (buffer.writeRow (5, rows.getLinePointer (5)));
                }
                // The row must be checked to its end before anything is written: with the pixel at
                // x = 202, the 202 opaque ones before it must not have reached the window.
                EXPECT_TRUE (samePixels (target, before));
            }
        }
    });
}
