// The animation's frames stretched once to one window size.
#include "editor/StretchedFrames.h"

#include "editor/picture/FrameFill.h"
#include "editor/picture/PagedImage.h"

StretchedFrames::StretchedFrames (FrameStore& setFrames, juce::Rectangle<int> windowBounds, juce::Range<int> rowsToKeep)
    : FrameStore (
          windowBounds.getWidth(), windowBounds.getHeight(), [this] (int k, Scratch& scratch) { return stretch (k, scratch); },
          // The set's frame is read again only for a paint that cannot use this one.
          [this] (int k) { source.letGoOfStored (k); }),
      source (setFrames),
      bounds (windowBounds),
      keptRows (rowsToKeep.getIntersectionWith (windowBounds.getVerticalRange()))
{
    startWorker();
}

StretchedFrames::~StretchedFrames()
{
    stopWorker();
}

juce::AffineTransform StretchedFrames::placement (const FrameStore& setFrames, juce::Rectangle<float> frameArea)
{
    return juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
        .getTransformToFit (juce::Rectangle<float> ((float) setFrames.width, (float) setFrames.height), frameArea);
}

FrameRuns StretchedFrames::stretch (int k, Scratch& scratch) const
{
    if (! source.holds (k))
        return {};

    const auto transform = placement (source, bounds.toFloat());

    // Each row is stretched alone, so the kept rows are those of the whole;
    // the others are never drawn, and stay as clear as the image was made.
    // Only the set's rows they read, with the resampler's neighbours, are
    // expanded.
    const auto kept = bounds.withTop (keptRows.getStart()).withBottom (keptRows.getEnd());
    const auto read = kept.toFloat().transformedBy (transform.inverted()).getSmallestIntegerContainer().expanded (0, 3);
    const auto frame = source.copyOfPacked (k, scratch.source, read.getVerticalRange());
    auto& stretched = pagedImage (scratch.picture, juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    stretched.clear (kept);

    drawFrame (stretched, frame, transform, kept, { 0, bounds.getWidth() });
    return FrameRuns::of (stretched);
}
