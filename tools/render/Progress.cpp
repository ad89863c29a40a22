// The render's progress on a terminal.
#include "Progress.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

Progress::Progress (juce::int64 frames) : total (frames)
{
    // The check on total also protects show(), which divides by it.
    if (total > 0 && isatty (STDERR_FILENO))
        display = std::thread ([this] { show(); });
}

Progress::~Progress()
{
    if (! display.joinable())
        return;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Set under the mutex, so the change cannot slip in between show() testing the flag and
        // going to sleep, which would lose the wake-up.
        stopping = true;
    }
    finished.notify_all();
    display.join();
}

void Progress::show()
{
    std::unique_lock<std::mutex> lock (mutex);

    // A render that ends within this second draws nothing.
    if (finished.wait_for (lock, std::chrono::seconds (1), [this] { return stopping; }))
        return;

    do
    {
        const auto percent = (int) juce::jlimit ((juce::int64) 0, (juce::int64) 100, 100 * done.load() / total);

        if (percent != shownPercent)
        {
            std::fprintf (stderr, "\rRendering... %3d%%", percent);
            std::fflush (stderr);
            shownPercent = percent;
        }
    }
    while (! finished.wait_for (lock, std::chrono::milliseconds (200), [this] { return stopping; }));

    clearLine();
}

void Progress::clearLine()
{
    if (shownPercent < 0)
        return;

    // Twenty blanks cover the 17 characters of "Rendering... 100%".
    std::fprintf (stderr, "\r%20s\r", "");
    std::fflush (stderr);
    // With -1 the next step in show() redraws even an unchanged percentage.
    shownPercent = -1;
}

void Progress::print (std::ostream& out, const juce::String& line)
{
    // show() gives up the mutex only while it waits, so a line never lands in the middle of a
    // redraw.
    const std::lock_guard<std::mutex> lock (mutex);
    clearLine();
    out << line << std::endl;
}
