// Audio through a hosted plug-in, in blocks, as a host's audio thread would,
// and the test noise and parameter look-up the hosting tests share.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Stereo noise at 0.7 of full scale, the same for a seed on every platform.
inline juce::AudioBuffer<float> noise (int numSamples, int seed = 99)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, 0.7f * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

// A hosted parameter by the name it shows, or none.
inline juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (64) == name)
            return p;
    return nullptr;
}

inline juce::AudioBuffer<float> processInBlocks (juce::AudioPluginInstance& instance, juce::AudioBuffer<float> audio,
                                                 double rate, int blockSize = 512)
{
    instance.enableAllBuses();
    instance.setPlayConfigDetails (2, 2, rate, blockSize);
    instance.prepareToPlay (rate, blockSize);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, blockSize);

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const auto n = juce::jmin (blockSize, audio.getNumSamples() - start);
        block.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, audio, c, start, n);

        instance.processBlock (block, midi);

        for (int c = 0; c < 2; ++c)
            audio.copyFrom (c, start, block, c, 0, n);
    }

    instance.releaseResources();
    return audio;
}
