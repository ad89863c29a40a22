// The plug-in's processor: its parameters, the per-block render around the
// car response, the published levels and the saved state.
#include "audio/MVProcessor.h"

#include "state/StateReader.h"

#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    return { std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "enabled", 1 }, "Enabled", true),
             std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level",
                                                          juce::NormalisableRange<float> (-24.0f, 24.0f), 0.0f) };
}

// Each parameter takes its value from the last node whose id reads as its
// ID, brought into its range, or its default where that node has none; the
// node is given that value here, so that a save holds what the parameter
// holds. (The parameter tree writes a value back only when the parameter
// changes, and compares in single precision, so 0.15625 for a switch that is
// off, or a level a trillionth off 3 dB, would otherwise be saved again as
// read.) A parameter with no node keeps its current value: the node is added
// with it, since the parameter tree would add it empty and reset the
// parameter to its default.
void writeParameterValuesIntoNodes (juce::ValueTree& state, juce::AudioProcessor& processor)
{
    static const juce::Identifier idId ("id"), valueId ("value");

    for (auto* parameter : processor.getParameters())
    {
        const auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
        juce::ValueTree node;

        for (auto i = state.getNumChildren(); --i >= 0 && ! node.isValid();)
            if (state.getChild (i)[idId].toString() == ranged.paramID)
                node = state.getChild (i);

        if (! node.isValid())
        {
            state.appendChild (juce::ValueTree ("PARAM", { { idId, ranged.paramID },
                                                           { valueId, ranged.convertFrom0to1 (ranged.getValue()) } }),
                               nullptr);
            continue;
        }

        const auto stored = node.hasProperty (valueId) ? (float) (double) node[valueId]
                                                       : ranged.convertFrom0to1 (ranged.getDefaultValue());

        // A var compares doubles within an epsilon, so a value that close to
        // the new one is cleared first; the property keeps its place.
        node.setProperty (valueId, {}, nullptr);
        node.setProperty (valueId, ranged.convertFrom0to1 (ranged.convertTo0to1 (stored)), nullptr);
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

            // A value stored as text is read here, not by the framework, whose
            // number parser overflows on long exponents.
            if (property.isString() && name == valueId)
            {
                std::istringstream text (property.toString().toStdString());
                text.imbue (std::locale::classic());
                auto number = 0.0;
                text >> number;

                if (text.fail() || ! std::isfinite (number))
                    child.removeProperty (name, nullptr);
                else
                    child.setProperty (name, number, nullptr);

                continue;
            }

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
      parameters (*this, nullptr, "Tavorin", createParameterLayout()),
      enabledParameter (parameters.getParameter ("enabled")),
      levelParameter (parameters.getParameter ("level"))
{
}

const juce::String MVProcessor::getName() const
{
    return JucePlugin_Name;
}

float MVProcessor::currentLevelGain() const
{
    return juce::Decibels::decibelsToGain (levelParameter->convertFrom0to1 (levelParameter->getValue()));
}

bool MVProcessor::powerIsOn() const
{
    return enabledParameter->getValue() > 0.5f;
}

void MVProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // exp (-2 pi 1000 / (fs t)), t in milliseconds: 0.986995 and 0.99997382 at 48 kHz.
    const auto constantFor = [sampleRate] (float milliseconds)
    { return (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate / milliseconds); };
    envelopeFollower = { constantFor (10.0f), constantFor (5000.0f), { 0.0f, 0.0f } };

    renderer.prepare (sampleRate, maximumBlockSize);
    carPath.setSize (2, juce::jmax (1, maximumBlockSize), false, false, true);

    // 0.01 s in single precision: 479 samples at 48 kHz, 440 at 44.1 kHz.
    for (auto* ramp : { &smoothedLevel, &carMix, &bypassMix })
        ramp->reset (sampleRate, (double) 0.01f);

    smoothedLevel.setCurrentAndTargetValue (currentLevelGain());
    carMix.setCurrentAndTargetValue (powerIsOn() ? 1.0f : 0.0f);
    bypassMix.setCurrentAndTargetValue (0.0f);
    playbackStarting = true;

    announceParameterValues();
}

// An LV2 host learns parameter values only from what the plug-in sends it, and
// the framework sends a value only when it changes; so after instantiation
// and after a restore every value is sent once.
void MVProcessor::announceParameterValues()
{
    if (wrapperType != wrapperType_LV2)
        return;

    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void MVProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    render (buffer, false);
}

void MVProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    render (buffer, true);
}

