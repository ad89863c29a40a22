// Temporary files that SIGINT, SIGTERM and SIGHUP remove before the program
// ends, as the signal would otherwise have ended it.
#pragma once

#include <juce_core/juce_core.h>

namespace interruption
{
// Installs the handlers; once is enough.
void removeTemporaryFilesOnSignals();

// Notes a file to remove should a signal come, until it is forgotten.
int remember (const juce::File&);
void forget (int slot) noexcept;
} // namespace interruption
