// The editor's embedded resources: the two picture sets and the font.
#include "resources/MVImages.h"

const ImageSet ImageSet::standard { 1, MorventStaticImages::getNamedResource, MorventFrames::getNamedResource };
const ImageSet ImageSet::doubled { 2, MorventStaticImages2x::getNamedResource, MorventFrames2x::getNamedResource };

const ImageSet& ImageSet::forScale (float displayScale) noexcept
{
    return displayScale > 1.0f ? doubled : standard;
}

juce::Font Fonts::font (float height)
{
    // A function-local static: C++ guarantees one thread creates it.
    static const juce::Font embedded (juce::Typeface::createSystemTypefaceFor (MorventFonts::PoppinsSemiBold_ttf,
                                                                               (size_t) MorventFonts::PoppinsSemiBold_ttfSize));
    return embedded.withHeight (height);
}
