// The render's progress on the terminal: a percentage on stderr, from the
// first second on, and nothing at all when stderr is not a terminal.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <thread>

class Progress
{
public:
    // Counts against `total`; the caller adds to `done` as it goes. A total
    // of 0 (a length nobody knows) shows nothing.
    explicit Progress (juce::int64 total);
    ~Progress();

    std::atomic<juce::int64> done { 0 };

    // Prints a line of its own to `out` (stdout or stderr) while the progress
    // may be on show: the progress line is cleared first, and drawn again at
    // its next step.
    void print (std::ostream& out, const juce::String& line);

private:
    void show();
    void clearLine();

    juce::int64 total;
    std::mutex mutex;
    std::condition_variable finished;
    bool stopping = false;
    int shownPercent = -1;
    std::thread display;
};
