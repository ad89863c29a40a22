// The picture's kernels, compiled once for every instruction set Highway can
// target on this architecture and dispatched at run time.
//
// The framework's four-pixel average weighs the source pixels by
// (256 - sx)(256 - sy), sx(256 - sy), sx sy and (256 - sx) sy and adds half
// of 2^16 before the shift. Within one line of the picture sy is the same for
// every pixel, so the sum is taken in two exact steps: each source column
// first, (256 - sy) top + sy bottom (at most 65280), then (256 - sx) and sx of
// two neighbouring columns. No step rounds, so at the same positions the
// result is the framework's to the bit.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "editor/picture/PictureKernels.cpp"
#include <hwy/foreach_target.h> // must come before highway.h
#include <hwy/highway.h>
#include <hwy/cache_control.h>

#include "editor/picture/PictureKernels.h"

#include <algorithm>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace picturekernels
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;
using u8 = std::uint8_t;
using u32 = std::uint32_t;

inline bool below (int value, int upper) noexcept
{
    return value >= 0 && value < upper;
}

// One pixel as the framework samples it: the average of the four pixels
// around the position, weighed by its fractions, with those beyond the
// source's edges taken from the edge. There that is the framework's average
// of two pixels, or its copy of one, to the bit.
inline void sample (const Line& line, int hiResX, u8* out) noexcept
{
    const auto x = hiResX >> 8, y = line.hiResY >> 8;
    const auto sx = (u32) (hiResX & 255), sy = (u32) (line.hiResY & 255);
    const auto at = [&] (int px, int py) { return line.source + std::clamp (py, 0, line.maxY) * line.sourceLineStride + std::clamp (px, 0, line.maxX) * 4; };
    const u8* corners[4] = { at (x, y), at (x + 1, y), at (x + 1, y + 1), at (x, y + 1) };
    const u32 weights[4] = { (256 - sx) * (256 - sy), sx * (256 - sy), sx * sy, (256 - sx) * sy };

    for (int i = 0; i < 4; ++i)
    {
        u32 sum = 256 * 128;

        for (int k = 0; k < 4; ++k)
            sum += weights[k] * corners[k][i];

        out[i] = (u8) (sum >> 16);
    }
}

// The alpha bytes of four ARGB pixels.
alignas (16) constexpr u8 alphaBytes[16] = { 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255 };

// The framework's opaque blend of a premultiplied pixel: each channel becomes
// the source's plus the destination's times (256 - alpha) / 256, at most 255.
inline void blendPixel (u8* dest, const u8* src) noexcept
{
    const u32 keep = 256u - src[3];

    for (int i = 0; i < 4; ++i)
        dest[i] = (u8) std::min (255u, src[i] + ((dest[i] * keep) >> 8));
}

