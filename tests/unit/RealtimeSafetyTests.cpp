// Counts heap allocations and mutex locks made on the calling thread while
// blocks run, by replacing the global allocation functions and interposing
// pthread_mutex_lock for this test program.

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

namespace
{
// Thread-local state keeps allocations and locks made by other threads out of the counts.
thread_local bool watching = false;
thread_local int allocations = 0;
thread_local int locks = 0;

void* countedAllocation (std::size_t size)
{
    if (watching)
        ++allocations;

    // malloc may return null for a size of 0, so asking for at least one byte makes null mean
    // failure alone.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

struct Watch
{
    Watch() { allocations = locks = 0; watching = true; }
    ~Watch() { watching = false; }
};
} // namespace

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
// The nothrow forms must report failure as null, so the bad_alloc from the shared function is
// caught here.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return countedAllocation (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return countedAllocation (size); } catch (...) { return nullptr; } }
// Memory from the replaced operator new comes from malloc, so each delete form has to hand it to
// free.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    // RTLD_NEXT looks past this definition to the real function; an ordinary lookup could find
    // this one again and recurse.
    static const auto real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    if (watching)
        ++locks;

    return real (mutex);
}

TEST (RealtimeSafety, InterpositionSeesAllocationsAndLocks)
{
    // Proves the counters work, so zero below means zero.
    std::mutex mutex;
    {
        Watch watch;
        auto p = std::make_unique<int> (1);
        const std::lock_guard<std::mutex> lock (mutex);
        EXPECT_EQ (allocations, 1);
        EXPECT_EQ (locks, 1);
    }
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    for (const auto enabled : { true, false })
    {
        auto processor = testsignals::prepared (48000.0, 512, enabled);
        auto audio = testsignals::noise (512 * 40, 1.5f);
        juce::MidiBuffer midi;

        // Parameter changes happen outside the watched calls, as a host's would.
        testsignals::inBlocks (audio, 512, [&] (juce::AudioBuffer<float>& block)
        {
            // The watch lives only inside this callback, so the parameter changes in the second
            // callback are not counted.
            Watch watch;
            processor->processBlock (block, midi);
            EXPECT_EQ (allocations, 0) << "enabled " << enabled;
            EXPECT_EQ (locks, 0) << "enabled " << enabled;
        }, [&] (int start)
        {
            // The level cycles through -9, -6 and so on up to 9, one step per block, while the
            // switch flips every four blocks (2048 samples), so fades and level changes overlap.
            testsignals::setParameter (*processor, "level", (float) ((start / 512) % 7) * 3.0f - 9.0f);
            testsignals::setParameter (*processor, "enabled", ((start / 2048) % 2 == 0) == enabled ? 1.0f : 0.0f);
        });

        // Both buffers are made before the watch starts because constructing them may allocate.
        // They cover a block shorter than the prepared 512 samples and one with no samples at all.
        juce::AudioBuffer<float> shortBlock (2, 17), empty (2, 0);
        Watch watch;
        processor->processBlock (shortBlock, midi);
        processor->processBlock (empty, midi);
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (locks, 0);
    }
}
