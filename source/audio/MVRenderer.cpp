// Designing the car response for a sample rate, and running it over a block.
#include "audio/MVRenderer.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

BiquadCascade::Coefficients MVRenderer::design (const StageDesign& d, double sampleRate)
{
    using Design = juce::dsp::IIR::ArrayCoefficients<double>;
    const auto gain = juce::Decibels::decibelsToGain (d.gainDb);
    const auto frequency = designFrequency (d, sampleRate);

    const auto raw = [&]
    {
        switch (d.type)
        {
            case StageType::highPass:  return Design::makeHighPass (sampleRate, frequency, d.q);
            case StageType::lowShelf:  return Design::makeLowShelf (sampleRate, frequency, d.q, gain);
            case StageType::highShelf: return Design::makeHighShelf (sampleRate, frequency, d.q, gain);
            case StageType::peak:      break;
        }

        return Design::makePeakFilter (sampleRate, frequency, d.q, gain);
    }();

    // raw is b0, b1, b2, a0, a1, a2.
    const auto a0 = raw[3];
    return { raw[0] / a0, raw[1] / a0, raw[2] / a0, raw[4] / a0, raw[5] / a0 };
}

void MVRenderer::prepare (double sampleRate, int)
{
    for (int i = 0; i < numStages; ++i)
        cascade.setCoefficients (i, design (carResponse[(size_t) i], sampleRate));

    // One silent sample settles the choice of instruction set here rather
    // than on the audio thread.
    float silence[2] = {};
    float* channels[2] = { silence, silence + 1 };
    cascade.process (channels, channels, 1);
    cascade.reset();

    // 1.73 ms formed in single precision, at most one second.
    const auto delay = juce::jlimit (0.0f, (float) juce::roundToInt (sampleRate), delaySeconds * (float) sampleRate);
    delayWhole = (int) std::floor (delay);
    delayFraction = delay - (float) delayWhole;
    delayHistory.assign ((size_t) (delayWhole + 1 + delayChunk), 0.0f);
}

void MVRenderer::process (const float* const* input, float* const* output, int numSamples) noexcept
{
    cascade.process (input, output, numSamples);
    delayChannelZero (output[0], numSamples);
}

void MVRenderer::process (juce::AudioBuffer<float>& buffer) noexcept
{
    process (buffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), buffer.getNumSamples());
}

void MVRenderer::delayChannelZero (float* samples, int numSamples) noexcept
{
    // With the history h = x[-d-1] ... x[-1] followed by the new samples,
    // x[i - d] is h[i + 1] and x[i - d - 1] is h[i].
    const auto kept = delayWhole + 1;
    auto* history = delayHistory.data();

    for (int start = 0; start < numSamples; start += delayChunk)
    {
        const auto n = juce::jmin (delayChunk, numSamples - start);
        auto* x = samples + start;
        std::copy (x, x + n, history + kept);

        for (int i = 0; i < n; ++i)
            x[i] = history[i + 1] + delayFraction * (history[i] - history[i + 1]);

        std::copy (history + n, history + n + kept, history);
    }
}
