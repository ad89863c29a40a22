// processBlock on the audio thread: no heap allocation and no lock.

#include "AudioThreadWatch.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <mutex>

using audiothread::Watch;

TEST (RealtimeSafety, InterpositionSeesAllocationsAndLocks)
{
    // Proves the counters work, so zero below means zero.
    std::mutex mutex;
    {
        // Only work between this line and the closing brace is expected in the counts: one heap
        // block from make_unique and one lock from the guard.
        Watch watch;
        auto p = std::make_unique<int> (1);
        const std::lock_guard<std::mutex> lock (mutex);
        EXPECT_EQ (watch.allocations(), 1);
        EXPECT_EQ (watch.locks(), 1);
    }
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    for (const auto enabled : { true, false })
    {
        // The processor and the noise are built before any watch exists, so their own allocations
        // stay out of the counts.
        auto processor = testsignals::prepared (48000.0, 512, enabled);
        auto audio = testsignals::noise (512 * 40, 1.5f);
        juce::MidiBuffer midi;

        // Parameter changes happen outside the watched calls, as a host's would.
        testsignals::inBlocks (audio, 512, [&] (juce::AudioBuffer<float>& block)
        {
            // A fresh watch for each block keeps the parameter changes between blocks uncounted.
            Watch watch;
            processor->processBlock (block, midi);
            EXPECT_EQ (watch.allocations(), 0) << "enabled " << enabled;
            EXPECT_EQ (watch.locks(), 0) << "enabled " << enabled;
        }, [&] (int start)
        {
            // The level gets a new target every block, from -9 to 9 dB in steps of 3, then back to
            // -9 at start 3584.
            testsignals::setParameter (*processor, "level", (float) ((start / 512) % 7) * 3.0f - 9.0f);
            // Power holds the prepared state for four blocks, then flips for four.
            testsignals::setParameter (*processor, "enabled", ((start / 2048) % 2 == 0) == enabled ? 1.0f : 0.0f);
        });

        juce::AudioBuffer<float> shortBlock (2, 17), empty (2, 0);
        Watch watch;
        processor->processBlock (shortBlock, midi);
        processor->processBlock (empty, midi);
        EXPECT_EQ (watch.allocations(), 0);
        EXPECT_EQ (watch.locks(), 0);
    }
}
