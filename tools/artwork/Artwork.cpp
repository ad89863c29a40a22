/*
 * Paints the plug-in's pictures entirely in code, as layers meant to lie on top of each other.
 * Nearly all of them are drawn on a transparent canvas of the same size and in the same units,
 * with coordinates running to (960, 510), so they line up without offsets; the logo alone has its
 * own size in pixels. The constructor must first render the plain background with its grain,
 * because the full background, both masks and the logo reuse those pixels. After that the drawing
 * methods only read the shared state and return a fresh image per call. The animation goes through
 * frame, which turns a frame number into a phase, and drawScene, which paints the car interior for
 * that phase.
 */
#include "Artwork.h"

#include "Palette.h"

using juce::Colour;
using juce::Graphics;
using juce::Image;
using juce::Path;
using juce::Point;
using juce::Rectangle;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;


// A soft glow: the same outline stroked ever wider and fainter.
void glow (Graphics& g, const Path& outline, Colour colour, float reach, int steps = 8)
{
    // Goes from the widest stroke to the narrowest, so the layers add up towards the outline. With
    // 8 steps the first stroke is 2 * reach wide, which is reach on either side, at 0.02 of the
    // colour's alpha; the last is a quarter of reach wide at about 0.11.
    for (int i = steps; i >= 1; --i)
    {
        const auto t = (float) i / (float) steps;
        g.setColour (colour.withMultipliedAlpha (0.10f * (1.0f - t) + 0.02f));
        g.strokePath (outline, juce::PathStrokeType (reach * 2.0f * t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

// The gradient spans the path's own bounding box from top to bottom. Parts of a path beyond the
// canvas or the clip count too, so extending a shape out of sight also shifts the colours that
// remain visible.
void fillWithGradient (Graphics& g, const Path& path, Colour top, Colour bottom)
{
    const auto b = path.getBounds();
    g.setGradientFill (juce::ColourGradient (top, b.getX(), b.getY(), bottom, b.getX(), b.getBottom(), false));
    g.fillPath (path);
}

Path roundedSquare (Point<float> centre, float size, float corner)
{
    Path p;
    p.addRoundedRectangle (Rectangle<float> (size, size).withCentre (centre), corner);
    return p;
}

Path powerSymbol (Point<float> centre, float radius)
{
    Path arc;
    // Angles run clockwise from twelve o'clock in radians. Starting at 0.62 and stopping as far
    // before the full turn leaves a gap of about 71 degrees at the top for the bar.
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, 0.62f, twoPi - 0.62f, true);
    // A new sub-path, or a line would join the arc's end to the bar. At a radius of 30 the bar
    // runs from 37.5 to 4.5 above the centre.
    arc.startNewSubPath (centre.x, centre.y - radius * 1.25f);
    arc.lineTo (centre.x, centre.y - radius * 0.15f);
    return arc;
}
} // namespace

// The scale sets the resolution and nothing else: at 2, the point (100, 50) lands on pixel (200,
// 100), while the drawing code keeps its units.
Artwork::Artwork (juce::Typeface::Ptr lettering, int pixelsPerUnit) : scale (pixelsPerUnit), canvasUnits (juce::AffineTransform::scale ((float) pixelsPerUnit)), typeface (std::move (lettering))
{
    // The gradient with its grain, which the masks reuse so their edges vanish.
    plainBackground = canvas (Image::RGB);
    Graphics g (plainBackground);
    g.addTransform (canvasUnits);

    // Runs from corner to corner, with the two middle colours at 38 and 62 percent of the way.
    juce::ColourGradient diagonal (palette::sky, 0.0f, 0.0f, palette::violet, (float) width, (float) height, false);
    diagonal.addColour (0.38, palette::turquoise);
    diagonal.addColour (0.62, palette::mint);
    g.setGradientFill (diagonal);
    g.fillAll();

    // Radial gradients: the second point sets the radius, here 360 units. Both ends have the same
    // red, green and blue and differ in alpha alone, so the light fades out without turning grey.
    g.setGradientFill (juce::ColourGradient (Colour (0x55ffffff), 180.0f, 60.0f, Colour (0x00ffffff), 180.0f, 420.0f, true));
    g.fillAll();
    // The same for a violet tint in the bottom right corner, reaching about 412 units.
    g.setGradientFill (juce::ColourGradient (Colour (0x33513aa8), 960.0f, 510.0f, Colour (0x00513aa8), 640.0f, 250.0f, true));
    g.fillAll();

    // The fixed seed gives the same grain on each run, so the pictures can be generated again
    // without changing.
    juce::Random grain (20260101);
    // Opened for reading and writing because the grain is added to the gradient already there.
    const Image::BitmapData pixels (plainBackground, Image::BitmapData::readWrite);

    for (int y = 0; y < plainBackground.getHeight(); ++y)
    {
        for (int x = 0; x < plainBackground.getWidth(); ++x)
        {
            // nextInt (7) yields 0 to 6, so the shift lies between -3 and +3. One value serves all
            // three colour bytes, which changes the brightness and leaves the hue nearly alone.
            const auto shift = grain.nextInt (7) - 3;
            auto* p = pixels.getPixelPointer (x, y);

            // Relies on the RGB format, with three colour bytes and no alpha. The limit matters
            // near the ends of the range: 254 + 3 becomes 255 instead of wrapping round to 1.
            for (int c = 0; c < 3; ++c)
                p[c] = (juce::uint8) juce::jlimit (0, 255, p[c] + shift);
        }
    }
}

Image Artwork::canvas (Image::PixelFormat format) const
{
    // Cleared on creation, so with an alpha channel whatever isn't painted stays transparent. The
    // software type keeps the pixels in ordinary memory and draws into them at once, which the
    // constructor's pixel loop depends on.
    return Image (format, width * scale, height * scale, true, juce::SoftwareImageType());
}

// Expects the canvas transform to be set on g already and cancels it: at a scale of 2 the image is
// halved, then doubled. The grain thus falls on the same pixels as in the background.
void Artwork::drawPlainBackground (Graphics& g) const
{
    // It has the canvas' pixels already: drawn one to one.
    g.drawImageTransformed (plainBackground, juce::AffineTransform::scale (1.0f / (float) scale));
}

juce::Font Artwork::font (float fontHeight) const
{
    return juce::Font (typeface).withHeight (fontHeight);
}

// Tracking is extra letter spacing as a share of the font height: 0.16 at a height of 10.5 adds
// about 1.7 units per letter. Text is centred in the area both ways.
void Artwork::drawText (Graphics& g, const juce::String& text, Rectangle<float> area, float fontHeight,
                        Colour colour, float tracking) const
{
    g.setColour (colour);
    g.setFont (font (fontHeight).withExtraKerningFactor (tracking));
    g.drawText (text, area, juce::Justification::centred, false);
}

// All positions derive from size, so the mark and the name grow together; the stroke widths are
// fixed.
void Artwork::drawWordmark (Graphics& g, Point<float> at, float size, Colour colour) const
{
    // The maker's mark: a quarter-note curve in a rounded square, then the name.
    const auto mark = Rectangle<float> (size, size).withPosition (at);
    g.setColour (colour);
    g.drawRoundedRectangle (mark.reduced (0.75f), size * 0.28f, 1.5f);

    Path q;
    // The arc turns 288 degrees clockwise from the top and ends at the upper left. The line added
    // next starts there and crosses the ring to the lower right. infoCenter draws the same figure
    // with its own numbers, so a change of shape belongs in both.
    q.addCentredArc (mark.getCentreX(), mark.getCentreY(), size * 0.22f, size * 0.22f, 0.0f, 0.0f, twoPi * 0.8f, true);
    q.lineTo (mark.getCentreX() + size * 0.3f, mark.getCentreY() + size * 0.3f);
    g.strokePath (q, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setFont (font (size * 0.78f).withExtraKerningFactor (0.18f));
    g.drawText ("QUELMAR", Rectangle<float> (at.x + size * 1.4f, at.y - 2.0f, size * 8.0f, size + 4.0f),
                juce::Justification::centredLeft, false);
}

Image Artwork::background (bool withLeftShape) const
{
    // Copying a juce::Image shares its pixels. Without createCopy the frame and bar would be
    // painted into plainBackground and show up in the masks and the logo.
    auto image = plainBackground.createCopy();
    Graphics g (image);
    g.addTransform (canvasUnits);

    // The title frame and the dark bar along its top edge.
    const Rectangle<float> frame (280.0f, -20.0f, 401.0f, 116.0f);
    // The frame starts 20 units above the canvas, so its upper corners are cut off and it seems to
    // hang from the top edge, 96 units deep.
    g.setColour (Colour (0x26ffffff));
    g.fillRoundedRectangle (frame, 22.0f);
    g.setColour (Colour (0x66ffffff));
    g.drawRoundedRectangle (frame.reduced (0.75f), 22.0f, 1.5f);
    g.setColour (palette::navy.withAlpha (0.9f));
    g.fillRoundedRectangle (Rectangle<float> (352.0f, -12.0f, 258.0f, 32.0f), 10.0f);
    g.setColour (Colour (0x40ffffff));
    g.fillRoundedRectangle (Rectangle<float> (460.0f, 9.0f, 40.0f, 3.0f), 1.5f);

    if (withLeftShape)
    {
        // Likewise begins outside the canvas, at x = -24: the visible part is 47 units wide and
        // rounded on its right side only.
        g.setColour (palette::navy.withAlpha (0.88f));
        g.fillRoundedRectangle (Rectangle<float> (-24.0f, 275.0f, 71.0f, 72.0f), 18.0f);
        g.setColour (Colour (0x59ffffff));
        g.fillRoundedRectangle (Rectangle<float> (20.0f, 296.0f, 4.0f, 30.0f), 2.0f);
    }

    return image;
}

// An opaque band of the background's own pixels on a transparent canvas. Laid over the scene it
// hides the scene's lower part, and where it meets the background the join can't be seen.
Image Artwork::bottomMask() const
{
    auto image = canvas();
    Graphics g (image);
    g.addTransform (canvasUnits);

    Path band;
    band.startNewSubPath (0.0f, 452.0f);
    band.cubicTo (220.0f, 420.0f, 520.0f, 404.0f, 960.0f, 432.0f);
    band.lineTo (960.0f, 510.0f);
    band.lineTo (0.0f, 510.0f);
    band.closeSubPath();

    // The clip confines the background and the violet corner to the band. It has to be lifted
    // before the edge line and the wordmark, which are drawn without it.
    g.saveState();
    g.reduceClipRegion (band);
    drawPlainBackground (g);

    // The violet corner at the bottom right.
    Path corner;
    corner.startNewSubPath (760.0f, 510.0f);
    corner.cubicTo (800.0f, 478.0f, 880.0f, 462.0f, 960.0f, 458.0f);
    corner.lineTo (960.0f, 510.0f);
    corner.closeSubPath();
    fillWithGradient (g, corner, Colour (0xcc8c6ff0), Colour (0xff6d50d8));
    g.restoreState();

    // A light edge where the band meets the scene.
    Path edge;
    // The band's upper curve, moved down by one unit so that the 1.5-unit stroke lies on the band
    // and not half over the scene. A change to one curve needs the same change in the other.
    edge.startNewSubPath (0.0f, 453.0f);
    edge.cubicTo (220.0f, 421.0f, 520.0f, 405.0f, 960.0f, 433.0f);
    g.setColour (Colour (0x99ffffff));
    g.strokePath (edge, juce::PathStrokeType (1.5f));

    drawWordmark (g, { 24.0f, 482.0f }, 14.0f, palette::label.withAlpha (0.75f));
    return image;
}

// Works like bottomMask for the control panel on the right: background pixels inside a curved
// outline, with the fixed parts of the controls painted on top.
Image Artwork::rightMask() const
{
    auto image = canvas();
    Graphics g (image);
    g.addTransform (canvasUnits);

    // The left edge bows inwards to x = 678 halfway along the curve. It thereby overlaps the
    // scene, which is clipped at x = 722, and covers the scene's straight right side.
    Path panelShape;
    panelShape.startNewSubPath (728.0f, 0.0f);
    panelShape.cubicTo (668.0f, 120.0f, 656.0f, 390.0f, 724.0f, 510.0f);
    panelShape.lineTo (960.0f, 510.0f);
    panelShape.lineTo (960.0f, 0.0f);
    panelShape.closeSubPath();

    g.saveState();
    g.reduceClipRegion (panelShape);
    drawPlainBackground (g);

    // A shade along the curved edge gives the panel depth.
    g.setColour (Colour (0x22101830));
    // A stroke is centred on its outline and the clip removes the outer half, so these 10 units
    // show as 5 and the lighter 2 below as 1. The light line must come second or the shade would
    // dull it.
    g.strokePath (panelShape, juce::PathStrokeType (10.0f));
    g.setColour (Colour (0x55ffffff));
    g.strokePath (panelShape, juce::PathStrokeType (2.0f));

    // The faint well the power button sits in.
    const Point<float> well (780.0f, 262.0f);
    // powerButton places its square around (780, 255) with numbers of its own, so the well and the
    // button have to be moved together.
    g.setColour (Colour (0x24ffffff));
    g.fillEllipse (Rectangle<float> (214.0f, 214.0f).withCentre (well));
    g.setColour (Colour (0x1a0b1330));
    g.drawEllipse (Rectangle<float> (214.0f, 214.0f).withCentre (well), 2.0f);

    // Three vents along the right edge.
    for (int i = 0; i < 3; ++i)
    {
        // Tops at 170, 228 and 286, which leaves 14 units between vents.
        const Rectangle<float> vent (934.0f, 170.0f + (float) i * 58.0f, 12.0f, 44.0f);
        g.setColour (palette::navy.withAlpha (0.85f));
        g.fillRoundedRectangle (vent, 6.0f);
        g.setColour (Colour (0x33ffffff));
        g.fillRoundedRectangle (vent.withTrimmedLeft (7.0f).reduced (0.0f, 8.0f), 2.0f);
    }

    // The level knob's body, scale marks and label.
    const Point<float> knob (891.5f, 452.0f);
    // Painted from back to front: a shadow 2 units lower, the body, then a thin ring just inside
    // its rim.
    g.setColour (Colour (0x33000000));
    g.fillEllipse (Rectangle<float> (52.0f, 52.0f).withCentre (knob.translated (0.0f, 2.0f)));
    g.setGradientFill (juce::ColourGradient (Colour (0xff2a3456), knob.x, knob.y - 24.0f, palette::navy, knob.x, knob.y + 24.0f, false));
    g.fillEllipse (Rectangle<float> (48.0f, 48.0f).withCentre (knob));
    g.setColour (Colour (0x40a5d9f3));
    g.drawEllipse (Rectangle<float> (46.0f, 46.0f).withCentre (knob), 1.2f);

    g.setColour (palette::label.withAlpha (0.85f));
    // Takes degrees clockwise from the top, so 0 is above the knob, 90 to its right and 270 to its
    // left.
    const auto polar = [knob] (float degrees, float r) { return knob.getPointOnCircumference (r, degrees * pi / 180.0f); };
    g.drawEllipse (Rectangle<float> (5.0f, 5.0f).withCentre (polar (0.0f, 32.0f)), 1.3f);

    // The marks at the sides are 6 units long; those at 120 and 240 degrees, below them, are 4.
    for (auto degrees : { 90.0f, 270.0f })
        g.drawLine ({ polar (degrees, 29.0f), polar (degrees, 35.0f) }, 1.6f);

    for (auto degrees : { 120.0f, 240.0f })
        g.drawLine ({ polar (degrees, 29.0f), polar (degrees, 33.0f) }, 1.6f);

    drawText (g, "LEVEL", { knob.x - 30.0f, 483.0f, 60.0f, 16.0f }, 10.5f, palette::label, 0.16f);
    g.restoreState();
    return image;
}

// Lays the letters out at the origin, measures them, and then moves them into place, since the
// width isn't known beforehand.
Image Artwork::title() const
{
    auto image = canvas();
    Graphics g (image);
    g.addTransform (canvasUnits);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font (40.0f).withExtraKerningFactor (0.12f), "MORVENT", 0.0f, 0.0f);
    // A count of -1 takes in all glyphs. The box is relative to the baseline at 0, so its top is
    // negative.
    const auto bounds = glyphs.getBoundingBox (0, -1, true);

    // Cap letters centred in the frame, the trademark sign beside them.
    const auto left = 480.0f - (bounds.getWidth() + 14.0f) * 0.5f - bounds.getX();
    // Puts the middle of the measured box at y = 52. A box from -30 to 10 has its middle at -10,
    // which gives a baseline of 62.
    const auto baseline = 52.0f - (bounds.getY() + bounds.getHeight() * 0.5f);
    glyphs.moveRangeOfGlyphs (0, -1, left, baseline);
    g.setColour (palette::ink);
    glyphs.draw (g);

    // The box was measured before the move, so left is added to its right edge. Letters 200 wide
    // with 14 units set aside for the sign run from 373 to 573, and the sign starts at 575.
    g.setFont (font (12.0f));
    g.drawText (juce::String::fromUTF8 ("\xe2\x84\xa2"), Rectangle<float> (left + bounds.getRight() + 2.0f, 34.0f, 16.0f, 14.0f),
                juce::Justification::centredLeft, false);
    return image;
}

// Gives one picture for each pairing of on and pressed. The layers must stay in this order, from
// the glow behind the button to the symbol on its face, because each covers part of those before
// it.
Image Artwork::powerButton (bool on, bool pressed) const
{
    auto image = canvas();
    Graphics g (image);
    g.addTransform (canvasUnits);

    const Point<float> centre (780.0f, 255.0f);
    // Pressing shrinks the square by 4 units around an unchanged centre, and the shorter shadow
    // below makes it look pushed in.
    const auto size = pressed ? 146.0f : 150.0f;
    const auto outline = roundedSquare (centre, size, 34.0f);

    if (on)
        glow (g, outline, palette::green, 13.0f);

    // Drop shadow, rim and face.
    g.setColour (Colour (0x40000820));
    g.fillPath (roundedSquare (centre.translated (0.0f, pressed ? 2.0f : 5.0f), size, 34.0f));
    fillWithGradient (g, outline, Colour (0xffd9f0fb), palette::rim.darker (0.25f));

    // Ten units smaller than the outline leaves a rim of 5 on each side. The corner radius drops
    // by the same 5, from 34 to 29, which keeps the rim evenly wide round the corners; the pressed
    // line further in follows the same rule with 27.
    const auto facePath = roundedSquare (centre, size - 10.0f, 29.0f);
    fillWithGradient (g, facePath, pressed ? palette::face.darker (0.35f) : Colour (0xff2a3558), pressed ? palette::navy.darker (0.2f) : palette::navy);

    // A pressed face gets a dark line inside its edge, set 2 units lower, and a released one a
    // thin highlight near the top, centred at y = 194.
    if (pressed)
    {
        g.setColour (Colour (0x66000000));
        g.strokePath (roundedSquare (centre.translated (0.0f, 2.0f), size - 14.0f, 27.0f), juce::PathStrokeType (4.0f));
    }
    else
    {
        g.setColour (Colour (0x1fffffff));
        g.fillRoundedRectangle (Rectangle<float> (size - 30.0f, 3.0f).withCentre (centre.translated (0.0f, -size * 0.5f + 14.0f)), 1.5f);
    }

    const auto symbol = powerSymbol (centre, 30.0f);

    if (on)
    {
        // Comes after the face, so the light falls on it, and before the symbol's own stroke,
        // which stays crisp on top.
        glow (g, symbol, palette::green, 9.0f, 6);
        g.setColour (pressed ? palette::green.darker (0.2f) : palette::green);
    }
    else
    {
        g.setColour (pressed ? palette::greenDim.darker (0.3f) : palette::greenDim);
    }

    g.strokePath (symbol, juce::PathStrokeType (7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return image;
}

Image Artwork::powerIndicator (bool on) const
{
    auto image = canvas();
    Graphics g (image);
    g.addTransform (canvasUnits);

    Path triangle;
    triangle.addTriangle (780.0f, 362.0f, 787.0f, 371.5f, 773.0f, 371.5f);

    // Painted behind the triangle. When off, the triangle is still filled in a dark tone, so it
    // remains visible as an unlit lamp.
    if (on)
        glow (g, triangle, palette::green, 3.0f, 4);

    g.setColour (on ? palette::green : Colour (0xff2b3452));
    g.fillPath (triangle);

    drawText (g, "POWER", { 745.0f, 374.0f, 70.0f, 20.0f }, 13.0f, palette::label, 0.16f);
    return image;
}

// Draws the same button in two roles, to open and to close, each released or pressed.
Image Artwork::infoPill (bool close, bool pressed) const
{
    auto image = canvas();
    Graphics g (image);
    g.addTransform (canvasUnits);

    // Both widths end at the same right edge, 846 + 92 = 856 + 82 = 938, so the pill grows to the
    // left when the longer word replaces the shorter.
    const Rectangle<float> pill (close ? 846.0f : 856.0f, 32.0f, close ? 92.0f : 82.0f, 40.0f);
    Path outline;
    outline.addRoundedRectangle (pill, 20.0f);

    glow (g, outline, palette::accent, 7.0f, 6);
    g.setColour (pressed ? Colour (0xffd9d0ff) : Colour (0xeaf7f5ff));
    g.fillPath (outline);
    g.setColour (pressed ? palette::accentDark : palette::accent);
    g.strokePath (outline, juce::PathStrokeType (2.0f));

    // A circled "i" or cross, then the word.
    const auto ink = pressed ? palette::accentDark.darker (0.3f) : palette::accentDark;
    // Twenty units in from the left is the centre of the rounded end, whose radius is also 20, so
    // the badge sits concentric with it.
    const Point<float> badge (pill.getX() + 20.0f, pill.getCentreY());
    g.setColour (ink);
    g.drawEllipse (Rectangle<float> (17.0f, 17.0f).withCentre (badge), 1.6f);

    if (close)
    {
        g.drawLine ({ badge.translated (-3.5f, -3.5f), badge.translated (3.5f, 3.5f) }, 1.8f);
        g.drawLine ({ badge.translated (-3.5f, 3.5f), badge.translated (3.5f, -3.5f) }, 1.8f);
    }
    else
    {
        g.fillEllipse (Rectangle<float> (2.4f, 2.4f).withCentre (badge.translated (0.0f, -4.0f)));
        g.fillRoundedRectangle (Rectangle<float> (2.2f, 7.0f).withCentre (badge.translated (0.0f, 1.5f)), 1.0f);
    }

    // Leaves 32 units for the badge and 8 at the right. The word is centred in what remains, from
    // 888 to 930 for "INFO".
    drawText (g, close ? "CLOSE" : "INFO", pill.withTrimmedLeft (32.0f).withTrimmedRight (8.0f), 13.0f, ink, 0.12f);
    return image;
}

// Paints the panel and its texts, all centred on x = 480. The button within the panel is a
// separate picture from callToAction, at y = 348 to 392, so the space below the last line of text
// has to stay free for it.
Image Artwork::infoCenter() const
{
    auto image = canvas();
    Graphics g (image);
    g.addTransform (canvasUnits);

    const Rectangle<float> panelArea (238.0f, 164.0f, 484.0f, 264.0f);
    Path panelShape;
    panelShape.addRoundedRectangle (panelArea, 22.0f);

    // With a nearly black colour the glow acts as a soft shadow round the panel.
    glow (g, panelShape, Colour (0xff050a1a), 9.0f, 6);
    fillWithGradient (g, panelShape, Colour (0xf51b2444), Colour (0xf50f1429));
    g.setColour (Colour (0x59d8ecff));
    g.strokePath (panelShape, juce::PathStrokeType (1.5f));

    // The credit line with the maker's logo.
    const Point<float> logoCentre (480.0f, 206.0f);
    g.setColour (palette::rim);
    g.drawRoundedRectangle (Rectangle<float> (34.0f, 34.0f).withCentre (logoCentre), 10.0f, 2.0f);
    Path q;
    q.addCentredArc (logoCentre.x, logoCentre.y, 7.5f, 7.5f, 0.0f, 0.0f, twoPi * 0.8f, true);
    q.lineTo (logoCentre.x + 10.0f, logoCentre.y + 10.0f);
    g.strokePath (q, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    drawText (g, "Morvent by Quelmar Audio", { 260.0f, 230.0f, 440.0f, 26.0f }, 19.0f, Colour (0xfff2f5ff), 0.02f);
    drawText (g, "Hear your mix the way it plays in the car.", { 260.0f, 256.0f, 440.0f, 20.0f }, 12.5f, Colour (0xb3dfe8ff));

    // A thin divider with a short green bar at its centre.
    g.setColour (Colour (0x26ffffff));
    g.fillRect (Rectangle<float> (300.0f, 290.0f, 360.0f, 1.0f));
    g.setColour (palette::green);
    g.fillRoundedRectangle (Rectangle<float> (460.0f, 289.0f, 40.0f, 3.0f), 1.5f);

    drawText (g, "Discover more plug-ins for mixing and mastering.", { 260.0f, 304.0f, 440.0f, 22.0f }, 13.5f, Colour (0xd9eef3ff));
    return image;
}

// Belongs inside the panel drawn by infoCenter and shares its centre line at x = 480. Pressing
// removes the glow and darkens both ends of the gradient.
Image Artwork::callToAction (bool pressed) const
{
    auto image = canvas();
    Graphics g (image);
    g.addTransform (canvasUnits);

    const Rectangle<float> pill (354.0f, 348.0f, 252.0f, 44.0f);
    Path outline;
    outline.addRoundedRectangle (pill, 22.0f);

    if (! pressed)
        glow (g, outline, palette::accent, 4.0f, 4);

    fillWithGradient (g, outline, pressed ? palette::accentDark.darker (0.15f) : Colour (0xff8d72ff),
                      pressed ? palette::accentDark.darker (0.35f) : palette::accentDark);
    g.setColour (Colour (pressed ? 0x1affffff : 0x40ffffff));
    g.strokePath (outline, juce::PathStrokeType (1.2f));

    // "Learn more" and a north-east arrow, centred as one line.
    const auto textFont = font (17.0f).withExtraKerningFactor (0.02f);
    // The text is measured because the label and the arrow are centred as a unit, with 18 units
    // allowed for gap and arrow. At a width of 80 the text would start at 431 and the arrow's
    // centre would lie at 523.
    const auto textWidth = textFont.getStringWidthFloat ("Learn more");
    const auto left = pill.getCentreX() - (textWidth + 18.0f) * 0.5f;
    g.setColour (juce::Colours::white);
    g.setFont (textFont);
    // Two units wider than measured, so rounding can't make the last letter fail to fit.
    g.drawText ("Learn more", Rectangle<float> (left, pill.getY(), textWidth + 2.0f, pill.getHeight()), juce::Justification::centredLeft, false);

    const Point<float> arrow (left + textWidth + 12.0f, pill.getCentreY());
    Path a;
    a.startNewSubPath (arrow.translated (-5.0f, 5.0f));
    a.lineTo (arrow.translated (5.0f, -5.0f));
    // The head is a second sub-path of two lines meeting at the shaft's tip. The mitred joint
    // keeps that corner sharp, while the open ends are rounded.
    a.startNewSubPath (arrow.translated (-2.0f, -5.0f));
    a.lineTo (arrow.translated (5.0f, -5.0f));
    a.lineTo (arrow.translated (5.0f, 2.0f));
    g.strokePath (a, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    return image;
}

Image Artwork::logo() const
{
    // A size in pixels and no canvas transform: the logo comes out at 350 by 307 whatever the
    // scale, and the numbers below are pixels.
    Image image (Image::ARGB, 350, 307, true, juce::SoftwareImageType());
    Graphics g (image);

    Path card;
    card.addRoundedRectangle (Rectangle<float> (0.0f, 0.0f, 350.0f, 307.0f), 26.0f);
    // Set before anything is painted, so that the pictures and the band are all cut to the card
    // and its corners stay transparent.
    g.reduceClipRegion (card);

    // The scene on its background, then the title on a white band.
    const auto scene = frame (0);
    // 480 by 255 is half of 960 by 510, so neither picture is distorted. The scene is transparent
    // where nothing is painted and therefore has to come after the background.
    g.drawImage (plainBackground, Rectangle<float> (-40.0f, -60.0f, 480.0f, 255.0f));
    g.drawImage (scene, Rectangle<float> (-20.0f, -40.0f, 480.0f, 255.0f));

    const Rectangle<float> band (0.0f, 232.0f, 350.0f, 75.0f);
    g.setColour (juce::Colours::white);
    g.fillRect (band);
    g.setColour (palette::accent);
    g.fillRect (band.withHeight (3.0f));
    drawText (g, "MORVENT", band.withTrimmedTop (6.0f), 36.0f, palette::ink, 0.12f);
    return image;
}

// The phase starts at 0 and stays below 1. The divisor is numFrames - 1 because the last frame
// repeats the first: 359 % 359 is 0 again.
Image Artwork::frame (int k) const
{
    auto image = canvas();
    Graphics g (image);
    g.addTransform (canvasUnits);

    // k = 359 is the same instant as k = 0, so the loop closes without a jump.
    drawScene (g, (float) (k % (numFrames - 1)) / (float) (numFrames - 1));
    return image;
}

// Paints the interior from back to front, dashboard first and hands last. All movement comes from
// sines of theta or twice theta, plus fixed offsets, so phase 0 and phase 1 give the same picture.
// New motion must also use whole multiples of theta or the loop will jump. The clip and transforms
// set here are not undone, so g should not be used for anything else afterwards.
void Artwork::drawScene (Graphics& g, float phase) const
{
    const auto theta = twoPi * phase;
    const auto sway = std::sin (theta);

    // Clipped before the shift below, so the window stays put while the scene moves behind it.
    g.reduceClipRegion (Rectangle<int> (0, 99, 722, 411));
    // At most 2.5 units sideways and 2 up or down, the vertical part twice as fast. Shapes that
    // touch the window's sides run to -10, 730 or 520 so that this shift never uncovers their
    // ends.
    g.addTransform (juce::AffineTransform::translation (2.5f * sway, 2.0f * std::sin (2.0f * theta)));

    // Dashboard: a light-blue sweep across the view.
    Path dash;
    dash.startNewSubPath (-10.0f, 176.0f);
    dash.cubicTo (120.0f, 128.0f, 380.0f, 104.0f, 730.0f, 150.0f);
    dash.lineTo (730.0f, 340.0f);
    dash.lineTo (-10.0f, 340.0f);
    dash.closeSubPath();
    fillWithGradient (g, dash, palette::dashboardLight, palette::dashboard);

    Path dashLip;
    dashLip.startNewSubPath (-10.0f, 300.0f);
    dashLip.cubicTo (200.0f, 286.0f, 480.0f, 284.0f, 730.0f, 296.0f);
    dashLip.lineTo (730.0f, 350.0f);
    dashLip.lineTo (-10.0f, 350.0f);
    dashLip.closeSubPath();
    fillWithGradient (g, dashLip, palette::dashboardShade, palette::dashboardShade.darker (0.25f));

    // Follows the dashboard's upper curve 2 units lower, with each of its points moved by the same
    // amount. The two have to be changed together.
    g.setColour (Colour (0xccffffff));
    Path highlight;
    highlight.startNewSubPath (-10.0f, 178.0f);
    highlight.cubicTo (120.0f, 130.0f, 380.0f, 106.0f, 730.0f, 152.0f);
    g.strokePath (highlight, juce::PathStrokeType (2.0f));

    // Two gauges with red needles, and a small display between them.
    const auto gauge = [&] (Point<float> centre, float needleAngle)
    {
        g.setColour (Colour (0x33000000));
        g.fillEllipse (Rectangle<float> (128.0f, 128.0f).withCentre (centre.translated (0.0f, 4.0f)));
        g.setColour (Colour (0xffeaf6fd));
        g.fillEllipse (Rectangle<float> (124.0f, 124.0f).withCentre (centre));
        g.setGradientFill (juce::ColourGradient (Colour (0xff26304f), centre.x, centre.y - 56.0f, palette::navy, centre.x, centre.y + 56.0f, false));
        g.fillEllipse (Rectangle<float> (110.0f, 110.0f).withCentre (centre));

        // Eleven marks, 27 degrees apart, from -135 to +135 with the sixth at the top. Marks 0, 5
        // and 10 are longer and thicker, and the last three, from 81 degrees on, are red.
        for (int i = 0; i <= 10; ++i)
        {
            const auto a = (-135.0f + 27.0f * (float) i) * pi / 180.0f;
            g.setColour (i > 7 ? palette::needle : Colour (0xd9ffffff));
            g.drawLine ({ centre.getPointOnCircumference (45.0f, a), centre.getPointOnCircumference (i % 5 == 0 ? 36.0f : 40.0f, a) },
                        i % 5 == 0 ? 2.4f : 1.4f);
        }

        Path hand;
        // The needle is drawn pointing up with its pivot at the origin. It has to be turned first
        // and moved to the gauge's centre second, or it would swing round the canvas corner
        // instead.
        hand.addTriangle (-2.6f, 6.0f, 2.6f, 6.0f, 0.0f, -40.0f);
        g.setColour (palette::needle);
        g.fillPath (hand, juce::AffineTransform::rotation (needleAngle).translated (centre));
        g.setColour (Colour (0xff0d1224));
        g.fillEllipse (Rectangle<float> (11.0f, 11.0f).withCentre (centre));
        g.setColour (palette::needle);
        g.fillEllipse (Rectangle<float> (5.0f, 5.0f).withCentre (centre));
    };

    // Swings between -83 and -27 degrees, and the second needle between 13 and 57. The 1.3 added
    // to its angle keeps the two from moving in step.
    gauge ({ 196.0f, 220.0f }, (-55.0f + 28.0f * sway) * pi / 180.0f);
    gauge ({ 410.0f, 220.0f }, (35.0f + 22.0f * std::sin (theta + 1.3f)) * pi / 180.0f);

    const Rectangle<float> display (276.0f, 196.0f, 56.0f, 40.0f);
    g.setColour (palette::navy);
    g.fillRoundedRectangle (display, 7.0f);
    g.setColour (Colour (0xff5ee0c8));
    for (int i = 0; i < 5; ++i)
    {
        // Ranges from 0.35 to 0.95, so the bars are 9.1 to 24.7 units high. They stand on y = 230
        // and never leave the display, whose top is at 196.
        const auto level = 0.35f + 0.3f * (1.0f + std::sin (theta * 2.0f + (float) i * 1.1f));
        g.fillRoundedRectangle (Rectangle<float> (284.0f + (float) i * 8.6f, 230.0f - 26.0f * level, 5.0f, 26.0f * level), 1.5f);
    }

    // The dark screen on the right with the outline of a car.
    const Rectangle<float> screen (512.0f, 170.0f, 196.0f, 122.0f);
    g.setColour (Colour (0x33000000));
    g.fillRoundedRectangle (screen.translated (0.0f, 4.0f), 12.0f);
    g.setColour (Colour (0xff0f1730));
    g.fillRoundedRectangle (screen, 12.0f);
    g.setColour (Colour (0xff2c3a63));
    g.drawRoundedRectangle (screen.reduced (1.0f), 12.0f, 2.0f);

    Path car;
    car.startNewSubPath (540.0f, 256.0f);
    car.lineTo (540.0f, 242.0f);
    car.cubicTo (548.0f, 236.0f, 560.0f, 234.0f, 574.0f, 232.0f);
    car.cubicTo (588.0f, 214.0f, 604.0f, 208.0f, 626.0f, 208.0f);
    car.cubicTo (648.0f, 208.0f, 660.0f, 218.0f, 672.0f, 232.0f);
    car.cubicTo (684.0f, 234.0f, 686.0f, 240.0f, 686.0f, 256.0f);
    car.closeSubPath();
    g.setColour (Colour (0xff8fd5ff));
    g.strokePath (car, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.drawLine ({ 582.0f, 232.0f, 664.0f, 232.0f }, 1.4f);
    // Filling the wheels with the screen's colour wipes out the body outline behind them before
    // their own rings are drawn, so the body must come first.
    for (auto x : { 566.0f, 660.0f })
    {
        g.setColour (Colour (0xff0f1730));
        g.fillEllipse (Rectangle<float> (20.0f, 20.0f).withCentre ({ x, 256.0f }));
        g.setColour (Colour (0xff8fd5ff));
        g.drawEllipse (Rectangle<float> (20.0f, 20.0f).withCentre ({ x, 256.0f }), 2.0f);
    }
    // A faint track at full length, then a bar over it that varies between 20 and 80 percent with
    // the sway.
    g.setColour (Colour (0x265ee0c8));
    g.fillRoundedRectangle (Rectangle<float> (526.0f, 272.0f, 168.0f, 6.0f), 3.0f);
    g.setColour (Colour (0xff5ee0c8));
    g.fillRoundedRectangle (Rectangle<float> (526.0f, 272.0f, 168.0f * (0.5f + 0.3f * sway), 6.0f), 3.0f);

    // Sand and blue shapes below: the console and the seats.
    Path console;
    console.startNewSubPath (470.0f, 520.0f);
    console.cubicTo (500.0f, 420.0f, 560.0f, 352.0f, 730.0f, 356.0f);
    console.lineTo (730.0f, 520.0f);
    console.closeSubPath();
    fillWithGradient (g, console, palette::sand, palette::sandShade);

    Path seat;
    seat.startNewSubPath (590.0f, 520.0f);
    seat.cubicTo (610.0f, 450.0f, 660.0f, 416.0f, 730.0f, 410.0f);
    seat.lineTo (730.0f, 520.0f);
    seat.closeSubPath();
    fillWithGradient (g, seat, palette::blue, palette::blueDark);

    Path footwell;
    footwell.startNewSubPath (-10.0f, 352.0f);
    footwell.cubicTo (150.0f, 344.0f, 360.0f, 346.0f, 520.0f, 372.0f);
    footwell.cubicTo (470.0f, 430.0f, 456.0f, 480.0f, 460.0f, 520.0f);
    footwell.lineTo (-10.0f, 520.0f);
    footwell.closeSubPath();
    fillWithGradient (g, footwell, palette::blueDark, palette::blueDark.darker (0.4f));

    // Thin air-flow lines at the sides, drifting with the loop.
    g.setColour (Colour (0xb3ffffff));
    for (int i = 0; i < 3; ++i)
    {
        // Up to 6 units either way. Adding i shifts the lines of a group against each other, so
        // they ripple instead of moving as a block.
        const auto drift = 6.0f * std::sin (theta + (float) i);
        Path left;
        left.startNewSubPath (8.0f, 150.0f + (float) i * 14.0f);
        left.cubicTo (40.0f + drift, 138.0f + (float) i * 14.0f, 70.0f, 160.0f + (float) i * 14.0f, 104.0f + drift, 148.0f + (float) i * 12.0f);
        g.strokePath (left, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        Path right;
        right.startNewSubPath (600.0f - drift, 318.0f + (float) i * 11.0f);
        right.cubicTo (636.0f, 306.0f + (float) i * 11.0f, 670.0f + drift, 330.0f + (float) i * 11.0f, 714.0f, 318.0f + (float) i * 10.0f);
        g.strokePath (right, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The wheel and the hands on it swing gently together.
    const Point<float> hub (300.0f, 478.0f);
    // Stays in force for the rest of the method: the sleeves, wheel and hands all turn by up to 5
    // degrees about the hub. Whatever should not turn has to be painted before this point.
    g.addTransform (juce::AffineTransform::rotation (5.0f * pi / 180.0f * sway, hub.x, hub.y));

    // Draws a tapered arm between two points. The width given is measured from the centre line, so
    // 22 makes 44 at the wrist and nearly 84 at the elbow.
    const auto sleeve = [&] (Point<float> wrist, Point<float> elbow, float widthAtWrist)
    {
        Path arm;
        const auto dir = (elbow - wrist);
        // A vector of length 1 at right angles to the arm, used to step out to both sides. The two
        // points must differ, or this divides by zero.
        const auto normal = Point<float> (-dir.y, dir.x) / dir.getDistanceFromOrigin();
        arm.startNewSubPath (wrist + normal * widthAtWrist);
        arm.lineTo (elbow + normal * (widthAtWrist * 1.9f));
        arm.lineTo (elbow - normal * (widthAtWrist * 1.9f));
        arm.lineTo (wrist - normal * widthAtWrist);
        arm.closeSubPath();
        fillWithGradient (g, arm, palette::sleeve, palette::sleeveShade);
        g.setColour (palette::sleeveShade.darker (0.1f));
        g.strokePath (arm, juce::PathStrokeType (1.2f));
    };

    // The arms mirror each other about the hub's x = 300. They are painted before the wheel, so
    // its rim lies over them.
    sleeve ({ 160.0f, 382.0f }, { 30.0f, 560.0f }, 22.0f);
    sleeve ({ 440.0f, 382.0f }, { 570.0f, 560.0f }, 22.0f);

    Path ring;
    ring.addEllipse (Rectangle<float> (380.0f, 380.0f).withCentre (hub));
    ring.addEllipse (Rectangle<float> (326.0f, 326.0f).withCentre (hub));
    // Even-odd filling turns the inner circle into a hole and leaves a rim 27 units wide. With the
    // non-zero rule both circles, drawn in the same direction, would fill as one solid disc.
    ring.setUsingNonZeroWinding (false);
    g.setColour (Colour (0x40000000));
    g.fillPath (ring, juce::AffineTransform::translation (0.0f, 5.0f));
    fillWithGradient (g, ring, Colour (0xff2b3250), palette::wheel);
    g.setColour (Colour (0x40ffffff));
    g.drawEllipse (Rectangle<float> (374.0f, 374.0f).withCentre (hub), 1.5f);

    for (auto side : { -1.0f, 1.0f })
    {
        Path spoke;
        // Reaches from 30 to 166 units off the hub. The outer end overlaps the rim, which begins
        // at 163, and the inner end disappears under the centre disc of radius 48 painted next.
        spoke.addRoundedRectangle (Rectangle<float> (side < 0 ? hub.x - 166.0f : hub.x + 30.0f, hub.y - 14.0f, 136.0f, 28.0f), 12.0f);
        g.setColour (palette::wheel);
        g.fillPath (spoke);
    }

    g.setColour (palette::wheel.brighter (0.15f));
    g.fillEllipse (Rectangle<float> (96.0f, 96.0f).withCentre (hub));
    g.setColour (palette::rim);
    g.drawEllipse (Rectangle<float> (44.0f, 44.0f).withCentre (hub.translated (0.0f, -12.0f)), 2.5f);
    Path emblem;
    emblem.addTriangle (hub.x - 9.0f, hub.y - 16.0f, hub.x + 9.0f, hub.y - 16.0f, hub.x, hub.y - 4.0f);
    g.setColour (palette::accent);
    g.fillPath (emblem);

    // Builds a hand round the origin, then turns it and moves it to its place, so both hands share
    // the same shape and differ in position and angle.
    const auto hand = [&] (Point<float> centre, float angle)
    {
        const auto t = juce::AffineTransform::rotation (angle).translated (centre);
        Path palm;
        palm.addRoundedRectangle (-24.0f, -17.0f, 48.0f, 34.0f, 15.0f);
        g.setColour (palette::skinShade);
        // The 3 units are added after the turn, so the shade falls downwards for both hands
        // whatever their angle.
        g.fillPath (palm, t.translated (0.0f, 3.0f));
        g.setColour (palette::skin);
        g.fillPath (palm, t);

        g.setColour (palette::skinShade);
        // Three short lines between the fingers, at x = -12, -2 and 8. drawLine takes no
        // transform, so the end points are converted one by one.
        for (int f = 0; f < 3; ++f)
            g.drawLine ({ Point<float> (-12.0f + 10.0f * (float) f, -16.0f).transformedBy (t),
                          Point<float> (-12.0f + 10.0f * (float) f, -6.0f).transformedBy (t) }, 1.3f);

        Path thumb;
        thumb.addRoundedRectangle (-6.0f, -30.0f, 13.0f, 24.0f, 6.0f);
        g.setColour (palette::skin);
        // First the thumb's own tilt of about 29 degrees and its offset on the palm, then the
        // hand's transform, which keeps it attached to the palm.
        g.fillPath (thumb, juce::AffineTransform::rotation (0.5f).translated (10.0f, 4.0f).followedBy (t));
    };

    // A radius of 177 is about the middle of the rim, between 163 and 190. The hands sit some 49
    // degrees to either side of the top, turned by the same angle so that each palm lies along the
    // rim.
    hand (hub.getPointOnCircumference (177.0f, -0.86f), -0.86f);
    hand (hub.getPointOnCircumference (177.0f, 0.86f), 0.86f);
}
