// Runs the built morvent-render program as a user would.

#include "TestSignals.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
struct Run
{
    // -1 means the program could not be started, so a test that asserts 0 also catches a missing
    // executable.
    int exitCode;
    juce::String output;
};

// Captures standard error unless told otherwise, because that is where the tests look for the
// tool's complaints. Tests that read printed results pass wantStdOut instead.
Run runRender (const juce::StringArray& args, int streams = juce::ChildProcess::wantStdErr)
{
    juce::StringArray command { MORVENT_RENDER_PATH };
    command.addArray (args);

    juce::ChildProcess process;
    if (! process.start (command, streams))
        return { -1, "could not start" };

    // Reading comes before waiting: it drains the pipe until the child closes it, whereas a child
    // with much to say could block on a full pipe if we waited first. The 60-second limit then
    // covers just the time from the end of the output to the exit.
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return { (int) process.getExitCode(), output };
}

// Matches the extension exactly, dot and lower case included. Whatever is not .flac or .aiff gets
// the WAV format.
std::unique_ptr<juce::AudioFormat> formatFor (const juce::String& extension)
{
    if (extension == ".flac")
        return std::make_unique<juce::FlacAudioFormat>();
    if (extension == ".aiff")
        return std::make_unique<juce::AiffAudioFormat>();
    return std::make_unique<juce::WavAudioFormat>();
}

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    // A FileOutputStream opens an existing file at its end, so without the delete a second write
    // to the same name would be appended to the first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    // The writer takes over the stream only if it is created. The unique_ptr therefore keeps
    // ownership until the check below has passed, and releases it afterwards so that the stream
    // isn't deleted twice.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        formatFor (file.getFileExtension())->createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), bits, {}, 0));
    // A fatal assertion leaves this helper but not the calling test, which carries on with its
    // next statement.
    ASSERT_NE (writer, nullptr);
    stream.release();
    // The header gets its final length when the writer is destroyed on return, so the file is
    // complete once the caller has control again.
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// The defaults describe a file that could not be read: no format name, a rate of 0 and a buffer
// without channels.
struct Decoded
{
    juce::String format;
    double rate = 0;
    int bits = 0;
    bool isFloat = false;
    juce::AudioBuffer<float> audio;
};

Decoded readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    Decoded d;
    if (reader == nullptr)
        return d;

    d.format = reader->getFormatName();
    d.rate = reader->sampleRate;
    d.bits = (int) reader->bitsPerSample;
    d.isFloat = reader->usesFloatingPointData;
    // The reader fills the buffer it is given and does not resize it, so the size has to be set
    // from the reader first.
    d.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&d.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return d;
}

// Compares with no tolerance. The shapes are checked before any sample so that the loop stays
// inside both buffers, and the first differing sample ends the comparison with its position
// instead of flooding the log.
void expectEqualAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << ", sample " << i;
}

class RenderTool : public testing::Test
{
protected:
    void SetUp() override
    {
        // Adds a number to the name if it is taken, so files left by an interrupted run can't mix
        // with those of this test.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("morvent-render-test", "", false);
        ASSERT_TRUE (folder.createDirectory());
    }

    // Runs even when a fatal assertion has cut the test body short.
    void TearDown() override { folder.deleteRecursively(); }

    // Builds a path without creating anything, which lets the tests name files that must not
    // exist.
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder;
};
} // namespace

