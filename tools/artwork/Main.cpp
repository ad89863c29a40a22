// morvent-artwork: draws the editor's pictures as PNG files, and packs them.
//
//   morvent-artwork FONT.ttf OUTPUT_FOLDER [--scale 2]
//       every still image and animation frame, under the file names the
//       editor's resources use; at scale 2, the set for high-density
//       screens, 1920 x 1020, which has no logo. Beside each picture's PNG,
//       the picture packed (NAME.runs), which the editor draws
//   morvent-artwork --composite FOLDER OUT.png WIDTH HEIGHT [--open] [--frame K]
//       the layers stacked as the editor stacks them, at a window size

#include "Artwork.h"
#include "PngWriter.h"
#include "PicturePacker.h"

#include <atomic>
#include <iostream>
#include <thread>

namespace
{
// One still picture to make. The drawing function is handed the Artwork rather than holding one,
// so the same rows serve both scales.
struct Still
{
    const char* fileName;
    PngLayout layout;
    std::function<juce::Image (const Artwork&)> draw;
};

// The file names are repeated as literals in composite, and generate compares against "logo.png",
// so a rename here has to be made there too. The two backgrounds come from one drawing, with and
// without the left shape.
std::vector<Still> stills()
{
    using L = PngLayout;
    return {
        { "bg.png", L::rgb, [] (const Artwork& a) { return a.background (true); } },
        { "bottom-mask.png", L::rgba, [] (const Artwork& a) { return a.bottomMask(); } },
        { "info-basic.png", L::rgba, [] (const Artwork& a) { return a.infoPill (false, false); } },
        { "info-bg.png", L::rgb, [] (const Artwork& a) { return a.background (false); } },
        { "info-button-pressed.png", L::rgba, [] (const Artwork& a) { return a.callToAction (true); } },
        { "info-button.png", L::rgba, [] (const Artwork& a) { return a.callToAction (false); } },
        { "info-center.png", L::rgba, [] (const Artwork& a) { return a.infoCenter(); } },
        { "info-clicked.png", L::rgba, [] (const Artwork& a) { return a.infoPill (false, true); } },
        { "info-close-basic.png", L::rgba, [] (const Artwork& a) { return a.infoPill (true, false); } },
        { "info-close-clicked.png", L::rgba, [] (const Artwork& a) { return a.infoPill (true, true); } },
        { "logo.png", L::rgba, [] (const Artwork& a) { return a.logo(); } },
        { "power-botton-off-pressed.png", L::rgba, [] (const Artwork& a) { return a.powerButton (false, true); } },
        { "power-botton-off-static.png", L::rgba, [] (const Artwork& a) { return a.powerButton (false, false); } },
        { "power-botton-on-pressed.png", L::rgba, [] (const Artwork& a) { return a.powerButton (true, true); } },
        { "power-botton-on-static.png", L::rgba, [] (const Artwork& a) { return a.powerButton (true, false); } },
        { "power-off.png", L::rgba, [] (const Artwork& a) { return a.powerIndicator (false); } },
        { "power-on.png", L::rgba, [] (const Artwork& a) { return a.powerIndicator (true); } },
        { "right-mask.png", L::rgba, [] (const Artwork& a) { return a.rightMask(); } },
        { "title.png", L::greyAlpha, [] (const Artwork& a) { return a.title(); } },
    };
}

// Draws the stills one after another on the calling thread, then the frames on several threads.
// Returns 0 only when each PNG drawn has also been packed; a still that cannot be packed ends the
// run before any frame is drawn.
int generate (const juce::File& fontFile, const juce::File& folder, int scale)
{
    juce::MemoryBlock fontData;

    if (! fontFile.loadFileAsData (fontData))
    {
        std::cerr << "morvent-artwork: cannot read " << fontFile.getFullPathName() << "\n";
        return 1;
    }

    folder.createDirectory();
    // One const Artwork serves the stills and is then shared by reference among all the frame
    // threads, so frame() must stay callable from several threads at once.
    const Artwork artwork (juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize()), scale);

    // A picture's packed runs are those of its PNG as the framework decodes
    // it, so the editor draws the very pixels of the PNG.
    const auto packBeside = [&] (const juce::File& png)
    {
        // The PNG is read back from disk, so it must be written before this is called. Layouts
        // without alpha or colour can decode to another pixel format, hence the conversion to ARGB
        // before the runs are made.
        const auto stored = picturepacker::pack (picturepacker::runsOf (juce::ImageFileFormat::loadFrom (png).convertedToFormat (juce::Image::ARGB)));
        return ! stored.empty() && png.withFileExtension ("runs").replaceWithData (stored.data(), stored.size());
    };

