#pragma once

#include <juce_core/juce_core.h>

struct RenderSettings
{
    bool enabled = true;
    float levelDb = 0.0f;
    int blockSize = 512;
};

// Renders a stereo WAV, AIFF or FLAC file through the plug-in's processor
// exactly as a host would, into OUTPUT at the input's rate and bit depth.
// Throws RenderError with a message for the user.
void renderFile (const juce::File& input, const juce::File& output, const RenderSettings& settings);
