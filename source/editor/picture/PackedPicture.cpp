// Reading a packed picture: its header, unpacking its bands, expanding or blending its rows.
#include "editor/picture/PackedPicture.h"

#include "editor/picture/PictureKernels.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>

namespace
{
// Walks a row's runs, calling `part (from, to, pixels, isRun)` for each run
// or literal stretch in columns [left, right): `pixels` is a run's one pixel,
// or a stretch's pixels from column `from` on. Moves `in` on to the next row's.
template <typename Part>
void walkRow (const juce::uint32*& in, int width, int left, int right, Part&& part) noexcept
{
    // `in` moves past every word of the row even where no column is wanted, since the next row can
    // only be found by reading through this one.
    for (int x = 0; x < width;)
    {
        const auto header = *in++;
        const auto n = (int) (header & ~PackedPicture::runFlag);
        const auto isRun = (header & PackedPicture::runFlag) != 0;

        // A run has a single pixel word, so its pointer is not moved on when the left part is cut
        // off; a literal stretch's is. A stretch at x = 20 cut at left = 25 is passed as in + 5.
        if (const auto from = juce::jmax (x, left), to = juce::jmin (x + n, right); from < to)
            part (from, to, isRun ? in : in + (from - x), isRun);

        in += isRun ? 1 : n;
        x += n;
    }
}
} // namespace

void PackedPicture::expandRow (const juce::uint32*& in, juce::uint32* line, int width, int left, int right) noexcept
{
    walkRow (in, width, left, right, [&] (int from, int to, const juce::uint32* pixels, bool isRun)
    {
        // The walk still goes on without a line, which is how a caller skips a row.
        if (line == nullptr)
            return;

        // Column `left` is the line's first pixel: with left = 100, a run over [120, 130) fills
        // pixels 20 to 29.
        if (isRun)
            std::fill (line + (from - left), line + (to - left), *pixels);
        else
            std::copy (pixels, pixels + (to - from), line + (from - left));
    });
}

void PackedPicture::blendRow (const juce::uint32*& in, juce::uint8* dest, const juce::uint8* under, int width, int left, int right) noexcept
{
    walkRow (in, width, left, right, [&] (int from, int to, const juce::uint32* pixels, bool isRun)
    {
        auto* d = dest + (from - left) * 4;
        const auto* u = under + (from - left) * 4;
        const auto count = to - from;
        // Byte 3 is the alpha, as in the kernels. The kernel reads one source pixel for each one
        // it writes and a run stores only one, so a translucent run is blended by a call a pixel.
        const auto* bytes = reinterpret_cast<const juce::uint8*> (pixels);

        // A run of an opaque pixel covers what is under it, and one of a
        // clear pixel leaves it; the frames' runs are nearly all of these.
        if (! isRun)
            picturekernels::blendRowOver (d, u, bytes, count);
        else if (bytes[3] == 255)
            std::fill (reinterpret_cast<juce::uint32*> (d), reinterpret_cast<juce::uint32*> (d) + count, *pixels);
        else if (*pixels != 0)
            for (int i = 0; i < count; ++i)
                picturekernels::blendRowOver (d + i * 4, u + i * 4, bytes, 1);
        else if (d != u)
            std::memmove (d, u, (size_t) count * 4);
    });
}