namespace
{
// What the meter takes of a sample: its magnitude, up to twice full scale, so
// that a signal over full scale still takes the envelope to the top (1) while
// one huge sample moves it no more than a loud one would; a sample that is not
// finite counts as silence. A NaN or an infinity from upstream would otherwise
// stop the envelope for good, and a huge sample pin it for seconds.
inline float meteredMagnitude (float sample) noexcept
{
    constexpr auto largest = 2.0f;
    const auto magnitude = std::abs (sample);
    return magnitude <= largest ? magnitude : (magnitude <= std::numeric_limits<float>::max() ? largest : 0.0f);
}
} // namespace

void MVProcessor::render (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // Before the first prepare (a host that processes before it activates)
    // there is no car path to render with, and a buffer without the layout's
    // two channels has nothing to render: either gives silence.
    if (carPath.getNumSamples() == 0 || buffer.getNumChannels() < 2)
    {
        buffer.clear();
        inputPeak.store (0.0f, std::memory_order_relaxed);
        envelopeLevel.store (0.0f, std::memory_order_relaxed);
        return;
    }

    const auto numSamples = buffer.getNumSamples();
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (1);

    // One pass over the raw input: its peak, and the peak envelope that sets
    // the editor's animation speed.
    auto [attack, release, level] = envelopeFollower;
    auto envelope = 0.0f, peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto a = meteredMagnitude (left[i]), b = meteredMagnitude (right[i]);
        level[0] = a + (a > level[0] ? attack : release) * (level[0] - a);
        level[1] = b + (b > level[1] ? attack : release) * (level[1] - b);
        envelope = juce::jmax (envelope, level[0], level[1]);
        peak = juce::jmax (peak, a, b);
    }

    envelopeFollower.level[0] = level[0];
    envelopeFollower.level[1] = level[1];
    envelopeLevel.store ((double) envelope < 0.1 ? 0.0f : juce::jmin (1.0f, envelope), std::memory_order_relaxed);

    const auto power = powerIsOn();
    inputPeak.store (power ? juce::jmin (1.0f, peak) : 0.0f, std::memory_order_relaxed);

    smoothedLevel.setTargetValue (currentLevelGain());
    carMix.setTargetValue (power ? 1.0f : 0.0f);

    if (playbackStarting)
        bypassMix.setCurrentAndTargetValue (bypassed ? 1.0f : 0.0f);
    else
        bypassMix.setTargetValue (bypassed ? 1.0f : 0.0f);

    playbackStarting = false;

    // The car path runs whatever the switch says, so switching it in plays
    // the response of what is playing now rather than a stale tail.
    const auto chunk = carPath.getNumSamples();

    for (int start = 0; start < numSamples; start += chunk)
    {
        const auto n = juce::jmin (chunk, numSamples - start);
        const float* input[] = { left + start, right + start };
        renderer.process (input, carPath.getArrayOfWritePointers(), n);
        mix (buffer, start, n);
    }
}

void MVProcessor::mix (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    const auto ramping = smoothedLevel.isSmoothing() || carMix.isSmoothing() || bypassMix.isSmoothing();

    if (! ramping)
    {
        // Fully bypassed, the input passes untouched.
        if (bypassMix.getTargetValue() == 1.0f)
            return;

        const auto gain = smoothedLevel.getTargetValue();
        const auto car = carMix.getTargetValue() == 1.0f;

        for (int c = 0; c < 2; ++c)
        {
            auto* out = buffer.getWritePointer (c, start);

            if (car)
                juce::FloatVectorOperations::multiply (out, carPath.getReadPointer (c), gain, numSamples);
            else if (gain == 0.0f)
                juce::FloatVectorOperations::clear (out, numSamples);
            else if (gain != 1.0f)
                juce::FloatVectorOperations::multiply (out, gain, numSamples);
        }

        return;
    }

    // Crossfades with weights w and 1 - w, so either end gives one source exactly.
    auto* left = buffer.getWritePointer (0, start);
    auto* right = buffer.getWritePointer (1, start);
    const auto* carLeft = carPath.getReadPointer (0);
    const auto* carRight = carPath.getReadPointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto gain = smoothedLevel.getNextValue();
        const auto car = carMix.getNextValue();
        const auto bypass = bypassMix.getNextValue();

        const auto output = [&] (float dry, float wet)
        {
            const auto processed = gain * (wet * car + dry * (1.0f - car));
            return processed * (1.0f - bypass) + dry * bypass;
        };

        left[i] = output (left[i], carLeft[i]);
        right[i] = output (right[i], carRight[i]);
    }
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
    writeParameterValuesIntoNodes (state, *this);
    parameters.replaceState (state);
    announceParameterValues();
}

bool MVProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto stereo = juce::AudioChannelSet::stereo();
    return layouts.getMainInputChannelSet() == stereo && layouts.getMainOutputChannelSet() == stereo;
}
