// Decoding the editor's PNG pictures into images of pages of their own.
#pragma once

#include <juce_graphics/juce_graphics.h>

// The framework's pixels of decoding a PNG (ImageFileFormat::loadFrom): ARGB,
// premultiplied, where it has alpha, else RGB; an invalid image where it
// cannot be read. The framework decodes into a picture-sized buffer and then
// an image, both from the calling thread's heap, which keeps them on a worker
// (see PagedImageType). Where the C library is glibc, the rows are decoded
// one at a time straight into a PagedImageType image instead, but for an
// interlaced picture, which the framework decodes.
juce::Image readPng (const void* data, size_t size);
