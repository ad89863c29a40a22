/*
 * Converts an image to tightly packed 8-bit rows in memory, then passes them to libpng one at a
 * time. Both a file that can't be opened and an error inside libpng reach the caller as
 * std::runtime_error.
 */
#include "PngWriter.h"

#include <png.h>

#include <cstdio>
#include <stdexcept>

void writePng (const juce::Image& image, PngLayout layout, const juce::File& file)
{
    const auto width = image.getWidth(), height = image.getHeight();
    // Bytes per pixel, which also sets the row stride: 960 rgba pixels take 3840 bytes.
    const auto channels = layout == PngLayout::rgb ? 3 : layout == PngLayout::rgba ? 4 : 2;
    const auto colourType = layout == PngLayout::rgb ? PNG_COLOR_TYPE_RGB
                          : layout == PngLayout::rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_GRAY_ALPHA;

    // Built before setjmp, so a jump back from libpng skips no constructor and the throw there
    // still frees the buffer.
    std::vector<png_byte> rows ((size_t) (width * height * channels));
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < height; ++y)
    {
        auto* out = rows.data() + (size_t) (y * width * channels);

        for (int x = 0; x < width; ++x)
        {
            // PNG stores colour that is not multiplied by alpha, so the values can be written as
            // they come.
            const auto c = pixels.getPixelColour (x, y); // unpremultiplied

            switch (layout)
            {
                case PngLayout::rgb:
                    *out++ = c.getRed(); *out++ = c.getGreen(); *out++ = c.getBlue();
                    break;
                case PngLayout::rgba:
                    *out++ = c.getRed(); *out++ = c.getGreen(); *out++ = c.getBlue(); *out++ = c.getAlpha();
                    break;
                // The weights add up to 1, so greys keep their value; pure green becomes 0.587 *
                // 255, rounded to 150.
                case PngLayout::greyAlpha:
                    *out++ = (png_byte) juce::roundToInt (0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue());
                    *out++ = c.getAlpha();
                    break;
            }
        }
    }

    auto* fp = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
    if (fp == nullptr)
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());

    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png);

    // setjmp returns 0 at first. A later libpng error jumps back here with a nonzero value, and
    // the branch releases both resources before throwing.
    if (setjmp (png_jmpbuf (png)))
    {
        png_destroy_write_struct (&png, &info);
        std::fclose (fp);
        throw std::runtime_error ("libpng failed on " + file.getFullPathName().toStdString());
    }

    png_init_io (png, fp);
    png_set_compression_level (png, 9);
    // The header fields must be set before png_write_info, which writes them ahead of the rows.
    png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, 8, colourType,
                  PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);

    for (int y = 0; y < height; ++y)
        png_write_row (png, rows.data() + (size_t) (y * width * channels));

    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    std::fclose (fp);
}
