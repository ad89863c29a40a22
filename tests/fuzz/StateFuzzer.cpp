// Feeds arbitrary bytes to setStateInformation and checks that the processor
// stays whole: both parameters finite and in range, and every later save
// carrying a node for each of them that reads back.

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

    for (auto id : { "enabled", "level" })
        check (tree.getChildWithProperty ("id", id).isValid());

    return 0;
}
