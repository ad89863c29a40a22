#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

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

    // The instruction sets this machine can run the cascade with, best first;
    // the first call is made outside the audio thread (prepare does it).
    static std::vector<std::int64_t> availableTargets();
    static std::string targetName (std::int64_t target);
    // Makes every cascade use one target from now on; 0 returns to the best.
    static void useTarget (std::int64_t target);

    struct State
    {
        alignas (64) std::array<double, numStages> b0 {}, b1 {}, b2 {}, a1 {}, a2 {};
        alignas (64) std::array<std::array<double, numStages>, numChannels> s1 {}, s2 {};
    };

private:
    State state;
};