#if HWY_TARGET != HWY_SCALAR
// Pixels [i, numPixels) of blendRowOn's rows, as many a vector as `d8`
// holds, while whole vectors are left; returns where it stopped.
template <class D>
HWY_INLINE int blendVectors (D d8, u8* dest, const u8* under, const u8* source, int i, int numPixels)
{
    const hn::Half<D> d8h;
    const hn::Repartition<std::uint16_t, D> d16;
    const hn::Repartition<std::int16_t, D> di16;
    const auto pixelsPerVector = (int) hn::Lanes (d8) / 4;
    alignas (16) static constexpr u8 alphaOrder[16] = { 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15 };
    const auto alphas = hn::LoadDup128 (d8, alphaOrder);
    const auto full = hn::Set (d16, 256);

    const auto half = [&] (auto s, auto a, auto o) HWY_ATTR
    {
        const auto keep = hn::Sub (full, hn::PromoteTo (d16, a));
        const auto sum = hn::Add (hn::PromoteTo (d16, s), hn::ShiftRight<8> (hn::Mul (hn::PromoteTo (d16, o), keep)));
        return hn::DemoteTo (d8h, hn::BitCast (di16, sum)); // saturates at 255
    };

    const auto alphaMask = hn::LoadDup128 (d8, alphaBytes);

    for (; i + pixelsPerVector <= numPixels; i += pixelsPerVector)
    {
        const auto src = hn::LoadU (d8, source + i * 4);

        // Most pixels of the frame and the layers are opaque, which leaves the
        // source as it is, or clear, which leaves what lies under it.
        if (hn::AllTrue (d8, hn::Eq (hn::And (src, alphaMask), alphaMask)))
        {
            hn::StoreU (src, d8, dest + i * 4);
            continue;
        }

        const auto old = hn::LoadU (d8, under + i * 4);

        if (hn::AllTrue (d8, hn::Eq (src, hn::Zero (d8))))
        {
            if (dest != under)
                hn::StoreU (old, d8, dest + i * 4);

            continue;
        }

        const auto alpha = hn::TableLookupBytes (src, alphas); // within each block of four pixels
        const auto low = half (hn::LowerHalf (d8h, src), hn::LowerHalf (d8h, alpha), hn::LowerHalf (d8h, old));
        const auto high = half (hn::UpperHalf (d8h, src), hn::UpperHalf (d8h, alpha), hn::UpperHalf (d8h, old));
        hn::StoreU (hn::Combine (d8, high, low), d8, dest + i * 4);
    }

    return i;
}
#endif

// A row of ARGB pixels blended over the row `under`, into `dest` (which may
// be `under`): whole vectors, then four pixels at a time, then one by one.
void blendRowOn (u8* dest, const u8* under, const u8* source, int numPixels)
{
    int i = 0;

#if HWY_TARGET != HWY_SCALAR
    i = blendVectors (hn::ScalableTag<u8>(), dest, under, source, i, numPixels);

    if constexpr (hn::MaxLanes (hn::ScalableTag<u8>()) > 16)
        i = blendVectors (hn::Full128<u8>(), dest, under, source, i, numPixels);
#endif

    for (; i < numPixels; ++i)
    {
        std::memmove (dest + i * 4, under + i * 4, 4);
        blendPixel (dest + i * 4, source + i * 4);
    }
}

bool opaqueRowToRGBOn (u8* dest, const u8* source, int numPixels)
{
    int i = 0;

#if HWY_TARGET != HWY_SCALAR
    // Four pixels at a time; the store writes four bytes beyond them, which
    // the next block overwrites, so the row's last blocks are left to the end.
    const hn::Full128<u8> d8;
    alignas (16) static constexpr u8 threeOfFour[16] = { 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0 };
    const auto order = hn::Load (d8, threeOfFour);
    const auto alphaMask = hn::Load (d8, alphaBytes);

    for (; i + 6 <= numPixels; i += 4)
    {
        const auto pixels = hn::LoadU (d8, source + i * 4);

        if (! hn::AllTrue (d8, hn::Eq (hn::And (pixels, alphaMask), alphaMask)))
            return false;

        hn::StoreU (hn::TableLookupBytes (pixels, order), d8, dest + i * 3);
    }
#endif

    for (; i < numPixels; ++i)
    {
        if (source[i * 4 + 3] != 255)
            return false;

        std::memcpy (dest + i * 3, source + i * 4, 3);
    }

    return true;
}

bool isOpaqueRowOn (const u8* source, int numPixels)
{
    int i = 0;

#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<u8> d8;
    const auto alphaMask = hn::LoadDup128 (d8, alphaBytes);
    const auto perVector = (int) hn::Lanes (d8) / 4;
    auto all = hn::Set (d8, 255);

    for (; i + perVector <= numPixels; i += perVector)
        all = hn::And (all, hn::Or (hn::LoadU (d8, source + i * 4), hn::Not (alphaMask)));

    if (! hn::AllTrue (d8, hn::Eq (all, hn::Set (d8, 255))))
        return false;
#endif

    for (; i < numPixels; ++i)
        if (source[i * 4 + 3] != 255)
            return false;

    return true;
}