    for (const auto& still : stills())
    {
        // The logo belongs to the ordinary set alone, so at scale 2 neither its PNG nor its runs
        // are written.
        if (scale != 1 && juce::String (still.fileName) == "logo.png")
            continue;

        const auto png = folder.getChildFile (still.fileName);
        writePng (still.draw (artwork), still.layout, png);

        if (! packBeside (png))
        {
            std::cerr << "morvent-artwork: cannot pack " << png.getFullPathName() << "\n";
            return 1;
        }
    }

    // Frames are independent, so they are drawn on every core.
    const auto workers = (int) juce::jmax (1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    // Any worker may set this and none clears it, so one failure is enough to fail the run,
    // whichever thread meets it.
    std::atomic<bool> failed { false };

    // w is captured by value because the loop goes on changing it while the threads start;
    // everything else is shared by reference.
    for (int w = 0; w < workers; ++w)
        threads.emplace_back ([&, w]
        {
            // Each worker strides through the frames from its own number: with 8 workers, worker 3
            // draws 3, 11, 19 and so on up to 355. No frame is drawn twice, so no two threads
            // write the same file.
            for (int k = w; k < Artwork::numFrames; k += workers)
            {
                const auto png = folder.getChildFile ("to-sequence" + juce::String (k).paddedLeft ('0', 3) + ".png");
                writePng (artwork.frame (k), PngLayout::rgba, png);

                if (! packBeside (png))
                    failed = true;
            }
        });

    // The threads use this function's locals by reference, so they must all end before it returns,
    // and before the flag is read.
    for (auto& t : threads)
        t.join();

    if (failed)
    {
        std::cerr << "morvent-artwork: cannot pack the frames in " << folder.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}

int composite (const juce::StringArray& args)
{
    const juce::File folder (args[1]), out (args[2]);
    const auto width = args[3].getIntValue(), height = args[4].getIntValue();
    const auto open = args.contains ("--open");
    // Without the option, or with no number after it, this is frame 0; "--frame 42" picks
    // to-sequence042.png.
    const auto frameIndex = args.indexOf ("--frame") > 0 ? args[args.indexOf ("--frame") + 1].getIntValue() : 0;

    juce::Image picture (juce::Image::ARGB, width, height, true);

    const auto layer = [&] (const juce::String& name)
    {
        juce::Graphics g (picture);
        // Each layer is stretched over the whole picture, so sets of either scale line up at any
        // window size.
        g.drawImage (juce::ImageFileFormat::loadFrom (folder.getChildFile (name)), picture.getBounds().toFloat());
    };

    for (auto name : { open ? "info-bg.png" : "bg.png" })
        layer (name);
    layer ("to-sequence" + juce::String (frameIndex).paddedLeft ('0', 3) + ".png");
    for (auto name : { "bottom-mask.png", "right-mask.png", "title.png", "power-botton-on-static.png", "power-on.png" })
        layer (name);

    // The blur has to come after the layers beneath and before the overlay's own, which stay
    // sharp.
    if (open)
    {
        // Stand-in for the editor's blur, enough to judge the overlay on.
        juce::ImageConvolutionKernel kernel (9);
        // Nine pixels across, the kernel reaches four to each side whatever the window size, so a
        // larger picture looks less blurred.
        kernel.createGaussianBlur (8.0f);
        kernel.applyToImage (picture, picture, picture.getBounds());
        for (auto name : { "info-close-basic.png", "info-center.png", "info-button.png" })
            layer (name);
    }
    else
    {
        layer ("info-basic.png");
    }

    writePng (picture, PngLayout::rgba, out);
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    try
    {
        // Five arguments are the least composite can index: the switch, folder, output, width and
        // height.
        if (args.size() >= 5 && args[0] == "--composite")
            return composite (args);

        // A scale that is not a number reads as 0 and, like 3, fails the test below and ends at
        // the usage message with status 2.
        const auto scale = args.size() == 4 && args[2] == "--scale" ? args[3].getIntValue() : 1;

        if ((args.size() == 2 || (args.size() == 4 && args[2] == "--scale")) && (scale == 1 || scale == 2))
            return generate (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]),
                             juce::File::getCurrentWorkingDirectory().getChildFile (args[1]), scale);
    }
    catch (const std::exception& e)
    {
        std::cerr << "morvent-artwork: " << e.what() << "\n";
        return 1;
    }

    std::cerr << "usage: morvent-artwork FONT.ttf OUTPUT_FOLDER [--scale 2]\n"
                 "       morvent-artwork --composite FOLDER OUT.png WIDTH HEIGHT [--open] [--frame K]\n";
    return 2;
}
