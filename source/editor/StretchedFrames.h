// The animation's frames stretched once to one window size by a worker, from
// a set's packed frames.
#pragma once

#include "editor/FrameStore.h"

// On a denser display the frame's jitter is whole display pixels, so a frame
// stretched to the window once and shifted is what a paint would draw: the
// paint then copies it rather than stretching it again. The worker starts at
// once and stretches each frame asked for as soon as the set's store holds
// it; until then, or for rows it does not keep, a paint stretches the frame
// itself.
class StretchedFrames : public FrameStore
{
public:
    // Only the window's rows in `rowsToKeep` are stretched and kept: those
    // the timer's repaints read. Elsewhere the frames are clear.
    StretchedFrames (FrameStore& setFrames, juce::Rectangle<int> windowBounds, juce::Range<int> rowsToKeep);
    ~StretchedFrames() override;

    FrameStore& source;
    const juce::Rectangle<int> bounds;
    const juce::Range<int> keptRows;

    // The set's frame laid over a window of these bounds.
    static juce::AffineTransform placement (const FrameStore& setFrames, juce::Rectangle<float> frameArea);

private:
    FrameRuns stretch (int k, Scratch&) const;
};
