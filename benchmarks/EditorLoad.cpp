// Puts the editor in a real window (needs an X display, Xvfb will do), inside
// an opaque black component as the plug-in formats' windows have it, while a
// thread plays full-scale audio through the processor as a host would, and
// reports the message thread's CPU time and the process's memory over the run.
// With `empty`, a plain component of the same size stands in for the editor:
// what any window of the framework costs. With `--scale S` the window is
// scaled as a host on a display of S pixels to a window pixel scales it.
// The measurement starts after a warm-up (`--warmup W` seconds, 8 unless
// given); on a denser display the frames' workers take longer than that.
//
//   morvent_editor_load [SECONDS] [WIDTH] [silent|empty] [--scale S] [--warmup W]     (defaults 30, 960, full-scale input, 1, 8)

#include "editor/MVEditor.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iostream>
#include <thread>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// Resident and peak resident memory in MB.
std::pair<double, double> memoryMB()
{
    std::ifstream status ("/proc/self/status");
    std::string key;
    double rss = 0, peak = 0, kb = 0;

    while (status >> key)
    {
        if (key == "VmRSS:") { status >> kb; rss = kb / 1024.0; }
        else if (key == "VmHWM:") { status >> kb; peak = kb / 1024.0; }
    }

    return { rss, peak };
}

// What the plug-in formats put around an editor: an opaque window of its
// size that paints black where the editor leaves it.
struct HostWindow : juce::Component
{
    explicit HostWindow (juce::Component& content)
    {
        setOpaque (true);
        addAndMakeVisible (content);
        setSize (content.getBoundsInParent().getWidth(), content.getBoundsInParent().getHeight());
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};
} // namespace

int main (int argc, char* argv[])
{
    std::vector<std::string> args (argv + 1, argv + argc);
    const auto takeOption = [&] (const char* name, double fallback)
    {
        const auto option = std::find (args.begin(), args.end(), name);

        if (option == args.end() || option + 1 == args.end())
            return fallback;

        const auto value = std::stod (*(option + 1));
        args.erase (option, option + 2);
        return value;
    };

    const auto scale = (float) takeOption ("--scale", 1.0);
    const auto firstCycle = takeOption ("--warmup", 8.0);

    const auto seconds = args.size() > 0 ? std::atof (args[0].c_str()) : 30.0;
    const auto width = args.size() > 1 ? std::atoi (args[1].c_str()) : 960;
    const auto mode = args.size() > 2 ? args[2] : std::string();
    const auto silent = mode == "silent" || mode == "empty";
    const auto empty = mode == "empty";
    const auto amplitude = silent ? 0.0 : 1.0;

    // Without a window manager the display reports errors the framework can ignore.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    const juce::ScopedJuceInitialiser_GUI juce;
    MVProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    std::atomic<bool> playing { true };
    std::thread audio ([&, amplitude]
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        auto phase = 0.0;

        while (playing)
        {
            for (int i = 0; i < 512; ++i, phase += 0.0573)
                for (int c = 0; c < 2; ++c)
                    block.setSample (c, i, (float) (amplitude * std::sin (phase)));

            processor.processBlock (block, midi);
            std::this_thread::sleep_for (std::chrono::microseconds (10667));
        }
    });

    const auto before = memoryMB();
    std::unique_ptr<juce::Component> editor (empty ? new juce::Component() : processor.createEditor());
    editor->setSize (width, width * 510 / 960);

    if (auto* pluginEditor = dynamic_cast<juce::AudioProcessorEditor*> (editor.get()))
        pluginEditor->setScaleFactor (scale);
    else
        editor->setTransform (juce::AffineTransform::scale (scale));

    auto window = std::make_unique<HostWindow> (*editor);
    window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window->setVisible (true);

    const auto runFor = [] (double s)
    {
        const auto start = threadCpuSeconds();
        const auto end = juce::Time::getMillisecondCounterHiRes() + s * 1000.0;

        // Waits for events as a host's loop does; the editor's own timer
        // wakes it at least every 50 ms.
        while (juce::Time::getMillisecondCounterHiRes() < end)
            juce::dispatchNextMessageOnSystemQueue (false);

        return threadCpuSeconds() - start;
    };

    // The first cycle of the animation decodes each frame once; after it,
    // the editor runs in its steady state.
    const auto warmUp = runFor (firstCycle);
    const auto cpu = runFor (seconds);
    const auto after = memoryMB();

    playing = false;
    audio.join();
    window.reset();
    editor.reset();

    std::cout << (empty ? "empty window " : "editor ") << width << " x " << width * 510 / 960
              << (silent ? ", silent input" : ", full-scale input") << ", display scale " << scale << "\n"
              << "message thread CPU, first " << firstCycle << " s: " << warmUp << " s (" << 100.0 * warmUp / firstCycle << " % of one core)\n"
              << "message thread CPU, next " << seconds << " s: " << cpu << " s (" << 100.0 * cpu / seconds << " % of one core)\n"
              << "memory: " << before.first << " MB before the editor, " << after.first << " MB at the end, peak "
              << after.second << " MB (" << after.first - before.first << " MB for the editor)\n";
    return 0;
}
