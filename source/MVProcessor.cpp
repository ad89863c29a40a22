#include "MVProcessor.h"

#include "MVEditor.h"
#include "MVStateReader.h"

#include <cmath>

namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    return { std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "enabled", 1 }, "Enabled", true),
             std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level",
                                                          juce::NormalisableRange<float> (-24.0f, 24.0f), 0.0f) };
}

// A parameter the restored state has no node for keeps its current value:
// the node is added here with that value, since the parameter tree would
// otherwise add it empty and reset the parameter to its default.
void addMissingParameterNodes (juce::ValueTree& state, juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);

        if (! state.getChildWithProperty ("id", ranged.paramID).isValid())
            state.appendChild (juce::ValueTree ("PARAM", { { "id", ranged.paramID },
                                                           { "value", ranged.convertFrom0to1 (ranged.getValue()) } }),
                               nullptr);
    }
}

// A stored value that is not a finite number would turn the parameter into
// NaN, so it is dropped and the parameter takes its default, as for a missing
// value. Other non-finite numbers on the parameter nodes (an id, say) are
// dropped too: the parameter tree turns ids into text, which a NaN cannot be.
void removeNonFiniteValues (juce::ValueTree& state)
{
    static const juce::Identifier valueId ("value");

    for (auto child : state)
    {
        for (auto i = child.getNumProperties(); --i >= 0;)
        {
            const auto name = child.getPropertyName (i);
            const auto& property = child[name];

            if ((property.isDouble() || name == valueId) && ! std::isfinite ((double) property))
                child.removeProperty (name, nullptr);
        }
    }
}
} // namespace

MVProcessor::MVProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Tavorin", createParameterLayout())
{
}

const juce::String MVProcessor::getName() const
{
    return JucePlugin_Name;
}

float MVProcessor::currentLevelGain() const
{
    const auto* level = parameters.getParameter ("level");
    return juce::Decibels::decibelsToGain (level->convertFrom0to1 (level->getValue()));
}

void MVProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    envelopeFollower.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);
    envelopeFollower.setAttackTime (10.0f);
    envelopeFollower.setReleaseTime (5000.0f);
    envelopeFollower.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 });

    renderer.prepare (sampleRate, maximumBlockSize);

    // 0.01 s in single precision: 479 samples at 48 kHz, 440 at 44.1 kHz.
    smoothedLevel.reset (sampleRate, (double) 0.01f);
    smoothedLevel.setCurrentAndTargetValue (currentLevelGain());
}

void MVProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    // Peak envelope of the raw input, for the editor's animation speed.
    auto envelope = 0.0f;

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
            envelope = juce::jmax (envelope, envelopeFollower.processSample (channel, samples[i]));
    }

    envelopeLevel.store ((double) envelope < 0.1 ? 0.0f : juce::jlimit (0.0f, 1.0f, envelope),
                         std::memory_order_relaxed);

    const auto* enabled = parameters.getParameter ("enabled");

    if (enabled->getValue() > 0.5f)
    {
        inputPeak.store (juce::jlimit (0.0f, 1.0f, buffer.getMagnitude (0, numSamples)), std::memory_order_relaxed);
        renderer.process (buffer);
    }
    else
    {
        inputPeak.store (0.0f, std::memory_order_relaxed);
    }

    smoothedLevel.setTargetValue (currentLevelGain());
    smoothedLevel.applyGain (buffer, numSamples);
}

juce::AudioProcessorEditor* MVProcessor::createEditor()
{
    return new MVEditor (*this);
}

void MVProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    juce::MemoryOutputStream out (destData, true);
    state.writeToStream (out);
}

void MVProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;

    // Bytes that hold no tree leave the current state as it is.
    auto state = readStateTree (data, (size_t) sizeInBytes);

    if (! state.isValid())
        return;

    removeNonFiniteValues (state);
    addMissingParameterNodes (state, *this);
    parameters.replaceState (state);
}

bool MVProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto stereo = juce::AudioChannelSet::stereo();
    return layouts.getMainInputChannelSet() == stereo && layouts.getMainOutputChannelSet() == stereo;
}
