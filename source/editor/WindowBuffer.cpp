// The image a software-rendered window paints into, written row by row.
#include "editor/WindowBuffer.h"

#include "editor/picture/PictureKernels.h"

// The renderer's current state (its image, transform, clip and fill) comes
// from an accessor that the framework's mended renderer adds.
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;

bool kernelKnowsTheLayout (juce::Image::PixelFormat format)
{
    using juce::PixelARGB, juce::PixelRGB;

    if (PixelARGB::indexA != 3)
        return false;

    return format == juce::Image::ARGB
        || (format == juce::Image::RGB && (int) PixelRGB::indexR == (int) PixelARGB::indexR
            && (int) PixelRGB::indexG == (int) PixelARGB::indexG && (int) PixelRGB::indexB == (int) PixelARGB::indexB);
}

WindowBuffer::WindowBuffer (juce::Graphics& g, juce::Rectangle<int> area)
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());

    if (renderer == nullptr || area.isEmpty())
        return;

    const auto& state = renderer->getCurrentState();

    if (state.clip == nullptr || state.fillType.colour.getAlpha() != 255 || ! state.image.isValid()
        || ! kernelKnowsTheLayout (state.image.getFormat()))
        return;

    // The framework blits an image whose corner lands within 1/8 of a whole
    // pixel, at that pixel; anything else it resamples.
    const auto t = state.transform.getTransformWith (juce::AffineTransform::translation (area.getPosition().toFloat()));

    if (! SavedState::isOnlyTranslationAllowingError (t, 0.002f))
        return;

    const auto tx = (int) (t.getTranslationX() * 256.0f), ty = (int) (t.getTranslationY() * 256.0f);

    if (((tx | ty) & 224) != 0)
        return;

    origin = { (tx + 128) >> 8, (ty + 128) >> 8 };

    using RectangleListRegion = SavedState::RectangleListRegionType;
    const auto* region = dynamic_cast<const RectangleListRegion*> (state.clip.get());

    if (region == nullptr)
        return;

    const juce::Rectangle<int> inImage (origin.x, origin.y, area.getWidth(), area.getHeight());

    for (const auto& r : region->clip)
        if (const auto part = r.getIntersection (inImage).getIntersection (state.image.getBounds()); ! part.isEmpty())
            parts.push_back (part - origin);

    // Windows' window bitmaps keep RGB in four bytes a pixel; the framework
    // leaves the fourth alone, so such an image is left to it.
    auto data = std::make_unique<juce::Image::BitmapData> (state.image, juce::Image::BitmapData::readWrite);

    if (data->pixelStride != (data->pixelFormat == juce::Image::ARGB ? 4 : 3))
        return;

    width = area.getWidth();
    pixels = std::move (data);
}

WindowBuffer::~WindowBuffer() = default;

bool WindowBuffer::writeRow (int y, const std::uint8_t* argb) noexcept
{
    jassert (pixels != nullptr);

    if (! picturekernels::isOpaqueRow (argb, width))
        return false;

    for (const auto& part : parts)
    {
        if (y < part.getY() || y >= part.getBottom())
            continue;

        auto* dest = pixels->getPixelPointer (origin.x + part.getX(), origin.y + y);

        if (pixels->pixelFormat == juce::Image::ARGB)
            std::memcpy (dest, argb + part.getX() * 4, (size_t) part.getWidth() * 4);
        else
            picturekernels::opaqueRowToRGB (dest, argb + part.getX() * 4, part.getWidth());
    }

    return true;
}
