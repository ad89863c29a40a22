// Making a picture's runs and packing them, as the build stores them.
#include "PicturePacker.h"

#include <lz4.h>
#include <lz4hc.h>

#include <cstring>

namespace picturepacker
{
// Each row is coded on its own, so no run crosses a row's end and a band can be read from its
// first word. A flagged count is followed by one pixel to repeat, a plain count by that many
// pixels as they are.
Runs runsOf (const juce::Image& decoded)
{
    if (! decoded.isValid())
        return {};

    jassert (decoded.getFormat() == juce::Image::ARGB);
    const juce::Image::BitmapData pixels (decoded, juce::Image::BitmapData::readOnly);
    constexpr auto rowsPerBand = PackedPicture::rowsPerBand;

    Runs result;
    result.width = pixels.width;
    result.height = pixels.height;
    // Rounded up, plus one entry for the end: with bands of 16 rows, say, a height of 40 gives 55
    // / 16 + 1 = 4 entries, three starts and the end.
    result.bandStarts.resize ((size_t) ((result.height + rowsPerBand - 1) / rowsPerBand) + 1);
    auto& runs = result.words;

    for (int y = 0; y < pixels.height; ++y)
    {
        if (y % rowsPerBand == 0)
            result.bandStarts[(size_t) (y / rowsPerBand)] = (int) runs.size();

        const auto* line = reinterpret_cast<const juce::uint32*> (pixels.getLinePointer (y));
        const auto width = pixels.width;
        int x = 0;

        while (x < width)
        {
            auto n = 1;
            while (x + n < width && line[x + n] == line[x])
                ++n;

            // A run takes two words however long it is, so a pair would save nothing over standing
            // in a literal stretch.
            if (n >= 3)
            {
                runs.push_back (PackedPicture::runFlag | (juce::uint32) n);
                runs.push_back (line[x]);
                x += n;
                continue;
            }

            // A literal stretch up to the next run of three.
            auto end = x + 1;
            // The pixels A B B C C C give a literal of three (A B B), then a run of three: the
            // pair does not end the stretch.
            while (end < width && ! (end + 2 < width && line[end] == line[end + 1] && line[end] == line[end + 2]))
                ++end;

            runs.push_back ((juce::uint32) (end - x));
            runs.insert (runs.end(), line + x, line + end);
            x = end;
        }
    }

    result.bandStarts.back() = (int) runs.size();

    // The bounding box of the pixels that are not clear.
    int left = pixels.width, top = pixels.height, right = 0, bottom = 0;

    for (int y = 0; y < pixels.height; ++y)
    {
        const auto* line = reinterpret_cast<const juce::uint32*> (pixels.getLinePointer (y));

        for (int x = 0; x < pixels.width; ++x)
            if (line[x] != 0)
                left = juce::jmin (left, x), right = juce::jmax (right, x + 1), top = juce::jmin (top, y), bottom = juce::jmax (bottom, y + 1);
    }

    // Right and bottom are exclusive. A wholly clear picture leaves right at 0, and visible stays
    // empty.
    if (right > left)
        result.visible = juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);

    return result;
}

std::vector<char> pack (const Runs& runs)
{
    if (runs.words.empty())
        return {};

    // Eight integers come first, then the band starts, then the LZ4 block; four band starts make a
    // header of 12 integers, 48 bytes.
    std::vector<juce::int32> header { runs.width, runs.height, runs.visible.getX(), runs.visible.getY(), runs.visible.getRight(),
                                      runs.visible.getBottom(), (juce::int32) runs.words.size(), (juce::int32) runs.bandStarts.size() };
    header.insert (header.end(), runs.bandStarts.begin(), runs.bandStarts.end());
    const auto headerBytes = header.size() * sizeof (juce::int32);

    const auto bytes = (int) (runs.words.size() * sizeof (juce::uint32));
    // Room for LZ4's worst case, cut down to the real size below.
    std::vector<char> out (headerBytes + (size_t) LZ4_compressBound (bytes));
    std::memcpy (out.data(), header.data(), headerBytes);
    const auto size = LZ4_compress_HC (reinterpret_cast<const char*> (runs.words.data()), out.data() + headerBytes, bytes,
                                       (int) (out.size() - headerBytes), LZ4HC_CLEVEL_MAX);

    if (size <= 0)
        return {};

    out.resize (headerBytes + (size_t) size);
    return out;
}
} // namespace picturepacker
