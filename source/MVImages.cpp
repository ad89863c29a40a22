#include "MVImages.h"

juce::Font Fonts::font (float height)
{
    // A function-local static: C++ guarantees one thread creates it.
    static const juce::Font embedded (juce::Typeface::createSystemTypefaceFor (MorventFonts::PoppinsSemiBold_ttf,
                                                                               (size_t) MorventFonts::PoppinsSemiBold_ttfSize));
    return embedded.withHeight (height);
}
