// The render's progress on the terminal: a percentage on stderr, from the
// first second on, and nothing at all when stderr is not a terminal.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class Progress
{
public:
    // Counts against `total`; the caller adds to `done` as it goes.
    explicit Progress (juce::int64 total);
    ~Progress();

    std::atomic<juce::int64> done { 0 };

private:
    void show();

    juce::int64 total;
    std::mutex mutex;
    std::condition_variable finished;
    bool stopping = false;
    std::thread display;
};
