/*
 * Makes stereo test signals and drives an MVProcessor as a host would. A processor gets its layout
 * and parameters, is prepared, and then receives a buffer in consecutive blocks. Those blocks are
 * views into the caller's buffer, so the output replaces the input. Parameters are set and read in
 * plain units, converted to and from the 0 to 1 range on the way.
 */
#pragma once

#include "audio/MVProcessor.h"

#include <functional>

namespace testsignals
{
inline juce::AudioBuffer<float> noise (int numSamples, float amplitude = 0.5f, juce::int64 seed = 42)
{
    // One generator fills channel 0 and then channel 1, so the channels differ, and a longer
    // buffer from the same seed has a different channel 1.
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

inline juce::AudioBuffer<float> sine (double frequency, double sampleRate, int numSamples, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // The phase is computed from the sample index in double precision, so no error builds up
        // over long tones.
        const auto s = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
        buffer.setSample (0, i, s);
        buffer.setSample (1, i, s);
    }

    return buffer;
}

// Runs a whole buffer through in host-sized blocks; beforeBlock may change
// parameters between blocks, given the index of the block's first sample.
template <typename Process>
void inBlocks (juce::AudioBuffer<float>& audio, int blockSize, Process&& process,
               const std::function<void (int)>& beforeBlock = {})
{
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const auto n = juce::jmin (blockSize, audio.getNumSamples() - start);
        // Refers to the caller's two channels without copying. The last block is shorter when the
        // length does not divide evenly.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, n);

        if (beforeBlock)
            beforeBlock (start);

        process (block);
    }
}

inline void processAll (MVProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize,
                        const std::function<void (int)>& beforeBlock = {})
{
    juce::MidiBuffer midi;
    inBlocks (audio, blockSize, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); }, beforeBlock);
}

inline void setParameter (MVProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    // The id must exist, as the pointer is used unchecked.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline float parameterValue (MVProcessor& processor, const char* id)
{
    auto* parameter = processor.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

// A processor set up the way a host sets it up.
inline std::unique_ptr<MVProcessor> prepared (double sampleRate = 48000.0, int blockSize = 512,
                                              bool enabled = true, float levelDb = 0.0f)
{
    auto processor = std::make_unique<MVProcessor>();
    processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    // Parameters are set before prepareToPlay, so preparation already sees these values.
    setParameter (*processor, "enabled", enabled ? 1.0f : 0.0f);
    setParameter (*processor, "level", levelDb);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}
} // namespace testsignals
