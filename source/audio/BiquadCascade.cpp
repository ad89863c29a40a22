// The cascade's kernel, compiled once for every instruction set Highway can
// target on this architecture and dispatched at run time.
//
// The stages run as a wavefront: at step t stage j works on sample t - j, so
// the thirty-two stage-and-channel filters of a step are independent of each
// other and fill the vector lanes; within one sample they would form a chain
// sixteen stages long. Lane l of vector v of a channel holds stage v + l * M
// (M vectors per channel), so every stage but the first of each lane takes
// its input from the same lane of the vector before, and only the first
// vector needs a lane rotation. The first and last fifteen steps of a block
// leave the stages that have no sample to work on untouched.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "audio/BiquadCascade.cpp"
#include <hwy/foreach_target.h> // must come before highway.h
#include <hwy/highway.h>

#include "audio/BiquadCascade.h"

#include <algorithm>
#include <cmath>

HWY_BEFORE_NAMESPACE();
namespace morvent
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

void processCascade (BiquadCascade::State& state, const float* const* input, float* const* output, int numSamples)
{
    constexpr int numStages = BiquadCascade::numStages;
    using D = hn::ScalableTag<double>;
    using V = hn::Vec<D>;
    const D d;
    constexpr size_t lanes = hn::MaxLanes (D());
    static_assert (lanes <= numStages && numStages % lanes == 0, "stages must fill whole vectors");
    constexpr size_t vectors = numStages / lanes;

    // Moves between the stage order of the state and the lane order of the kernel.
    HWY_ALIGN double scratch[lanes];
    const auto gather = [&] (const std::array<double, numStages>& values, size_t v)
    {
        for (size_t l = 0; l < lanes; ++l)
            scratch[l] = values[v + l * vectors];
        return hn::Load (d, scratch);
    };
    const auto scatter = [&] (V vector, std::array<double, numStages>& values, size_t v)
    {
        hn::Store (vector, d, scratch);
        for (size_t l = 0; l < lanes; ++l)
            values[v + l * vectors] = scratch[l];
    };

    std::array<double, numStages> stageIndex;
    for (int j = 0; j < numStages; ++j)
        stageIndex[(size_t) j] = j;

    V b0[vectors], b1[vectors], b2[vectors], a1[vectors], a2[vectors], stage[vectors];
    V s1[2][vectors], s2[2][vectors], y[2][vectors];

    for (size_t v = 0; v < vectors; ++v)
    {
        b0[v] = gather (state.b0, v);
        b1[v] = gather (state.b1, v);
        b2[v] = gather (state.b2, v);
        a1[v] = gather (state.a1, v);
        a2[v] = gather (state.a2, v);
        stage[v] = gather (stageIndex, v);

        for (size_t c = 0; c < 2; ++c)
        {
            s1[c][v] = gather (state.s1[c], v);
            s2[c][v] = gather (state.s2[c], v);
            y[c][v] = hn::Zero (d);
        }
    }

    // Lane l takes lane l - 1; lane 0 takes the last lane, the output of the
    // last stage, which is read from there before the new input replaces it.
    HWY_ALIGN std::int64_t rotation[lanes];
    for (size_t l = 0; l < lanes; ++l)
        rotation[l] = (std::int64_t) ((l + lanes - 1) % lanes);
    const auto rotate = hn::SetTableIndices (d, rotation);
    const auto firstLane = hn::FirstN (d, 1);

    const auto step = [&] (int t, auto masked) HWY_ATTR __attribute__ ((always_inline))
    {
        for (size_t c = 0; c < 2; ++c)
        {
            auto x0 = hn::TableLookupLanes (y[c][vectors - 1], rotate);

            if (t > numStages - 1)
                output[c][t - numStages] = (float) hn::GetLane (x0);

            x0 = hn::IfThenElse (firstLane, hn::Set (d, t < numSamples ? (double) input[c][t] : 0.0), x0);

            for (size_t v = vectors; v-- > 0;)
            {
                const auto x = v == 0 ? x0 : y[c][v - 1];
                const auto out = hn::MulAdd (b0[v], x, s1[c][v]);
                const auto n1 = hn::NegMulAdd (a1[v], out, hn::MulAdd (b1[v], x, s2[c][v]));
                const auto n2 = hn::NegMulAdd (a2[v], out, hn::Mul (b2[v], x));
                y[c][v] = out;

                if constexpr (decltype (masked)::value)
                {
                    // Stage j has a sample of this block to work on when 0 <= t - j < numSamples.
                    const auto age = hn::Sub (hn::Set (d, (double) t), stage[v]);
                    const auto active = hn::And (hn::Ge (age, hn::Zero (d)), hn::Lt (age, hn::Set (d, (double) numSamples)));
                    s1[c][v] = hn::IfThenElse (active, n1, s1[c][v]);
                    s2[c][v] = hn::IfThenElse (active, n2, s2[c][v]);
                }
                else
                {
                    s1[c][v] = n1;
                    s2[c][v] = n2;
                }
            }
        }
    };

    using Masked = std::true_type;
    using Steady = std::false_type;
    const auto lastStep = numSamples + numStages - 1;
    const auto steadyEnd = numSamples;
    int t = 0;

    for (; t < numStages - 1 && t < lastStep; ++t)
        step (t, Masked {});
    for (; t < steadyEnd; ++t)
        step (t, Steady {});
    for (; t < lastStep; ++t)
        step (t, Masked {});

    for (size_t c = 0; c < 2; ++c)
    {
        output[c][numSamples - 1] = (float) hn::GetLane (hn::TableLookupLanes (y[c][vectors - 1], rotate));

        for (size_t v = 0; v < vectors; ++v)
        {
            scatter (s1[c][v], state.s1[c], v);
            scatter (s2[c][v], state.s2[c], v);
        }
    }
}
} // namespace HWY_NAMESPACE
} // namespace morvent
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace morvent
{
HWY_EXPORT (processCascade);

void runCascade (BiquadCascade::State& state, const float* const* input, float* const* output, int numSamples)
{
    HWY_DYNAMIC_DISPATCH (processCascade) (state, input, output, numSamples);
}
} // namespace morvent

void BiquadCascade::setCoefficients (int stage, const Coefficients& c) noexcept
{
    const auto j = (size_t) stage;
    state.b0[j] = c.b0;
    state.b1[j] = c.b1;
    state.b2[j] = c.b2;
    state.a1[j] = c.a1;
    state.a2[j] = c.a2;
}

void BiquadCascade::reset() noexcept
{
    for (auto* values : { &state.s1, &state.s2 })
        for (auto& channel : *values)
            channel.fill (0.0);
}

void BiquadCascade::process (const float* const* input, float* const* output, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    morvent::runCascade (state, input, output, numSamples);

    // Once silence has let a channel's states decay this far they are
    // cleared, so silence in gives exact silence out. The channel is cleared
    // as a whole, so that a signal passing through zero is left alone and the
    // output does not depend on where the blocks end. A state that is not
    // finite (a NaN or an infinity came in) would never decay: that channel
    // starts afresh too, so the sound comes back once the bad samples pass.
    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        auto largest = 0.0, sum = 0.0;
        for (size_t j = 0; j < (size_t) numStages; ++j)
        {
            const auto a = std::abs (state.s1[c][j]), b = std::abs (state.s2[c][j]);
            largest = std::max ({ largest, a, b });
            sum += a + b;
        }

        if (largest < 1.0e-8 || ! std::isfinite (sum))
        {
            state.s1[c].fill (0.0);
            state.s2[c].fill (0.0);
        }
    }
}
#endif
