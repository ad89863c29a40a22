// Decoding the editor's PNG pictures a row at a time, with the framework's pixels.
#include "editor/picture/PngReader.h"

#include "editor/picture/PagedImage.h"

#if defined(__GLIBC__)
 #include <png.h>

 #include <optional>
 #include <vector>

namespace
{
struct Source
{
    const png_byte* data;
    size_t size, offset;
};

void readFromMemory (png_structp png, png_bytep out, png_size_t length)
{
    auto& source = *static_cast<Source*> (png_get_io_ptr (png));

    if (length > source.size - source.offset)
        png_error (png, "truncated");

    std::memcpy (out, source.data + source.offset, length);
    source.offset += length;
}

// Nothing is reported: an error ends the read, a warning is ignored.
void stop (png_structp png, png_const_charp) { png_longjmp (png, 1); }
void ignore (png_structp, png_const_charp) {}

struct Reader
{
    png_structp png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, stop, ignore);
    png_infop info = png != nullptr ? png_create_info_struct (png) : nullptr;

    ~Reader() { png_destroy_read_struct (&png, &info, nullptr); }
};

// libpng ends a read by jumping out of these two, so nothing in them has a
// destructor. The framework's transformations, in its order: 8 bits a
// channel, RGB, and an opaque alpha added where the picture has none.
bool readHeader (Reader& r, Source& source, png_uint_32& width, png_uint_32& height, bool& hasAlpha)
{
    if (setjmp (png_jmpbuf (r.png)))
        return false;

    png_set_read_fn (r.png, &source, readFromMemory);
    png_read_info (r.png, r.info);

    int depth = 0, colour = 0;
    png_get_IHDR (r.png, r.info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);

    if (depth == 16)
        png_set_strip_16 (r.png);
    if (colour == PNG_COLOR_TYPE_PALETTE || depth < 8)
        png_set_expand (r.png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb (r.png);

    const auto transparency = png_get_valid (r.png, r.info, PNG_INFO_tRNS) != 0;

    if (transparency)
        png_set_expand (r.png);

    png_set_add_alpha (r.png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info (r.png, r.info);

    hasAlpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
    return width > 0 && height > 0 && png_get_rowbytes (r.png, r.info) == (size_t) width * 4;
}

bool readRows (Reader& r, const juce::Image::BitmapData& pixels, png_bytep row, bool hasAlpha)
{
    if (setjmp (png_jmpbuf (r.png)))
        return false;

    for (int y = 0; y < pixels.height; ++y)
    {
        png_read_row (r.png, row, nullptr);
        const auto* in = row;
        auto* out = pixels.getLinePointer (y);

        for (int x = 0; x < pixels.width; ++x, in += 4, out += pixels.pixelStride)
        {
            if (hasAlpha)
            {
                auto* pixel = reinterpret_cast<juce::PixelARGB*> (out);
                pixel->setARGB (in[3], in[0], in[1], in[2]);
                pixel->premultiply();
            }
            else
            {
                reinterpret_cast<juce::PixelRGB*> (out)->setARGB (0, in[0], in[1], in[2]);
            }
        }
    }

    png_read_end (r.png, r.info);
    return true;
}

// The picture, an invalid image where it cannot be read, or nothing where
// it is not read a row at a time.
std::optional<juce::Image> readRowByRow (const void* data, size_t size)
{
    Reader reader;
    Source source { static_cast<const png_byte*> (data), size, 0 };
    png_uint_32 width = 0, height = 0;
    auto hasAlpha = false;

    if (reader.info == nullptr || ! readHeader (reader, source, width, height, hasAlpha))
        return juce::Image();

    if (png_get_interlace_type (reader.png, reader.info) != PNG_INTERLACE_NONE || width > 0x4000 || height > 0x4000)
        return std::nullopt;

    juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int) width, (int) height, false, PagedImageType());
    std::vector<png_byte> row ((size_t) width * 4);

    if (! readRows (reader, juce::Image::BitmapData (image, juce::Image::BitmapData::writeOnly), row.data(), hasAlpha))
        return juce::Image();

    return image;
}
} // namespace
#endif

juce::Image readPng (const void* data, size_t size)
{
   #if defined(__GLIBC__)
    if (auto image = readRowByRow (data, size))
        return *image;
   #endif

    // An interlaced picture comes in passes; the framework reads it whole.
    return juce::ImageFileFormat::loadFrom (data, size);
}
