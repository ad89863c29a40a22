// Test pictures: premultiplied noise, and comparisons that name the first
// pixel that differs.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Premultiplied noise, with a fair share of clear and opaque pixels.
[[maybe_unused]] juce::Image noise (int width, int height, juce::Image::PixelFormat format, int seed)
{
    // The image is not cleared first, because the loop below writes every pixel.
    juce::Image image (format, width, height, false);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    juce::Random random (seed);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // A quarter of the pixels are clear, a quarter opaque, and the rest take an alpha from
            // 0 to 255.
            const auto pick = random.nextInt (4);
            const auto alpha = pick == 0 ? 0 : pick == 1 ? 255 : random.nextInt (256);
            // No channel may exceed its alpha in premultiplied form: an alpha of 100 gives 0 to
            // 100, and an alpha of 0 gives only 0.
            const auto channel = [&] { return (juce::uint8) random.nextInt (alpha + 1); };
            const auto r = channel(), g = channel(), b = channel();

            // The RGB branch stores no alpha, though its channels are still limited by the one
            // drawn.
            if (format == juce::Image::ARGB)
                reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->setARGB ((juce::uint8) alpha, r, g, b);
            else
                reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (x, y))->setARGB (255, r, g, b);
        }

    return image;
}

[[maybe_unused]] ::testing::AssertionResult samePixels (const juce::Image& actual, const juce::Image& expected)
{
    const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (std::memcmp (a.getPixelPointer (x, y), e.getPixelPointer (x, y), (size_t) a.pixelStride) != 0)
                return ::testing::AssertionFailure() << "first difference at " << x << ", " << y << ": "
                                                     << actual.getPixelAt (x, y).toString() << " against " << expected.getPixelAt (x, y).toString();

    return ::testing::AssertionSuccess();
}

// The editor's frame is resampled by a plain bilinear resampler, whose
// positions and edge coverage round 1/256 pixel differently from the
// framework's; that moves a channel by at most this much.
constexpr int frameTolerance = 2;

// Whether every channel of every pixel is within `tolerance` of the other's.
[[maybe_unused]] ::testing::AssertionResult nearPixels (const juce::Image& actual, const juce::Image& expected, int tolerance = frameTolerance)
{
    const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < a.pixelStride; ++c)
                if (std::abs ((int) a.getPixelPointer (x, y)[c] - (int) e.getPixelPointer (x, y)[c]) > tolerance)
                    return ::testing::AssertionFailure() << "first difference beyond " << tolerance << " at " << x << ", " << y << ": "
                                                         << actual.getPixelAt (x, y).toString() << " against " << expected.getPixelAt (x, y).toString();

    return ::testing::AssertionSuccess();
}
} // namespace
