// The plug-in's processor, which the host talks to: the power switch and the
// output level, the car response around them, and the levels the editor reads.
#pragma once

#include "audio/MVRenderer.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

class MVProcessor : public juce::AudioProcessor
{
public:
    MVProcessor();

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Hosts list the one program; an unnamed one shows as a blank entry.
    const juce::String getProgramName (int index) override { return index == 0 ? "Default" : juce::String(); }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState parameters;

    // Shared with the editor without a lock; relaxed loads and stores suffice,
    // since every block rewrites both and a stale value is harmless.
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> envelopeLevel { 0.0f };

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    // Peak envelope of the raw input (attack 10 ms, release 5000 ms).
    struct Envelope
    {
        float attack = 0.0f, release = 0.0f;
        float level[2] {};
    };

    Envelope envelopeFollower;
    MVRenderer renderer;
    Ramp smoothedLevel;
    // Share of the car path in the output, and of the untouched input while
    // the host bypasses the plug-in: switching fades over the level's ramp time.
    Ramp carMix, bypassMix;
    bool playbackStarting = true;
    juce::AudioBuffer<float> carPath;
    juce::RangedAudioParameter* enabledParameter = nullptr;
    juce::RangedAudioParameter* levelParameter = nullptr;

    float currentLevelGain() const;
    bool powerIsOn() const;
    void announceParameterValues();
    void render (juce::AudioBuffer<float>&, bool bypassed) noexcept;
    void mix (juce::AudioBuffer<float>&, int start, int numSamples) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MVProcessor)
};
