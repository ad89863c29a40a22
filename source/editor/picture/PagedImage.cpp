// Images whose pixels are pages of their own, and the heap's free pages handed back.
#include "editor/picture/PagedImage.h"

#if defined(__GLIBC__)
 #include <malloc.h>
 #include <sys/mman.h>
#endif

void giveFreedMemoryBack() noexcept
{
   #if defined(__GLIBC__)
    malloc_trim (0);
   #endif
}

namespace
{
class PagedPixelData : public juce::ImagePixelData
{
public:
    PagedPixelData (juce::Image::PixelFormat format, int w, int h, bool clearImage)
        : ImagePixelData (format, w, h),
          pixelStride (format == juce::Image::RGB ? 3 : (format == juce::Image::ARGB ? 4 : 1)),
          lineStride ((pixelStride * juce::jmax (1, w) + 3) & ~3),
          bytes ((size_t) lineStride * (size_t) juce::jmax (1, h))
    {
       #if defined(__GLIBC__)
        // Fresh pages read as zero. A cleared image is often read before it
        // is written (blended into), and a page first read and then written
        // is copied and flushed from every core the process runs on, so its
        // pages are made at once; others as they are first written.
        auto* mapped = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | (clearImage ? MAP_POPULATE : 0), -1, 0);

        if (mapped == MAP_FAILED)
            throw std::bad_alloc();

        pixels = static_cast<juce::uint8*> (mapped);
       #else
        heap.allocate (bytes, clearImage);
        pixels = heap.get();
       #endif
    }

    ~PagedPixelData() override
    {
       #if defined(__GLIBC__)
        munmap (pixels, bytes);
       #endif
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        const auto offset = (size_t) x * (size_t) pixelStride + (size_t) y * (size_t) lineStride;
        bitmap.data = pixels + offset;
        bitmap.size = bytes - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = pixelStride;

        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    juce::ImagePixelData::Ptr clone() override
    {
        auto* copy = new PagedPixelData (pixelFormat, width, height, false);
        std::memcpy (copy->pixels, pixels, bytes);
        return *copy;
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<PagedImageType>(); }

private:
    const int pixelStride, lineStride;
    const size_t bytes;
    juce::uint8* pixels = nullptr;
   #if ! defined(__GLIBC__)
    juce::HeapBlock<juce::uint8> heap;
   #endif

    JUCE_LEAK_DETECTOR (PagedPixelData)
};
} // namespace

juce::ImagePixelData::Ptr PagedImageType::create (juce::Image::PixelFormat format, int width, int height, bool clearImage) const
{
    return *new PagedPixelData (format, width, height, clearImage);
}

bool isPaged (const juce::Image& image)
{
    return image.isValid() && image.getPixelData()->createType()->getTypeID() == PagedImageType().getTypeID();
}

int PagedImageType::getTypeID() const
{
    // The framework's own types take 1 (native), 2 (software) and 3 (OpenGL).
    return 0x4d565067;
}
