// Audio through a hosted plug-in, in blocks, as a host's audio thread would.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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
