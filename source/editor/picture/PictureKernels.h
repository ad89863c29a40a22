// The editor picture's pixel work, vectorised for the machine's instruction
// set: the animation frame's bilinear resampling and blending, one line of
// the window at a time, the blending of a still layer's row, and fetching a
// row into the cache ahead of its use.
#pragma once

#include <cstdint>

namespace picturekernels
{
// One line of a premultiplied BGRA source drawn stretched over a line of the
// picture, with the framework's medium-quality arithmetic: a bilinear
// average at positions in 1/256 of a source pixel.
struct Line
{
    const std::uint8_t* source = nullptr; // the source's first pixel, 4 bytes a pixel
    int sourceLineStride = 0;
    int maxX = 0, maxY = 0; // the source's last column and row

    const int* hiResX = nullptr; // one a pixel
    int hiResY = 0;              // the same for every pixel of the line
    bool wholeSteps = false;     // each position is the one before plus 256: the line is not stretched

    std::uint8_t* dest = nullptr; // the line's first pixel in the picture, ARGB
    const std::uint8_t* under = nullptr; // if given, the ARGB pixels the line lies over, else those at `dest`
    int numPixels = 0;
};

// Resamples the line and blends it, fully opaque, over the picture: the
// pixels the framework's transformed-image fill gives at these positions.
// The positions must rise along the line (the source is not mirrored). The
// scratch space `columns` holds at least (maxX + 2) * 4 values, `span`
// numPixels * 4 bytes.
void blendLine (const Line&, std::int16_t* columns, std::uint8_t* span) noexcept;

// The line's pixel at a position, the source's edges included, unblended.
void samplePixel (const Line&, int hiResX, std::uint8_t* pixel) noexcept;

// Blends a row of premultiplied ARGB pixels, fully opaque, over a row of the
// same: the framework's own blend of one image drawn on another.
void blendRow (std::uint8_t* dest, const std::uint8_t* source, int numPixels) noexcept;

// The same over the row `under`, written to `dest`.
void blendRowOver (std::uint8_t* dest, const std::uint8_t* under, const std::uint8_t* source, int numPixels) noexcept;

// Copies a row of ARGB pixels to a row of RGB ones (three bytes a pixel, in
// the same channel order), as long as every pixel is opaque; returns false
// at the first block that is not.
bool opaqueRowToRGB (std::uint8_t* dest, const std::uint8_t* source, int numPixels) noexcept;

// Whether every pixel of a row of ARGB pixels is opaque.
bool isOpaqueRow (const std::uint8_t* source, int numPixels) noexcept;

// Asks the processor to fetch these bytes into its cache: a row a paint
// reads soon, while it works on the row before.
void prefetch (const std::uint8_t* bytes, int numBytes) noexcept;
} // namespace picturekernels
