// The car response's sixteen biquads as one cascade, run on both channels at
// once by a vector kernel for the machine's instruction set.
#pragma once

#include <array>
#include <cstdint>

// Sixteen biquads in series on two channels, in double precision (transposed
// direct form II), with the widest instruction set the processor has, chosen
// at run time. Low frequencies at high rates put the poles within a hair of
// the unit circle, where single precision no longer realises the design.
class BiquadCascade
{
public:
    static constexpr int numStages = 16;
    static constexpr int numChannels = 2;

    // Normalised coefficients (a0 = 1).
    struct Coefficients
    {
        double b0, b1, b2, a1, a2;
    };

    void setCoefficients (int stage, const Coefficients&) noexcept;
    void reset() noexcept;

    // Runs every stage on both channels; output may be the input. Allocates
    // nothing and locks nothing.
    void process (const float* const* input, float* const* output, int numSamples) noexcept;

    struct State
    {
        alignas (64) std::array<double, numStages> b0 {}, b1 {}, b2 {}, a1 {}, a2 {};
        alignas (64) std::array<std::array<double, numStages>, numChannels> s1 {}, s2 {};
    };

private:
    State state;
};
