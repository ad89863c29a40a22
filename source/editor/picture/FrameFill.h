// Drawing an image stretched into the editor's picture (the animation frame
// at every paint, a still layer once per window size), with the framework's
// exact pixels but its long runs resampled by a vector kernel.
#pragma once

#include "editor/picture/FrameRuns.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

// Draws `frame` into `picture` through `transform`, within `clip`, giving the
// pixels of Graphics::drawImageTransformed at medium quality onto a fresh
// Graphics of the picture clipped to `clip` in the needed columns; the
// picture's other columns may be left as they were. Returns false, having drawn
// nothing, where it does not apply: a transform that rotates, shears or
// mirrors, or pixel formats other than an ARGB frame on an ARGB picture (or
// an RGB one, where the transform is more than a shift by whole pixels).
// Given the frame's runs, it takes each stretch where two rows are one flat
// colour as that colour, without resampling it: the same pixels, for less.
bool fillFrame (juce::Image& picture, const juce::Image& frame, const juce::AffineTransform& transform, juce::Rectangle<int> clip,
                juce::Range<int> neededColumns, const RowRuns* runs = nullptr);

// The same, with the framework's own drawing wherever the kernel does not apply.
void drawFrame (juce::Image& picture, const juce::Image& frame, const juce::AffineTransform& transform, juce::Rectangle<int> clip,
                juce::Range<int> neededColumns, const RowRuns* runs = nullptr);

// Whether the kernels, which take channel i of an ARGB pixel to channel i
// (alpha last), can write pixels of this format: ARGB, or RGB with the
// colour channels in ARGB's order.
bool kernelKnowsTheLayout (juce::Image::PixelFormat);

// The same, a row at a time: `startRow (y)` is called before the frame
// touches row y, in rising order, and `dest` gives where that row lies (one
// row buffer can stand for all, with a line stride of 0). Rows the frame does
// not touch are not announced. Given `under`, the ARGB pixels the frame lies
// over in the picture's coordinates, the announced rows need not hold them:
// every needed column of such a row is written, from `under` where the frame
// leaves it, and `under` is read only where the frame is not opaque.
bool fillFrame (const juce::Image::BitmapData& dest, const juce::Image& frame, const juce::AffineTransform& transform,
                juce::Rectangle<int> clip, juce::Range<int> neededColumns, const std::function<void (int)>& startRow,
                const juce::Image::BitmapData* under, const RowRuns* runs = nullptr);
