// morvent-plugin-check: a small VST3 host that answers one question a run, so
// that a build for another platform (Windows under Wine, arm64 Linux under
// qemu) and this machine's can be held side by side.
//
//   morvent-plugin-check BUNDLE process RATE on|off OUT.raw [LEVEL_DB [BLOCK]]
//       a fixed two-second test signal through the plug-in at RATE, power on
//       or off, the level at LEVEL_DB (0 unless given), in blocks of BLOCK
//       samples (512), written as 32-bit floats, one channel after the other
//   morvent-plugin-check BUNDLE save-state OUT.bin
//       the state with the power off and the level at +6 dB
//   morvent-plugin-check BUNDLE restore-state IN.bin OUT.bin
//       restores IN, prints the parameters' values and saves the state again
//   morvent-plugin-check BUNDLE longer-blocks
//       blocks longer than the host prepared (P+1 to 65,536 samples, P = 32
//       and 512) against the same audio in blocks of P: exit status 0 when
//       every sample is the same
//   morvent-plugin-check BUNDLE show-editor SECONDS
//       the editor in a window at (40, 40) of the screen, for a while
//   morvent-plugin-check compare A.raw B.raw TOLERANCE
//       exit status 0 when every sample differs by at most TOLERANCE

#include "HostedProcessing.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& bundle, double rate)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle);

    if (types.isEmpty())
        return {};

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], rate, 512, error);

    if (instance == nullptr)
        std::cerr << error << "\n";

    return instance;
}

// A sweep from 20 Hz to 20 kHz on the left, noise on the right, at -6 dBFS.
juce::AudioBuffer<float> testSignal (double rate)
{
    const auto n = (int) (2.0 * rate);
    juce::AudioBuffer<float> buffer (2, n);
    juce::Random random (1234);
    double phase = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const auto hz = 20.0 * std::pow (1000.0, (double) i / n);
        phase += juce::MathConstants<double>::twoPi * hz / rate;
        buffer.setSample (0, i, (float) (0.5 * std::sin (phase)));
        buffer.setSample (1, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    }

    return buffer;
}

int process (const juce::String& bundle, double rate, bool on, const juce::File& out, float levelDb, int block)
{
    auto instance = load (bundle, rate);
    if (instance == nullptr)
        return 1;

    if (auto* enabled = parameter (*instance, "Enabled"))
        enabled->setValueNotifyingHost (on ? 1.0f : 0.0f);

    // The level's range is -24 to +24 dB.
    if (auto* level = parameter (*instance, "Level"))
        level->setValueNotifyingHost ((levelDb + 24.0f) / 48.0f);

    const auto audio = processInBlocks (*instance, testSignal (rate), rate, block);

    juce::MemoryOutputStream data;
    for (int c = 0; c < 2; ++c)
        data.write (audio.getReadPointer (c), sizeof (float) * (size_t) audio.getNumSamples());

    return out.replaceWithData (data.getData(), data.getDataSize()) ? 0 : 1;
}

int longerBlocks (const juce::String& bundle)
{
    auto failures = 0;

    for (const auto prepared : { 32, 512 })
        for (const auto longer : { prepared + 1, prepared + 8, prepared + 16, 2 * prepared, 4 * prepared + 3, 65536 })
        {
            const auto input = testSignal (48000.0);
            const auto expected = [&]
            {
                auto instance = load (bundle, 48000.0);
                return instance != nullptr ? processInBlocks (*instance, input, 48000.0, prepared) : juce::AudioBuffer<float>();
            }();

            auto instance = load (bundle, 48000.0);
            if (instance == nullptr || expected.getNumSamples() != input.getNumSamples())
                return 1;

            // One block of P, one longer, then blocks of P to the end.
            instance->enableAllBuses();
            instance->prepareToPlay (48000.0, prepared);
            auto output = input;
            juce::MidiBuffer midi;
            for (int start = 0, index = 0; start < output.getNumSamples(); ++index)
            {
                const auto n = juce::jmin (index == 1 ? longer : prepared, output.getNumSamples() - start);
                juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, n);
                instance->processBlock (block, midi);
                start += n;
            }

            auto differing = 0;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    differing += output.getSample (c, i) != expected.getSample (c, i) ? 1 : 0;

            std::cout << "prepared for " << prepared << ", a block of " << longer << ": "
                      << differing << " samples differ\n";
            failures += differing != 0 ? 1 : 0;
        }

    return failures == 0 ? 0 : 1;
}

int saveState (juce::AudioPluginInstance& instance, const juce::File& out)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return out.replaceWithData (state.getData(), state.getSize()) ? 0 : 1;
}

int showEditor (const juce::String& bundle, double seconds)
{
    auto instance = load (bundle, 48000.0);
    if (instance == nullptr)
        return 1;

    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    if (editor == nullptr)
        return 1;

    window.setOpaque (true);
    window.addAndMakeVisible (*editor);
    window.setBounds (40, 40, editor->getWidth(), editor->getHeight());
    window.addToDesktop (0);
    window.setVisible (true);

    juce::Timer::callAfterDelay ((int) (seconds * 1000.0), [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();

    window.removeChildComponent (editor.get());
    return 0;
}

int compare (const juce::File& a, const juce::File& b, float tolerance)
{
    juce::MemoryBlock x, y;
    if (! a.loadFileAsData (x) || ! b.loadFileAsData (y) || x.getSize() != y.getSize() || x.getSize() == 0)
    {
        std::cerr << "missing or unequal files\n";
        return 1;
    }

    const auto* p = static_cast<const float*> (x.getData());
    const auto* q = static_cast<const float*> (y.getData());
    float worst = 0.0f;
    for (size_t i = 0; i < x.getSize() / sizeof (float); ++i)
        worst = juce::jmax (worst, std::abs (p[i] - q[i]));

    std::cout << "largest difference " << worst << "\n";
    return worst <= tolerance ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::StringArray args (argv + 1, argc - 1);

    if (args.size() == 4 && args[0] == "compare")
        return compare (juce::File (args[1]), juce::File (args[2]), args[3].getFloatValue());

    if (args.size() >= 5 && args.size() <= 7 && args[1] == "process")
        return process (args[0], args[2].getDoubleValue(), args[3] == "on", juce::File (args[4]),
                        args.size() > 5 ? args[5].getFloatValue() : 0.0f, args.size() > 6 ? args[6].getIntValue() : 512);

    if (args.size() == 3 && args[1] == "save-state")
    {
        auto instance = load (args[0], 48000.0);
        if (instance == nullptr)
            return 1;
        parameter (*instance, "Enabled")->setValueNotifyingHost (0.0f);
        parameter (*instance, "Level")->setValueNotifyingHost (0.625f); // +6 dB
        return saveState (*instance, juce::File (args[2]));
    }

    if (args.size() == 4 && args[1] == "restore-state")
    {
        auto instance = load (args[0], 48000.0);
        juce::MemoryBlock state;
        if (instance == nullptr || ! juce::File (args[2]).loadFileAsData (state))
            return 1;
        instance->setStateInformation (state.getData(), (int) state.getSize());
        std::cout << "Enabled " << parameter (*instance, "Enabled")->getValue() << "\n"
                  << "Level " << parameter (*instance, "Level")->getValue() << "\n";
        return saveState (*instance, juce::File (args[3]));
    }

    if (args.size() == 2 && args[1] == "longer-blocks")
        return longerBlocks (args[0]);

    if (args.size() == 3 && args[1] == "show-editor")
        return showEditor (args[0], args[2].getDoubleValue());

    std::cerr << "usage: see the opening of PluginCheck.cpp\n";
    return 2;
}
