// Rendering several files into one folder, several at once.
#pragma once

#include "FileRender.h"

#include <functional>

// Renders each input into the folder under its own name, as many at a time
// as the machine has cores. A file that fails is reported on stderr and the
// others go on; `report` is told of each one that succeeds. True when all did.
bool renderIntoFolder (const juce::Array<juce::File>& inputs, const juce::File& folder, const RenderSettings&,
                       const std::function<void (const juce::File&, const RenderSettings&, const RenderReport&)>& report);
