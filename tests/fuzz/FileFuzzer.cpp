// Feeds arbitrary bytes to morvent-render's whole path as a file, from the
// reading to the rendered output with the loudness matched: every input
// either renders into a file or is refused with a RenderError, and nothing
// a sanitizer sees happens on the way.

#include "FileRender.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <unistd.h>

namespace
{
// Kept for the whole run and never destroyed: libFuzzer ends the process with
// exit(), and tearing the framework down from static destructors races its
// timer thread.
const juce::File& folder()
{
    static const auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static const auto* made = new juce::File ([]
    {
        const auto shm = juce::File ("/dev/shm");
        const auto base = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
        auto f = base.getChildFile ("morvent-file-fuzzer-" + juce::String (getpid()));
        f.createDirectory();
        return f;
    }());
    juce::ignoreUnused (juce);
    return *made;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto input = folder().getChildFile ("input"), output = folder().getChildFile ("output.wav");
    input.replaceWithData (data, size);
    output.deleteFile();

    RenderSettings settings;
    settings.matchLoudness = true;

    try
    {
        renderFile (input, output, settings);

        if (! output.existsAsFile())
            std::abort();
    }
    catch (const RenderError&)
    {
        if (output.exists())
            std::abort();
    }

    return 0;
}
