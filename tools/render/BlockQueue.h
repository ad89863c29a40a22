// A queue of audio blocks between the threads of a render: the reader, the
// processor and the writer each take blocks from one queue and put them into
// the next. Closing it wakes whoever waits, so a failure anywhere ends all.
#pragma once

#include "AudioFiles.h"

#include <condition_variable>
#include <deque>
#include <mutex>

class BlockQueue
{
public:
    void put (AudioBlock* block)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            blocks.push_back (block);
        }
        changed.notify_one();
    }

    // The next block, or nullptr once the queue is closed and empty.
    AudioBlock* take()
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return closed || ! blocks.empty(); });

        if (blocks.empty())
            return nullptr;

        auto* block = blocks.front();
        blocks.pop_front();
        return block;
    }

    void close()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            closed = true;
        }
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<AudioBlock*> blocks;
    bool closed = false;
};
