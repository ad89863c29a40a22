// The stack blur, two running boxes a line at a time.
#include "editor/Blur.h"

#include <vector>

void stackBlur (juce::Image& image, int radius)
{
    // The stack blur's table: the smallest shift whose multiplier, rounded
    // up, reaches 256 (298 and 17 at radius 20).
    const auto weights = (radius + 1) * (radius + 1);
    auto shift = 0;
    while (((1 << shift) + weights - 1) / weights < 256)
        ++shift;
    const auto multiply = ((1 << shift) + weights - 1) / weights;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const auto width = pixels.width, height = pixels.height;
    const auto channels = pixels.pixelStride;

    // One line at a time: the line padded with its edge pixels, then two
    // running boxes of r + 1 pixels, whose convolution is the 1 ... r + 1 ... 1
    // triangle of 2r + 1 pixels; the sum is scaled and written back.
    const auto box = radius + 1;
    std::vector<int> padded, boxed;

    const auto blurLine = [&] (juce::uint8* first, int length, int step)
    {
        padded.resize ((size_t) (length + 2 * radius));
        boxed.resize ((size_t) (length + radius));

        for (int c = 0; c < channels; ++c)
        {
            for (int i = 0; i < length + 2 * radius; ++i)
                padded[(size_t) i] = first[juce::jlimit (0, length - 1, i - radius) * step + c];

            int sum = 0;
            for (int i = 0; i < box; ++i)
                sum += padded[(size_t) i];

            for (int j = 0; j < length + radius; ++j)
            {
                boxed[(size_t) j] = sum;
                if (j + box < length + 2 * radius)
                    sum += padded[(size_t) (j + box)] - padded[(size_t) j];
            }

            sum = 0;
            for (int j = 0; j < box; ++j)
                sum += boxed[(size_t) j];

            for (int i = 0; i < length; ++i)
            {
                first[i * step + c] = (juce::uint8) ((sum * multiply) >> shift);
                if (i + box < length + radius)
                    sum += boxed[(size_t) (i + box)] - boxed[(size_t) i];
            }
        }
    };

    for (int y = 0; y < height; ++y)
        blurLine (pixels.getLinePointer (y), width, channels);

    for (int x = 0; x < width; ++x)
        blurLine (pixels.getPixelPointer (x, 0), height, pixels.lineStride);
}