#if HWY_TARGET <= HWY_AVX2
// A vector whose 16-byte block j is loaded from at[j].
template <class D>
HWY_INLINE hn::VFromD<D> loadBlocks (D d, const u8* const* at)
{
    if constexpr (hn::MaxLanes (D()) <= 16)
    {
        return hn::LoadU (d, at[0]);
    }
    else
    {
        const hn::Half<D> dh;
        return hn::Combine (d, loadBlocks (dh, at + hn::MaxLanes (dh) / 16), loadBlocks (dh, at));
    }
}
#endif

// Pixels [first, end) of the line, whose four source pixels all lie inside;
// the positions rise along the line. They are resampled into `span`, then
// blended.
void blendInside (const Line& line, int first, int end, std::int16_t* columns, u8* span) noexcept
{
    const auto* top = line.source + (line.hiResY >> 8) * line.sourceLineStride;
    const auto* bottom = top + line.sourceLineStride;
    const auto sy = (u32) (line.hiResY & 255);
    int i = first;

#if HWY_TARGET == HWY_SCALAR
    // No vectors of more than one lane here.
    (void) top, (void) bottom, (void) sy, (void) columns;
#else
    // Each source column weighed over the two rows, less 2^15 so that it
    // fits a signed 16-bit lane.
    const auto k0 = line.hiResX[first] >> 8;
    const auto count = (line.hiResX[end - 1] >> 8) + 2 - k0;
    {
        const hn::ScalableTag<std::uint16_t> d16;
        const hn::Rebind<u8, decltype (d16)> d8h;
        const hn::RebindToSigned<decltype (d16)> di16;
        const auto columnsPerVector = (int) hn::Lanes (d16) / 4;
        const auto wt = hn::Set (d16, (std::uint16_t) (256 - sy)), wb = hn::Set (d16, (std::uint16_t) sy);
        const auto offset = hn::Set (d16, (std::uint16_t) 0x8000);
        int q = 0;

        for (; q + columnsPerVector <= count; q += columnsPerVector)
        {
            const auto t = hn::PromoteTo (d16, hn::LoadU (d8h, top + (k0 + q) * 4));
            const auto b = hn::PromoteTo (d16, hn::LoadU (d8h, bottom + (k0 + q) * 4));
            hn::StoreU (hn::BitCast (di16, hn::Xor (hn::Add (hn::Mul (t, wt), hn::Mul (b, wb)), offset)), di16, columns + q * 4);
        }

        for (; q < count; ++q)
            for (int c = 0; c < 4; ++c)
                columns[q * 4 + c] = (std::int16_t) (((256 - sy) * top[(k0 + q) * 4 + c] + sy * bottom[(k0 + q) * 4 + c]) ^ 0x8000u);
    }

    // Then two neighbouring columns weighed along the line, four pixels at a
    // time: (256 - sx) left + sx right, with the 2^15 taken off each column
    // (2^23 in all) and the framework's half added back before the shift.
    const hn::Full128<std::int32_t> d32;
    const hn::Full128<std::int16_t> di16;
    const hn::Full128<u8> d8;
    const auto half = hn::Set (d32, 256 * 128 + 256 * 32768);
    alignas (16) static constexpr u8 pairs[16] = { 0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15 };
    alignas (16) static constexpr u8 transpose[16] = { 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15 };
    const auto pairOrder = hn::Load (d8, pairs);
    const auto channelOrder = hn::Load (d8, transpose);

    const auto resample = [&] (int p) HWY_ATTR
    {
        const auto x = line.hiResX[p];
        const auto sx = x & 255;
        // Channel c of the left column beside channel c of the right one.
        const auto both = hn::TableLookupBytes (hn::LoadU (d8, reinterpret_cast<const u8*> (columns + ((x >> 8) - k0) * 4)), pairOrder);
        const auto weights = hn::BitCast (di16, hn::Set (d32, (sx << 16) | (256 - sx)));
        auto odd = hn::Zero (d32);
        const auto even = hn::ReorderWidenMulAccumulate (d32, hn::BitCast (di16, both), weights, hn::Zero (d32), odd);
        return hn::ShiftRight<16> (hn::Add (hn::RearrangeToOddPlusEven (even, odd), half));
    };

    // 32-bit products are slow below AVX2, where the per-pixel way is faster.
    if (line.wholeSteps && HWY_TARGET != HWY_SSE4 && HWY_TARGET != HWY_SSSE3)
    {
        // Unstretched, every pixel weighs its own column and the next one
        // alike, so whole vectors of pixels take the same two weights, in
        // 32-bit lanes: channel c of pixel p in lane 4p + c.
        const hn::ScalableTag<std::int32_t> dw;
        const hn::Rebind<std::int16_t, decltype (dw)> dn;
        const hn::Rebind<u8, decltype (dw)> db;
        const auto sx = line.hiResX[first] & 255;
        const auto left = hn::Set (dw, 256 - sx), right = hn::Set (dw, sx);
        const auto rounding = hn::Set (dw, 256 * 128 + 256 * 32768);
        const auto pixelsPerVector = (int) hn::Lanes (dw) / 4;

        for (; i + pixelsPerVector <= end; i += pixelsPerVector)
        {
            const auto* column = columns + (i - first) * 4; // k0 is pixel `first`'s column
            const auto sum = hn::Add (hn::Mul (hn::PromoteTo (dw, hn::LoadU (dn, column)), left),
                                      hn::Mul (hn::PromoteTo (dw, hn::LoadU (dn, column + 4)), right));
            hn::StoreU (hn::DemoteTo (db, hn::ShiftRight<16> (hn::Add (sum, rounding))), db, span + (i - first) * 4);
        }
    }

#if HWY_TARGET <= HWY_AVX2
    {
        // With wider vectors, one pixel a 16-byte block: block j holds the
        // pair of columns of pixel j with its weights, and the sums come out
        // in the pixels' order.
        const hn::ScalableTag<u8> dv;
        const hn::Repartition<std::int16_t, decltype (dv)> dv16;
        const hn::Repartition<std::int32_t, decltype (dv)> dv32;
        const hn::Rebind<u8, decltype (dv32)> dbytes;
        constexpr auto pixelsPerVector = (int) hn::MaxLanes (dv) / 16;
        const auto blockPairs = hn::LoadDup128 (dv, pairs);
        const auto rounding = hn::Set (dv32, 256 * 128 + 256 * 32768);
        alignas (64) static constexpr std::int32_t blockOf[16] = { 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3 };
        static_assert (hn::MaxLanes (dv32) <= 16);
        const auto spread = hn::SetTableIndices (dv32, blockOf);
        const auto positionMask = hn::FirstN (dv32, pixelsPerVector);

        for (; i + pixelsPerVector <= end; i += pixelsPerVector)
        {
            const u8* at[pixelsPerVector];

            for (int j = 0; j < pixelsPerVector; ++j)
                at[j] = reinterpret_cast<const u8*> (columns + ((line.hiResX[i + j] >> 8) - k0) * 4);

            const auto both = hn::TableLookupBytes (loadBlocks (dv, at), blockPairs);
            const auto sx = hn::And (hn::MaskedLoad (positionMask, dv32, line.hiResX + i), hn::Set (dv32, 255));
            const auto weights = hn::TableLookupLanes (hn::Or (hn::ShiftLeft<16> (sx), hn::Sub (hn::Set (dv32, 256), sx)), spread);
            auto odd = hn::Zero (dv32);
            const auto even = hn::ReorderWidenMulAccumulate (dv32, hn::BitCast (dv16, both), hn::BitCast (dv16, weights), hn::Zero (dv32), odd);
            const auto sum = hn::ShiftRight<16> (hn::Add (hn::RearrangeToOddPlusEven (even, odd), rounding));
            hn::StoreU (hn::DemoteTo (dbytes, sum), dbytes, span + (i - first) * 4);
        }
    }
#endif

    for (; i + 4 <= end; i += 4)
    {
        // Lane c of `packed` holds channel c of the four pixels, one a byte.
        const auto packed = hn::Or (hn::Or (resample (i), hn::ShiftLeft<8> (resample (i + 1))),
                                    hn::Or (hn::ShiftLeft<16> (resample (i + 2)), hn::ShiftLeft<24> (resample (i + 3))));
        hn::StoreU (hn::TableLookupBytes (hn::BitCast (d8, packed), channelOrder), d8, span + (i - first) * 4);
    }
#endif

    for (; i < end; ++i)
        sample (line, line.hiResX[i], span + (i - first) * 4);

    blendRowOn (line.dest + first * 4, (line.under != nullptr ? line.under : line.dest) + first * 4, span, end - first);
}

