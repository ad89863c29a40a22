// Rendering one file through the plug-in's processor exactly as a host would.
#pragma once

#include "AudioOutput.h"

#include <atomic>
#include <optional>

struct RenderSettings
{
    bool enabled = true;
    float levelDb = 0.0f;
    int blockSize = 512;
    // Sets the level so that the output's integrated loudness is the input's.
    bool matchLoudness = false;
    SampleRequest samples;
};

struct RenderReport
{
    Clipping clipping;
    float levelDb = 0.0f;        // the level the file was rendered at
    bool matchedLoudness = false;
    double inputLoudness = 0.0;  // LUFS, measured for matchLoudness
};

// Renders INPUT into OUTPUT at the input's rate; a mono input is rendered as
// the same signal on both channels. Reading, processing and writing run on
// threads of their own. `framesDone` counts the frames read, twice over when
// the loudness is matched. Throws RenderError with a message for the user.
RenderReport renderFile (const juce::File& input, const juce::File& output, const RenderSettings&,
                         std::atomic<juce::int64>* framesDone = nullptr);

// The frames a render of the file reads, for a progress display; 0 where the
// file cannot be opened or its length is not known.
juce::int64 framesToRender (const juce::File& input, const RenderSettings&);

// What a finished render tells the user, a line each or an empty string: the
// level a loudness match applied (for stdout), and the clipped samples with
// the way out that fits the options given (for stderr).
juce::String loudnessLine (const juce::File& output, const RenderReport&);
juce::String clippingWarning (const juce::File& output, const RenderReport&);