PackedPicture PackedPicture::inStore (const void* data, size_t size)
{
    // The header is eight integers before the band starts, so start i is integer 8 + i.
    constexpr size_t fields = 8;
    PackedPicture packed;
    const auto* in = static_cast<const char*> (data);
    const auto read = [&] (size_t index)
    {
        juce::int32 value = 0;
        std::memcpy (&value, in + index * sizeof (value), sizeof (value));
        return (int) value;
    };

    // The eight fields must be there before any is read; the starts are checked against the size
    // further on, once their number is known.
    if (in == nullptr || size < fields * sizeof (juce::int32))
        return packed;

    packed.width = read (0);
    packed.height = read (1);
    const auto left = read (2), top = read (3), right = read (4), bottom = read (5);
    packed.words = read (6);
    const auto starts = read (7);
    // A last band may hold fewer than eight rows: 17 rows make 3 bands, which need 4 starts.
    const auto bands = (packed.height + rowsPerBand - 1) / rowsPerBand;

    // The number of starts must fit the height before the loop below reads that many, and the
    // comparison with `size` leaves at least one byte of packed data after them. An empty visible
    // part passes, as right may equal left and bottom may equal top.
    if (packed.width <= 0 || packed.height <= 0 || packed.width > 0x4000 || packed.height > 0x4000 || packed.words <= 0
        || starts != bands + 1 || (fields + (size_t) starts) * sizeof (juce::int32) >= size
        || left < 0 || top < 0 || right < left || bottom < top || right > packed.width || bottom > packed.height)
        return {};

    packed.visible = juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);

    for (int i = 0; i < starts; ++i)
    {
        const auto start = read (fields + (size_t) i);

        // Starts may repeat but not fall, and none may lie past the last word, so they can be used
        // as offsets into the unpacked words.
        if (start < (i == 0 ? 0 : packed.bandStarts.back()) || start > packed.words)
            return {};

        packed.bandStarts.push_back (start);
    }

    if (packed.bandStarts.back() != packed.words)
        return {};

    const auto headerBytes = (fields + (size_t) starts) * sizeof (juce::int32);
    // Set only after every check has passed, so isValid() is false for whatever is returned
    // earlier.
    packed.bytes = in + headerBytes;
    packed.size = (int) (size - headerBytes);
    return packed;
}

const juce::uint32* PackedPicture::unpack (int top, int bottom, std::vector<juce::uint32>& into) const
{
    // LZ4 unpacks from the start, and stops once the last band of rows
    // asked for is out.
    const auto firstBand = juce::jlimit (0, (int) bandStarts.size() - 1, top / rowsPerBand);
    const auto endBand = juce::jlimit (0, (int) bandStarts.size() - 1, (bottom + rowsPerBand - 1) / rowsPerBand);
    const auto wanted = bandStarts[(size_t) endBand] * (int) sizeof (juce::uint32);

    // The buffer only grows, so one passed in again keeps its room. It is made to hold the whole
    // picture even when a few bands are wanted.
    into.resize (juce::jmax (into.size(), (size_t) words));
    const auto unpacked = LZ4_decompress_safe_partial (bytes, reinterpret_cast<char*> (into.data()), size, wanted,
                                                       (int) (into.size() * sizeof (juce::uint32)));
    // The words before the first band are unpacked too, since LZ4 cannot start midway; the
    // returned pointer steps over them.
    return unpacked >= wanted ? into.data() + bandStarts[(size_t) firstBand] : nullptr;
}

bool PackedPicture::expandInto (juce::Rectangle<int> area, juce::Image& image, juce::Point<int> at) const
{
    std::vector<juce::uint32> unpacked;
    const auto* in = area.isEmpty() ? nullptr : unpack (area.getY(), area.getBottom(), unpacked);

    // An empty area counts as done, with nothing to draw. For others a null pointer means the
    // unpacking failed, and returning here, before the image is opened for writing, leaves it
    // untouched.
    if (in == nullptr)
        return area.isEmpty();

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    // The unpacked words start at a band, not at the area's top. For a top of 13 the loop starts
    // at row 8 and walks rows 8 to 12 without writing, so that `in` stands at row 13 when the
    // first line is written. The area's rows must lie within the picture, as `in` is not checked
    // against the end of the words.
    for (auto y = area.getY() / rowsPerBand * rowsPerBand; y < area.getBottom(); ++y)
    {
        // The area's top left pixel lands at `at`. Pixels are written as 32-bit words, so the
        // image must be ARGB and have room for the area from there.
        auto* line = y >= area.getY() ? reinterpret_cast<juce::uint32*> (pixels.getPixelPointer (at.x, at.y + y - area.getY())) : nullptr;
        expandRow (in, line, width, area.getX(), area.getRight());
    }

    return true;
}