void blendLineOn (const Line& line, std::int16_t* columns, u8* span)
{
    const auto inside = [&] (int i) { return below (line.hiResX[i] >> 8, line.maxX); };
    const auto edge = [&] (int i)
    {
        u8 pixel[4];
        sample (line, line.hiResX[i], pixel);

        if (line.under != nullptr)
            std::memcpy (line.dest + i * 4, line.under + i * 4, 4);

        blendPixel (line.dest + i * 4, pixel);
    };

    // The positions rise along the line, so the pixels whose four source
    // pixels lie inside are one run between the edges'.
    int first = 0, end = line.numPixels;

    if (below (line.hiResY >> 8, line.maxY))
    {
        while (first < end && ! inside (first))
            edge (first++);

        while (end > first && ! inside (end - 1))
            edge (--end);

        if (first < end)
            blendInside (line, first, end, columns, span);
    }
    else
    {
        while (first < end)
            edge (first++);
    }
}
} // namespace HWY_NAMESPACE
} // namespace picturekernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace picturekernels
{
HWY_EXPORT (blendLineOn);
HWY_EXPORT (blendRowOn);
HWY_EXPORT (opaqueRowToRGBOn);
HWY_EXPORT (isOpaqueRowOn);

void blendLine (const Line& line, std::int16_t* columns, std::uint8_t* span) noexcept
{
    if (line.numPixels > 0)
        HWY_DYNAMIC_DISPATCH (blendLineOn) (line, columns, span);
}

void blendRow (std::uint8_t* dest, const std::uint8_t* source, int numPixels) noexcept
{
    if (numPixels > 0)
        HWY_DYNAMIC_DISPATCH (blendRowOn) (dest, dest, source, numPixels);
}

void blendRowOver (std::uint8_t* dest, const std::uint8_t* under, const std::uint8_t* source, int numPixels) noexcept
{
    if (numPixels > 0)
        HWY_DYNAMIC_DISPATCH (blendRowOn) (dest, under, source, numPixels);
}

bool opaqueRowToRGB (std::uint8_t* dest, const std::uint8_t* source, int numPixels) noexcept
{
    return HWY_DYNAMIC_DISPATCH (opaqueRowToRGBOn) (dest, source, numPixels);
}

bool isOpaqueRow (const std::uint8_t* source, int numPixels) noexcept
{
    return HWY_DYNAMIC_DISPATCH (isOpaqueRowOn) (source, numPixels);
}

void samplePixel (const Line& line, int hiResX, std::uint8_t* pixel) noexcept
{
    HWY_STATIC_DISPATCH (sample) (line, hiResX, pixel);
}

void prefetch (const std::uint8_t* bytes, int numBytes) noexcept
{
    for (int i = 0; i < numBytes; i += 64)
        hwy::Prefetch (bytes + i);

    if (numBytes > 0)
        hwy::Prefetch (bytes + numBytes - 1);
}
} // namespace picturekernels
#endif
