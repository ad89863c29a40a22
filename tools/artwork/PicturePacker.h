// The build's side of the packed pictures: a decoded picture's runs, packed
// with LZ4 for the editor to read in place (see PackedPicture.h).
#pragma once

#include "editor/picture/PackedPicture.h"

#include <vector>

namespace picturepacker
{
// A picture's runs, unpacked, with where each band of rows starts among the
// words (the last band start is the end) and the picture's visible part.
struct Runs
{
    int width = 0, height = 0;
    juce::Rectangle<int> visible;
    std::vector<juce::uint32> words;
    std::vector<int> bandStarts;
};

// The runs of an ARGB image; none for an invalid one.
Runs runsOf (const juce::Image&);

// The runs packed with LZ4's high-compression packer at its highest level,
// behind the header PackedPicture::inStore reads; empty where they cannot be.
std::vector<char> pack (const Runs&);
} // namespace picturepacker
