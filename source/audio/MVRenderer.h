// The car's sound: the fixed sixteen-biquad response and the left channel's
// short delay, designed for the host's sample rate and run in place.
#pragma once

#include "audio/BiquadCascade.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <vector>

// The car response: sixteen biquads in series on both channels, then a
// 1.73 ms linearly interpolated delay of channel 0 against channel 1.
class MVRenderer
{
public:
    static constexpr int numStages = BiquadCascade::numStages;
    static constexpr float delaySeconds = 0.00173f;

    enum class StageType { highPass, lowShelf, highShelf, peak };

    struct StageDesign
    {
        StageType type;
        double frequency;
        double q;
        double gainDb;
    };

    // The measured car response, in processing order.
    static constexpr std::array<StageDesign, numStages> carResponse {{
        { StageType::highPass,    26.0, 0.71,        0.0 },
        { StageType::lowShelf,   135.0, 1.0,         2.2 },
        { StageType::peak,       130.0, 2.6,        -5.3 },
        { StageType::peak,       314.0, 5.0 / 3.0, -19.2 },
        { StageType::peak,       945.0, 5.0,       -19.3 },
        { StageType::peak,      2460.0, 1.7,        -2.7 },
        { StageType::highShelf, 13300.0, 1.0,        2.6 },
        { StageType::lowShelf,    43.8, 1.0,        -4.5 },
        { StageType::peak,        87.0, 0.6,         7.0 },
        { StageType::peak,       264.0, 3.1,         5.8 },
        { StageType::peak,      1010.0, 2.1,         7.5 },
        { StageType::peak,      8800.0, 2.1,        -6.5 },
        { StageType::highShelf, 10900.0, 1.0,        7.6 },
        { StageType::lowShelf,    90.0, 1.0,        -2.5 },
        { StageType::peak,        84.5, 0.6,        -2.4 },
        { StageType::highShelf,  7100.0, 1.0,       -2.4 },
    }};

    // Above the Nyquist frequency the cookbook designs put their poles outside
    // the unit circle and the chain blows up, which happens at rates below
    // about 26.6 kHz; such stages are designed just below Nyquist instead.
    static double designFrequency (const StageDesign& stage, double sampleRate) noexcept
    {
        return std::min (stage.frequency, 0.49 * sampleRate);
    }

    // One stage's cookbook design for a sample rate, normalised.
    static BiquadCascade::Coefficients design (const StageDesign&, double sampleRate);

    void prepare (double sampleRate, int maximumBlockSize);

    // Stereo, any number of samples; output may be the input. Allocates nothing.
    void process (const float* const* input, float* const* output, int numSamples) noexcept;
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // Delay of channel 0 in samples, as set by the last prepare.
    float getDelayInSamples() const noexcept { return (float) delayWhole + delayFraction; }

private:
    void delayChannelZero (float* samples, int numSamples) noexcept;

    BiquadCascade cascade;

    // The samples that went into the delay last, oldest first: delayWhole + 1
    // of them, then room for one chunk of new ones.
    std::vector<float> delayHistory;
    int delayWhole = 0;
    float delayFraction = 0.0f;
    static constexpr int delayChunk = 256;
};
