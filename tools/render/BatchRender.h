// Rendering several files into one folder, several at once.
#pragma once

#include "FileRender.h"

// Renders each input into the folder under its own name, as many at a time
// as the machine has cores. A file that fails is reported on stderr and the
// others go on; each that succeeds says what it has to say (a matched level,
// clipped samples). True when all did.
bool renderIntoFolder (const juce::Array<juce::File>& inputs, const juce::File& folder, const RenderSettings&);