// The output's extension picks the format, while rate and bit depth follow the input as far as
// that format can hold them.
TEST_F (RenderTool, KeepsRateAndBitDepthInTheNamedFormat)
{
    struct Case
    {
        const char* input;
        int bits;
        double rate;
        const char* output;
        const char* format;
        int outBits;
        bool isFloat;
    };

    // The two 32-bit rows show the exception: WAV keeps 32 bits as floating point, but FLAC comes
    // out as 24-bit integers. In the other rows the depth is unchanged.
    const Case cases[] = {
        { "in.wav", 16, 44100, "out.wav", "WAV file", 16, false },
        { "in.wav", 24, 48000, "out.flac", "FLAC file", 24, false },
        { "in.wav", 32, 96000, "out.wav", "WAV file", 32, true },
        { "in.wav", 32, 48000, "out.flac", "FLAC file", 24, false },
        { "in.aiff", 24, 44100, "out.aiff", "AIFF file", 24, false },
        { "in.flac", 16, 22050, "out.wav", "WAV file", 16, false },
    };

    const auto source = testsignals::noise (30000, 0.4f);

    for (const auto& c : cases)
    {
        writeAudio (file (c.input), source, c.rate, c.bits);
        const auto run = runRender ({ file (c.input).getFullPathName(), file (c.output).getFullPathName() });
        // Stops here on failure, with the tool's own message, as there would be no output worth
        // decoding.
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto out = readAudio (file (c.output));
        EXPECT_EQ (out.format, c.format) << c.input << " -> " << c.output;
        EXPECT_EQ (out.rate, c.rate) << c.output;
        EXPECT_EQ (out.bits, c.outBits) << c.output;
        EXPECT_EQ (out.isFloat, c.isFloat) << c.output;
        EXPECT_EQ (out.audio.getNumChannels(), 2);
        EXPECT_EQ (out.audio.getNumSamples(), source.getNumSamples());
        // Several rows share an output name. A file left over from an earlier row could pass for
        // the result of a run that wrote nothing.
        file (c.output).deleteFile();
    }
}

