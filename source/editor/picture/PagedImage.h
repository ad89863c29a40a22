// Images whose pixels are pages of their own, handed back to the system as
// soon as the image goes.
#pragma once

#include <juce_graphics/juce_graphics.h>

// The C library keeps freed memory at the top of each thread's heap for
// that thread's next allocations, up to twice the size of the largest block
// it has mapped separately (some 16 MB once a 2x picture has come and gone),
// and nothing gives it back. The helpers that stretch the editor's pictures
// each kept one or two of them that way: about 40 MB at scale 2. Their
// pictures are made as these images instead, whose pixels are mapped for
// each image alone where the C library is glibc, and allocated as the
// framework's are elsewhere. They draw and read like any software image.
class PagedImageType : public juce::ImageType
{
public:
    juce::ImagePixelData::Ptr create (juce::Image::PixelFormat, int width, int height, bool clearImage) const override;
    int getTypeID() const override;
};

// Hands the C library's free pages back to the system, as far as it lets
// them go (not the tops of the threads' heaps, above).
void giveFreedMemoryBack() noexcept;

// Whether an image's pixels are a PagedImageType's.
bool isPaged (const juce::Image&);
