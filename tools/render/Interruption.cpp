// The handler may only call what is safe in a signal: it unlinks the noted
// paths, which are kept in fixed buffers, and raises the signal again.
#include "Interruption.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace
{
struct Slot
{
    std::atomic<bool> used { false };
    char path[4096] {};
};

std::array<Slot, 256> slots;

extern "C" void removeAndEnd (int signal)
{
    for (auto& slot : slots)
        if (slot.used.load())
            ::unlink (slot.path);

    std::signal (signal, SIG_DFL);
    std::raise (signal);
}
} // namespace

namespace interruption
{
void removeTemporaryFilesOnSignals()
{
    struct sigaction action {};
    action.sa_handler = removeAndEnd;
    sigemptyset (&action.sa_mask);

    for (auto signal : { SIGINT, SIGTERM, SIGHUP })
        sigaction (signal, &action, nullptr);
}

int remember (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();

    if (path.size() >= sizeof (Slot::path))
        return -1;

    // Renders in parallel claim their slots from threads of their own.
    static std::mutex claiming;
    const std::lock_guard<std::mutex> lock (claiming);

    for (size_t i = 0; i < slots.size(); ++i)
    {
        if (! slots[i].used.load())
        {
            std::memcpy (slots[i].path, path.c_str(), path.size() + 1);
            slots[i].used.store (true);
            return (int) i;
        }
    }

    return -1;
}

void forget (int slot) noexcept
{
    if (slot >= 0 && slot < (int) slots.size())
        slots[(size_t) slot].used.store (false);
}
} // namespace interruption
