// Feeds arbitrary bytes to setStateInformation and checks that the processor
// stays whole: both parameters finite and in range, and every later save
// carrying a node for each of them that reads back with the parameter's value.

#include "audio/MVProcessor.h"

#include <cstdlib>

namespace
{
// Kept for the whole run and never destroyed: libFuzzer ends the process with
// exit(), and tearing the framework down from static destructors races its
// timer thread.
MVProcessor& processor()
{
    static const auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new MVProcessor();
    juce::ignoreUnused (juce);
    return *instance;
}

void check (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();
    p.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

    for (auto* parameter : p.getParameters())
    {
        const auto value = parameter->getValue();
        check (std::isfinite (value) && value >= 0.0f && value <= 1.0f);
    }

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());

    // Each parameter's node, the last that names it, holds its value.
    for (auto id : { "enabled", "level" })
    {
        juce::ValueTree node;
        for (auto i = tree.getNumChildren(); --i >= 0 && ! node.isValid();)
            if (tree.getChild (i)["id"].toString() == id)
                node = tree.getChild (i);

        auto* parameter = p.getParameters()[juce::String (id) == "enabled" ? 0 : 1];
        const auto value = dynamic_cast<juce::RangedAudioParameter&> (*parameter).convertFrom0to1 (parameter->getValue());
        check (node.isValid() && node["value"].isDouble() && (double) node["value"] == (double) value);
    }

    return 0;
}