// Runs the same audio through the tool and through a processor in this process, prepared with
// equal rate, block size and settings, and demands identical samples.
TEST_F (RenderTool, RendersWhatAHostWouldRender)
{
    // 48,123 samples are no multiple of the larger block sizes: 93 blocks of 512 leave 507 over,
    // and 751 blocks of 64 leave 59.
    const auto source = testsignals::noise (48000 + 123, 0.8f);
    // Written as 32-bit float so that the tool reads exactly the samples in source. A smaller
    // depth would round them and break the exact comparison.
    writeAudio (file ("in.wav"), source, 48000, 32);

    struct Case
    {
        juce::StringArray options;
        bool enabled;
        float levelDb;
        int blockSize;
    };

    // The first row passes no options and so pins the defaults: power on, 0 dB, blocks of 512. The
    // others also cover a minus sign, a fraction and a leading plus.
    const Case cases[] = { { {}, true, 0.0f, 512 },
                           { { "--level", "-6" }, true, -6.0f, 512 },
                           { { "--off", "--level", "4.5" }, false, 4.5f, 512 },
                           { { "--block", "64", "--level", "+2" }, true, 2.0f, 64 },
                           { { "--block", "1" }, true, 0.0f, 1 } };

    for (const auto& c : cases)
    {
        auto args = c.options;
        args.add (file ("in.wav").getFullPathName());
        args.add (file ("out.wav").getFullPathName());
        const auto run = runRender (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        // A copy, because processAll works in place and source is needed for the next row.
        auto expected = source;
        auto processor = testsignals::prepared (48000.0, c.blockSize, c.enabled, c.levelDb);
        testsignals::processAll (*processor, expected, c.blockSize);

        expectEqualAudio (readAudio (file ("out.wav")).audio, expected);
    }

    // Power off at 0 dB is a sample-exact copy, whatever the depth.
    auto loud = testsignals::noise (20000, 1.0f);
    for (const auto* name : { "copy.wav", "copy.flac", "copy.aiff" })
    {
        for (const auto bits : { 16, 24 })
        {
            writeAudio (file (juce::String ("in-") + name), loud, 48000, bits);
            ASSERT_EQ (runRender ({ "--off", file (juce::String ("in-") + name).getFullPathName(), file (name).getFullPathName() }).exitCode, 0);
            // Compared with the input as decoded, not with loud, since writing at 16 or 24 bits
            // has already rounded the samples.
            expectEqualAudio (readAudio (file (name)).audio, readAudio (file (juce::String ("in-") + name)).audio);
        }
    }
}

// Prepares one file for each kind of bad input, then checks that every refusal gives a non-zero
// exit status, a single prefixed line, and an unchanged folder.
TEST_F (RenderTool, RefusesBadInputWithOneLineAndNoOutput)
{
    const auto stereo = testsignals::noise (4800);
    writeAudio (file ("good.wav"), stereo, 48000, 24);
    writeAudio (file ("good.flac"), stereo, 48000, 24);

    // A new AudioBuffer holds whatever was in memory, hence the two clear calls.
    juce::AudioBuffer<float> mono (1, 4800), six (6, 4800);
    mono.clear();
    six.clear();
    writeAudio (file ("mono.wav"), mono, 48000, 16);
    writeAudio (file ("six.wav"), six, 48000, 16);

    file ("empty.wav").create();
    file ("text.wav").replaceWithText ("This is not audio at all, just a text file with a .wav name.\n");
    file ("folder.wav").createDirectory();

    juce::MemoryBlock bytes;
    file ("good.wav").loadFileAsData (bytes);
    // The first half still contains the header, so the format is recognised and the missing audio
    // is what has to be noticed.
    file ("truncated.wav").replaceWithData (bytes.getData(), bytes.getSize() / 2);
    file ("good.flac").loadFileAsData (bytes);
    file ("truncated.flac").replaceWithData (bytes.getData(), bytes.getSize() / 2);

    const auto in = file ("good.wav").getFullPathName();
    const auto out = file ("out.wav").getFullPathName();

    struct Case
    {
        juce::StringArray args;
        const char* says;
    };

    // The second text is a fragment the message must contain, not all of it. Among the rows,
    // "/./good.wav" spells the input's path differently, so comparing the two arguments as text
    // would not catch it.
    const Case cases[] = {
        { { file ("missing.wav").getFullPathName(), out }, "does not exist" },
        { { file ("folder.wav").getFullPathName(), out }, "is a folder" },
        { { file ("empty.wav").getFullPathName(), out }, "is empty" },
        { { file ("text.wav").getFullPathName(), out }, "is not a WAV, AIFF or FLAC audio file" },
        { { file ("truncated.wav").getFullPathName(), out }, "truncated" },
        { { file ("truncated.flac").getFullPathName(), out }, "truncated" },
        { { file ("mono.wav").getFullPathName(), out }, "stereo" },
        { { file ("six.wav").getFullPathName(), out }, "stereo" },
        { { in, file ("out.mp3").getFullPathName() }, "unknown output format" },
        { { in, in }, "names the input file" },
        { { in, folder.getFullPathName() + "/./good.wav" }, "names the input file" },
        { { in, file ("no/such/folder/out.wav").getFullPathName() }, "cannot write" },
        { { "--level", "loud", in, out }, "finite number" },
        { { "--level", "inf", in, out }, "finite number" },
        { { "--level", "nan", in, out }, "finite number" },
        { { "--level", "30", in, out }, "-24 to +24" },
        { { "--block", "0", in, out }, "--block" },
        { { "--block", "-3", in, out }, "--block" },
        { { "--block", "2.5", in, out }, "--block" },
        { { "--block" }, "needs a value" },
        { { "--frobnicate", in, out }, "unknown option" },
        { { in }, "expected INPUT and OUTPUT" },
    };

    // Taken after the bad files are made, so the later count shows just what the runs added. The
    // search is recursive and would also find a newly created "no" folder.
    const auto before = folder.findChildFiles (juce::File::findFilesAndDirectories, true);
    juce::MemoryBlock inputBefore, inputAfter;
    file ("good.wav").loadFileAsData (inputBefore);

    for (const auto& c : cases)
    {
        const auto run = runRender (c.args);
        // Drops the closing line break, so a break found below means a second line.
        const auto line = run.output.trimEnd();
        EXPECT_NE (run.exitCode, 0) << c.args.joinIntoString (" ");
        EXPECT_TRUE (line.contains (c.says)) << c.args.joinIntoString (" ") << "\n" << line;
        EXPECT_FALSE (line.containsChar ('\n')) << line;
        EXPECT_TRUE (line.startsWith ("morvent-render: ")) << line;
    }

    // Nothing was written or left behind, and the input is untouched.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true).size(), before.size());
    file ("good.wav").loadFileAsData (inputAfter);
    EXPECT_EQ (inputBefore, inputAfter);
}

TEST_F (RenderTool, DemoWritesTwoRendersIntoTheCurrentFolder)
{
    // The child inherits the working directory, which belongs to the whole process. It is put back
    // before the first assertion, so a failure can't leave later tests inside a deleted folder.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    folder.setAsCurrentWorkingDirectory();
    const auto run = runRender ({}, juce::ChildProcess::wantStdOut);
    previous.setAsCurrentWorkingDirectory();

    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto car = readAudio (file ("morvent-demo-car.wav"));
    const auto flat = readAudio (file ("morvent-demo-flat.wav"));
    EXPECT_TRUE (run.output.contains (file ("morvent-demo-car.wav").getFullPathName())) << run.output;
    EXPECT_TRUE (run.output.contains (file ("morvent-demo-flat.wav").getFullPathName())) << run.output;

    ASSERT_EQ (car.audio.getNumChannels(), 2);
    ASSERT_EQ (car.audio.getNumSamples(), flat.audio.getNumSamples());
    EXPECT_GT (car.audio.getNumSamples(), 3 * 48000);
    // Rules out silence, which would otherwise match its own processed copy in the comparison
    // below.
    EXPECT_GT (flat.audio.getRMSLevel (0, 0, flat.audio.getNumSamples()), 0.05f);

    // The car render is the flat one through the car response.
    auto expected = flat.audio;
    auto processor = testsignals::prepared (48000.0, 512, true, 0.0f);
    testsignals::processAll (*processor, expected, 512);

    for (int i = 0; i < expected.getNumSamples(); ++i)
        ASSERT_NEAR (car.audio.getSample (1, i), expected.getSample (1, i), 1.0e-5f) << i;
}

TEST_F (RenderTool, PrintsAndPlotsTheMeasuredResponse)
{
    const auto png = file ("response.png");
    const auto run = runRender ({ "--response", "--plot", png.getFullPathName() }, juce::ChildProcess::wantStdOut);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // Finds the row that begins with the label and returns the figures after it. Matching at the
    // start keeps "20 Hz" from being found inside "120 Hz". With no such row the array is empty,
    // its element 0 reads as an empty string and thus as 0.0, and the expectations below fail.
    const auto rowFor = [&] (const juce::String& frequency)
    {
        for (auto line : juce::StringArray::fromLines (run.output))
            if (line.trim().startsWith (frequency + " "))
            {
                auto values = juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (frequency, false, false), true);
                // Columns padded with several spaces yield empty tokens, which would shift the
                // index of the first figure.
                values.removeEmptyStrings();
                return values;
            }
        return juce::StringArray();
    };

    EXPECT_NEAR (rowFor ("20 Hz")[0].getDoubleValue(), -10.4, 0.2);
    EXPECT_NEAR (rowFor ("315 Hz")[0].getDoubleValue(), -15.7, 0.3);
    EXPECT_NEAR (rowFor ("16 kHz")[0].getDoubleValue(), 8.0, 0.2);

    // A missing or unreadable file loads as a null image of size 0 by 0, which the two checks
    // reject.
    const auto image = juce::ImageFileFormat::loadFrom (png);
    EXPECT_EQ (image.getWidth(), 1000);
    EXPECT_EQ (image.getHeight(), 560);

    const auto at96k = runRender ({ "--response", "--rate", "96000" }, juce::ChildProcess::wantStdOut);
    ASSERT_EQ (at96k.exitCode, 0);
    EXPECT_TRUE (at96k.output.contains ("at 96000 Hz"));

    const auto help = runRender ({ "--help" }, juce::ChildProcess::wantStdOut);
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("--level DB"));
}
