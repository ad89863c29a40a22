#include "MVRenderer.h"

namespace
{
enum class StageType { highPass, lowShelf, highShelf, peak };

struct StageDesign
{
    StageType type;
    float frequency;
    float q;
    float gainDb;
};

// The measured car response, in processing order.
constexpr std::array<StageDesign, MVRenderer::numStages> carResponse {{
    { StageType::highPass,    26.0f, 0.71f,          0.0f },
    { StageType::lowShelf,   135.0f, 1.0f,           2.2f },
    { StageType::peak,       130.0f, 2.6f,          -5.3f },
    { StageType::peak,       314.0f, 5.0f / 3.0f,  -19.2f },
    { StageType::peak,       945.0f, 5.0f,         -19.3f },
    { StageType::peak,      2460.0f, 1.7f,          -2.7f },
    { StageType::highShelf, 13300.0f, 1.0f,          2.6f },
    { StageType::lowShelf,    43.8f, 1.0f,          -4.5f },
    { StageType::peak,        87.0f, 0.6f,           7.0f },
    { StageType::peak,       264.0f, 3.1f,           5.8f },
    { StageType::peak,      1010.0f, 2.1f,           7.5f },
    { StageType::peak,      8800.0f, 2.1f,          -6.5f },
    { StageType::highShelf, 10900.0f, 1.0f,          7.6f },
    { StageType::lowShelf,    90.0f, 1.0f,          -2.5f },
    { StageType::peak,        84.5f, 0.6f,          -2.4f },
    { StageType::highShelf,  7100.0f, 1.0f,         -2.4f },
}};

// Above the Nyquist frequency the cookbook designs put their poles outside
// the unit circle and the chain blows up, which happens at rates below about
// 26.6 kHz; such stages are designed just below Nyquist instead.
constexpr float highestDesignFraction = 0.49f;

juce::dsp::IIR::Coefficients<float>::Ptr design (const StageDesign& d, float sampleRate)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const auto gain = juce::Decibels::decibelsToGain (d.gainDb);
    const auto frequency = juce::jmin (d.frequency, highestDesignFraction * sampleRate);

    switch (d.type)
    {
        case StageType::highPass:  return Coefficients::makeHighPass (sampleRate, frequency, d.q);
        case StageType::lowShelf:  return Coefficients::makeLowShelf (sampleRate, frequency, d.q, gain);
        case StageType::highShelf: return Coefficients::makeHighShelf (sampleRate, frequency, d.q, gain);
        case StageType::peak:      break;
    }

    return Coefficients::makePeakFilter (sampleRate, frequency, d.q, gain);
}
} // namespace

void MVRenderer::prepare (double sampleRate, int maximumBlockSize)
{
    const auto fs = (float) sampleRate;

    // Written into each stage's shared coefficient object, so both channel
    // filters run the new design, also on a re-prepare at another rate.
    for (size_t i = 0; i < stages.size(); ++i)
        *stages[i].state = *design (carResponse[i], fs);

    const juce::dsp::ProcessSpec stereo { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 };

    for (auto& stage : stages)
        stage.prepare (stereo);

    const auto maximumDelay = juce::roundToInt (sampleRate);
    delayLine = decltype (delayLine) (maximumDelay);
    delayLine.setDelay (juce::jlimit (0.0f, (float) maximumDelay, delaySeconds * fs));
    delayLine.prepare ({ sampleRate, stereo.maximumBlockSize, 1 });
}

void MVRenderer::process (juce::AudioBuffer<float>& buffer)
{
    juce::dsp::AudioBlock<float> block (buffer);
    const juce::dsp::ProcessContextReplacing<float> context (block);

    for (auto& stage : stages)
        stage.process (context);

    auto* left = buffer.getWritePointer (0);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        delayLine.pushSample (0, left[i]);
        left[i] = delayLine.popSample (0);
    }
}
