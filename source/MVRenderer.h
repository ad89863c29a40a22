#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

// The car response: sixteen biquads in series on both channels, then a
// 1.73 ms linearly interpolated delay of channel 0 against channel 1.
class MVRenderer
{
public:
    static constexpr int numStages = 16;
    static constexpr float delaySeconds = 0.00173f;

    void prepare (double sampleRate, int maximumBlockSize);

    // In place, stereo only; allocates nothing.
    void process (juce::AudioBuffer<float>& buffer);

    // Delay of channel 0 in samples, as set by the last prepare.
    float getDelayInSamples() const noexcept { return delayLine.getDelay(); }

private:
    using Stage = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>,
                                                 juce::dsp::IIR::Coefficients<float>>;

    std::array<Stage, numStages> stages;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> delayLine;
};
