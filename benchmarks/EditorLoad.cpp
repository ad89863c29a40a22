// Puts the editor in a real window (needs an X display, Xvfb will do), inside
// an opaque black component as the plug-in formats' windows have it, while a
// thread plays full-scale audio through the processor as a host would, and
// reports the message thread's CPU time and the process's memory over the run.
// With `empty`, a plain component of the same size stands in for the editor:
// what any window of the framework costs. With `--scale S` the window is
// scaled as a host on a display of S pixels to a window pixel scales it.
// With `--unmapped` the window is unmapped once it is open, as a minimised
// or hidden window is.
// The measurement starts after a warm-up (`--warmup W` seconds, 8 unless
// given).
//
// With `--open`, it measures opening instead: what the process spends from
// the editor's creation on above the rate it settles at, summed over every
// thread, with the message thread's share in each 5-second window and the
// memory the editor adds at its peak; then the same for closing the editor
// and opening it again 5 seconds later. SECONDS is then how long each open
// is watched (at least 20; the last 10 s give the settled rate).
//
//   morvent_editor_load [SECONDS] [WIDTH] [silent|empty] [--scale S] [--warmup W] [--unmapped]   (defaults 30, 960, full-scale input, 1, 8)
//   morvent_editor_load --open [SECONDS] [WIDTH] [--scale S]                           (defaults 40, 960, 1)

#include "editor/MVEditor.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <thread>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double threadCpuSeconds() { return cpuSeconds (CLOCK_THREAD_CPUTIME_ID); }

// Starts the peak resident memory (VmHWM) again from the present.
void resetPeakMemory()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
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
    const auto takeFlag = [&] (const char* name)
    {
        const auto found = std::find (args.begin(), args.end(), name) != args.end();
        args.erase (std::remove (args.begin(), args.end(), name), args.end());
        return found;
    };
    const auto opening = takeFlag ("--open");
    const auto unmapped = takeFlag ("--unmapped");

    const auto seconds = args.size() > 0 ? std::atof (args[0].c_str()) : (opening ? 40.0 : 30.0);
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
    std::unique_ptr<juce::Component> editor;
    std::unique_ptr<HostWindow> window;

    const auto open = [&]
    {
        editor.reset (empty ? new juce::Component() : processor.createEditor());
        editor->setSize (width, width * 510 / 960);

        if (auto* pluginEditor = dynamic_cast<juce::AudioProcessorEditor*> (editor.get()))
            pluginEditor->setScaleFactor (scale);
        else
            editor->setTransform (juce::AffineTransform::scale (scale));

        window = std::make_unique<HostWindow> (*editor);
        window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window->setVisible (true);
    };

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

    if (opening)
    {
        const auto audioThreadCpu = [&]
        {
            clockid_t clock {};
            pthread_getcpuclockid (audio.native_handle(), &clock);
            return cpuSeconds (clock);
        };

        // One open watched in 5-second windows: the process's CPU less the
        // audio thread's, and the message thread's.
        const auto watchOpen = [&] (const char* what)
        {
            constexpr double span = 5.0;
            const auto numWindows = juce::jmax (4, (int) std::lround (seconds / span));
            std::vector<double> process, message;
            resetPeakMemory();
            const auto start = memoryMB();

            auto processBefore = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - audioThreadCpu();
            auto messageBefore = threadCpuSeconds();
            open();

            for (int w = 0; w < numWindows; ++w)
            {
                runFor (span);
                const auto processNow = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - audioThreadCpu();
                const auto messageNow = threadCpuSeconds();
                process.push_back (processNow - processBefore);
                message.push_back (messageNow - messageBefore);
                processBefore = processNow;
                messageBefore = messageNow;
            }

            // The last two windows give the settled rate.
            const auto settled = (process[(size_t) numWindows - 1] + process[(size_t) numWindows - 2]) / 2.0;
            const auto settledMessage = (message[(size_t) numWindows - 1] + message[(size_t) numWindows - 2]) / 2.0;
            auto cost = 0.0;

            std::cout << what << ", " << width << " wide at display scale " << scale << ":\n";

            for (int w = 0; w < numWindows; ++w)
            {
                cost += process[(size_t) w] - settled;
                std::cout << "  " << (int) (w * span) << "-" << (int) ((w + 1) * span) << " s: message thread "
                          << juce::String (100.0 * message[(size_t) w] / span, 1) << " %, whole process "
                          << juce::String (100.0 * process[(size_t) w] / span, 1) << " % of a core ("
                          << juce::String (message[(size_t) w] / juce::jmax (1.0e-9, settledMessage), 1) << "x the message thread's settled share)\n";
            }

            std::cout << "  cost of the open: " << juce::String (cost, 2) << " core-seconds above the settled "
                      << juce::String (100.0 * settled / span, 1) << " % of a core; peak memory added "
                      << juce::roundToInt (memoryMB().second - start.first) << " MB\n";
        };

        watchOpen ("open");
        window.reset();
        editor.reset();
        runFor (5.0);
        watchOpen ("closed and opened again 5 s later");

        playing = false;
        audio.join();
        window.reset();
        editor.reset();
        return 0;
    }

    open();

    if (unmapped)
    {
        // Once the window is mapped and painted, through a connection of its
        // own, as a window manager or a host would.
        runFor (1.0);
        auto* display = XOpenDisplay (nullptr);
        XUnmapWindow (display, (Window) window->getPeer()->getNativeHandle());
        XCloseDisplay (display);
    }

    // The warm-up takes the first pictures and lets the process settle.
    const auto warmUp = runFor (firstCycle);
    const auto cpu = runFor (seconds);
    const auto after = memoryMB();

    playing = false;
    audio.join();
    window.reset();
    editor.reset();

    std::cout << (empty ? "empty window " : "editor ") << width << " x " << width * 510 / 960
              << (silent ? ", silent input" : ", full-scale input") << ", display scale " << scale << (unmapped ? ", unmapped" : "") << "\n"
              << "message thread CPU, first " << firstCycle << " s: " << warmUp << " s (" << 100.0 * warmUp / firstCycle << " % of one core)\n"
              << "message thread CPU, next " << seconds << " s: " << cpu << " s (" << 100.0 * cpu / seconds << " % of one core)\n"
              << "memory: " << before.first << " MB before the editor, " << after.first << " MB at the end, peak "
              << after.second << " MB (" << after.first - before.first << " MB for the editor)\n";
    return 0;
}
