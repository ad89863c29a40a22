// The editor's embedded resources: the two picture sets and the font.
#include "resources/MVImages.h"

// Ties each picture set's scale to its two lookup functions, so the members below fetch bytes and
// size through those pointers without knowing which set they serve.
const ImageSet ImageSet::standard { 1, MorventStills::getNamedResource, MorventFrames::getNamedResource };
const ImageSet ImageSet::doubled { 2, MorventStills2x::getNamedResource, MorventFrames2x::getNamedResource };

StoredPicture ImageSet::still (const char* pngName) const
{
    StoredPicture picture;
    // A name without the suffix is kept whole, so "bg" also gives "bg_runs".
    const auto name = juce::String (pngName).upToLastOccurrenceOf ("_png", false, false) + "_runs";
    picture.data = stillNamed (name.toRawUTF8(), picture.size);
    return picture;
}

StoredPicture ImageSet::frame (int k) const
{
    StoredPicture picture;
    // Both sets look frames up by the 1x list's names, so the 2x resources must carry the same
    // ones.
    picture.data = frameNamed (MorventFrames::namedResourceList[k], picture.size);
    return picture;
}

const ImageSet& ImageSet::forScale (float displayScale) noexcept
{
    // At 1.25 a full-size canvas spans 1200 pixels, so the 1920-pixel set is shrunk.
    return displayScale > 1.0f ? doubled : standard;
}

juce::Font Fonts::font (float height)
{
    // A function-local static: C++ guarantees one thread creates it.
    static const juce::Font embedded (juce::Typeface::createSystemTypefaceFor (MorventFonts::PoppinsSemiBold_ttf,
                                                                               (size_t) MorventFonts::PoppinsSemiBold_ttfSize));
    // Returns a resized copy; the shared font keeps its own height.
    return embedded.withHeight (height);
}
