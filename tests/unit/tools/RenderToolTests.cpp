// Runs the built morvent-render program as a user would.

#include "AwkwardFiles.h"
#include "TestSignals.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <ebur128.h>
#include <sndfile.h>

#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

// Drives the built command line program as a child process and judges it by its exit status, its
// printed text and the files it leaves. A test typically writes its inputs to a temporary folder
// of its own, runs the program on them and reads the results back through libsndfile. The expected
// audio comes from one of three places: the processor run inside this process with the same
// settings, ffmpeg's decode, or the input samples themselves where the power is off. The fixture's
// folder is what the helpers and a test have in common, so a stray file in it can change a later
// count of files.
extern char** environ;

namespace
{
// An exitCode of -1 means the process never started. The tests expect 0, 1 or 2, so a program that
// could not be run fails them instead of passing for a refusal.
struct Run
{
    int exitCode;
    juce::String output;
};

// By default only stderr is captured, so a test that expects empty output is checking that no
// warning or error was printed. Tests that read the program's reports on stdout have to ask for
// that stream.
Run runRender (const juce::StringArray& args, int streams = juce::ChildProcess::wantStdErr)
{
    juce::StringArray command { MORVENT_RENDER_PATH };
    command.addArray (args);

    juce::ChildProcess process;
    if (! process.start (command, streams))
        return { -1, "could not start" };

    // The output is drained before the wait. A child that fills the pipe blocks until somebody
    // reads it, so waiting first could hang on a long message. The exit code is asked for last
    // because it means something only once the process has ended.
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    return { (int) process.getExitCode(), output };
}

// A file as libsndfile reads it: its format, and its samples both as the
// processor gets them and exactly, as doubles.
struct Sound
{
    // Stays 0 when the file cannot be opened, so a missing or unreadable output shows up as a
    // wrong format in the comparison that follows.
    int format = 0;
    double rate = 0;
    int channels = 0;
    // A float carries 24 significant bits, too few for 32-bit integers and doubles. This buffer
    // suits comparisons with the processor, while claims of a bit-exact copy have to use exact.
    juce::AudioBuffer<float> audio;
    std::vector<double> exact; // interleaved
};

Sound readSound (const juce::File& file)
{
    Sound sound;
    // libsndfile wants the format field to be 0 when it opens a file for reading, which the empty
    // braces ensure.
    SF_INFO info {};
    auto* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

    if (f == nullptr)
        return sound;

    // A .wav below 4 GB is written as the RF64 it would become above, which
    // downgrades to a WAV with the extensible header: a WAV all the same.
    sound.format = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX ? SF_FORMAT_WAV | (info.format & SF_FORMAT_SUBMASK) : info.format;
    sound.rate = info.samplerate;
    sound.channels = info.channels;
    // Sized from the frame count in the header, one double for each channel of each frame. The
    // read may deliver fewer frames than the header promises, so the vector is cut to the true
    // count further down, before anything is compared.
    sound.exact.resize ((size_t) (info.frames * info.channels));
    const auto frames = (int) sf_readf_double (f, sound.exact.data(), info.frames);
    sf_close (f);

    sound.exact.resize ((size_t) (frames * info.channels));
    sound.audio.setSize (info.channels, frames);

    // Takes the interleaved samples apart: channel c of frame i lies at i * channels + c. In a
    // stereo file the right sample of frame 3 is element 3 * 2 + 1 = 7.
    for (int c = 0; c < info.channels; ++c)
        for (int i = 0; i < frames; ++i)
            sound.audio.setSample (c, i, (float) sound.exact[(size_t) (i * info.channels + c)]);

    return sound;
}

// Writes interleaved doubles, which libsndfile stores exactly in every depth
// they fit (full scale is 1).
void writeSound (const juce::File& file, const std::vector<double>& interleaved, int channels, double rate, int format)
{
    file.deleteFile();
    SF_INFO info {};
    info.samplerate = (int) rate;
    info.channels = channels;
    info.format = format;
    auto* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    // A failed ASSERT returns from this helper only, not from the test that called it, and it
    // needs a function that returns void. The test is marked as failed but goes on without its
    // input.
    ASSERT_NE (f, nullptr) << file.getFullPathName() << ": " << sf_strerror (nullptr);
    // Makes libsndfile hold values beyond full scale at the limit when it converts to integers.
    // Without it they can wrap round to the opposite sign.
    sf_command (f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The last argument counts frames, not samples: 48000 stereo doubles are 24000 frames. The
    // vector's size therefore has to be a multiple of the channel count.
    sf_writef_double (f, interleaved.data(), (sf_count_t) interleaved.size() / channels);
    sf_close (f);
}

// Interleaves the buffer frame by frame and hands it to the overload above. Widening a float to a
// double loses nothing, so a float file written this way holds the buffer's own values.
void writeSound (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int format)
{
    std::vector<double> interleaved;

    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < audio.getNumChannels(); ++c)
            interleaved.push_back (audio.getSample (c, i));

    writeSound (file, interleaved, audio.getNumChannels(), rate, format);
}

// Noise that uses every bit of a depth: for 32-bit integers and 64-bit
// floats it holds values that single precision cannot.
std::vector<double> fineNoise (int frames, int bits, bool isFloat)
{
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    juce::Random random (7);
    std::vector<double> values;

    // The vector holds interleaved stereo, hence two values for each frame asked for.
    for (int i = 0; i < 2 * frames; ++i)
    {
        // Scales the random number from 0..1 to -0.9..0.9, which stays clear of full scale, so
        // that rounding to a coarse depth cannot push a value over it.
        const auto v = 0.9 * (2.0 * random.nextDouble() - 1.0);
        // Integer depths are rounded to the grid the file can store, so that writing them changes
        // nothing. With 8 bits, 0.3 becomes 0.3 * 128 = 38.4, is rounded to 38 and ends as 38 /
        // 128 = 0.296875. Floats need no rounding.
        values.push_back (isFloat ? v : std::round (std::ldexp (v, bits - 1)) / std::ldexp (1.0, bits - 1));
    }

    return values;
}

// Minutes of 16-bit noise, written a second at a time.
void writeLongNoise (const juce::File& file, int seconds)
{
    SF_INFO info {};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    auto* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    ASSERT_NE (f, nullptr);

    // One second is generated and written over and over, so memory use does not grow with the
    // length asked for. The file does: 48000 frames of 4 bytes make 192,000 bytes a second, or
    // about 115 MB for ten minutes.
    const auto second = testsignals::noise (48000, 0.3f);
    std::vector<float> interleaved;
    for (int i = 0; i < second.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            interleaved.push_back (second.getSample (c, i));

    for (int s = 0; s < seconds; ++s)
        sf_writef_float (f, interleaved.data(), second.getNumSamples());

    sf_close (f);
}

double loudness (const juce::AudioBuffer<float>& audio, double rate)
{
    // EBUR128_MODE_I is the mode that allows the integrated loudness to be asked for, which is the
    // figure for the whole file in LUFS. The meter is told the rate because its filters depend on
    // it.
    auto* meter = ebur128_init ((unsigned) audio.getNumChannels(), (unsigned long) rate, EBUR128_MODE_I);
    std::vector<float> interleaved;

    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < audio.getNumChannels(); ++c)
            interleaved.push_back (audio.getSample (c, i));

    // The count passed is of frames, although the vector holds a value for each channel of each
    // frame.
    ebur128_add_frames_float (meter, interleaved.data(), (size_t) audio.getNumSamples());
    double result = 0;
    ebur128_loudness_global (meter, &result);
    ebur128_destroy (&meter);
    return result;
}

// The shapes are asserted first, so the loop never indexes past the shorter buffer. The loop stops
// at the first sample that differs, which keeps a wrong render from printing thousands of
// failures. A tolerance of 0 demands equal values.
void expectNear (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, float tolerance)
{
    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());
    for (int c = 0; c < actual.getNumChannels(); ++c)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            ASSERT_NEAR (actual.getSample (c, i), expected.getSample (c, i), tolerance) << "channel " << c << ", sample " << i;
}

// The buffer is taken by value because the processing happens in place: the caller's signal stays
// as it was and the processed copy is returned. The block size of 512 is the one a run without
// --block is held to in the host comparison below, so use this helper only for such runs.
juce::AudioBuffer<float> rendered (juce::AudioBuffer<float> audio, double rate, bool enabled = true, float levelDb = 0.0f)
{
    auto processor = testsignals::prepared (rate, 512, enabled, levelDb);
    testsignals::processAll (*processor, audio, 512);
    return audio;
}

// These are the container halves of libsndfile's format numbers. The tables below add the sample
// encoding with a bitwise or, and readSound returns the same combined number, so the two can be
// compared directly.
constexpr int wav = SF_FORMAT_WAV, aiff = SF_FORMAT_AIFF, flac = SF_FORMAT_FLAC, caf = SF_FORMAT_CAF,
              w64 = SF_FORMAT_W64, rf64 = SF_FORMAT_RF64;
// One step of a 24-bit integer sample, 1 / 2^23 or about 0.00000012. It is the tolerance where the
// program's output was rounded to 24 bits and the expected audio was not.
constexpr float lsb24 = 1.0f / 8388608.0f;

class RenderTool : public testing::Test
{
protected:
    void SetUp() override
    {
        // Each test runs in a process of its own, several at once: the
        // folder's name is the test's and the process's.
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile (juce::String ("morvent-render-") + test->name() + "-" + juce::String (getpid()), "", false);
        // When this assertion fails, GoogleTest skips the test body, so no test runs without its
        // folder.
        ASSERT_TRUE (folder.createDirectory());
    }

    // Runs after a test that an ASSERT cut short as well, so a failing test leaves no audio files
    // in the temporary directory.
    void TearDown() override { folder.deleteRecursively(); }

    // Only forms a path inside the folder and creates nothing. A name may contain a subfolder, as
    // in sub/a.wav, but that folder has to be made first.
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::String path (const juce::String& name) const { return file (name).getFullPathName(); }

    juce::File folder;
};
} // namespace

// Each row gives an input, the options and the exact container and encoding expected back. Without
// options the output keeps the input's encoding where its container has it, and otherwise takes
// the one listed here.
TEST_F (RenderTool, WritesTheNamedFormatWithTheInputsSamplesOrTheOnesAskedFor)
{
    struct Case
    {
        const char* input;
        int inputFormat;
        juce::StringArray options;
        const char* output;
        int outputFormat;
    };

    // The rows without options show the fallbacks. Unsigned 8-bit WAV becomes signed 8-bit in CAF,
    // float and 32-bit input becomes 24-bit in FLAC, and Vorbis input, which has no bit depth of
    // its own, becomes 24-bit WAV. With options, either --format or --bits alone is enough: --bits
    // 64 gives doubles, --bits 16 gives integers even from a float input.
    const Case cases[] = {
        { "in.wav", wav | SF_FORMAT_PCM_16, {}, "out.wav", wav | SF_FORMAT_PCM_16 },
        { "in.wav", wav | SF_FORMAT_PCM_24, {}, "out.flac", flac | SF_FORMAT_PCM_24 },
        { "in.wav", wav | SF_FORMAT_PCM_32, {}, "out.wav", wav | SF_FORMAT_PCM_32 },
        { "in.wav", wav | SF_FORMAT_FLOAT, {}, "out.wav", wav | SF_FORMAT_FLOAT },
        { "in.wav", wav | SF_FORMAT_DOUBLE, {}, "out.aiff", aiff | SF_FORMAT_DOUBLE },
        { "in.wav", wav | SF_FORMAT_FLOAT, {}, "out.flac", flac | SF_FORMAT_PCM_24 },   // FLAC has no floats
        { "in.wav", wav | SF_FORMAT_PCM_32, {}, "out.flac", flac | SF_FORMAT_PCM_24 },  // nor 32 bits
        { "in.wav", wav | SF_FORMAT_PCM_U8, {}, "out.caf", caf | SF_FORMAT_PCM_S8 },
        { "in.aiff", aiff | SF_FORMAT_PCM_24, {}, "out.w64", w64 | SF_FORMAT_PCM_24 },
        { "in.flac", flac | SF_FORMAT_PCM_16, {}, "out.rf64", rf64 | SF_FORMAT_PCM_16 },
        { "in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, {}, "out.wav", wav | SF_FORMAT_PCM_24 },
        { "in.wav", wav | SF_FORMAT_PCM_16, { "--format", "float" }, "out.wav", wav | SF_FORMAT_FLOAT },
        { "in.wav", wav | SF_FORMAT_PCM_16, { "--bits", "64" }, "out.caf", caf | SF_FORMAT_DOUBLE },
        { "in.wav", wav | SF_FORMAT_FLOAT, { "--bits", "16" }, "out.wav", wav | SF_FORMAT_PCM_16 },
        { "in.wav", wav | SF_FORMAT_PCM_24, { "--format", "int", "--bits", "32" }, "out.aiff", aiff | SF_FORMAT_PCM_32 },
        { "in.wav", wav | SF_FORMAT_PCM_24, { "--bits", "8" }, "out.wav", wav | SF_FORMAT_PCM_U8 },
        { "in.wav", wav | SF_FORMAT_PCM_24, {}, "out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS },
        { "in.wav", wav | SF_FORMAT_PCM_24, {}, "out.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS },
        { "in.wav", wav | SF_FORMAT_PCM_24, {}, "out.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III },
    };

    const auto source = testsignals::noise (24000, 0.3f);

    for (const auto& c : cases)
    {
        // Names the case in failure messages, for example "in.wav --bits 16 -> out.wav", since
        // many rows share the same file names.
        const auto where = juce::String (c.input) + " " + c.options.joinIntoString (" ") + " -> " + c.output;
        writeSound (file (c.input), source, 48000, c.inputFormat);
        auto args = c.options;
        args.addArray ({ path (c.input), path (c.output) });
        const auto run = runRender (args);
        ASSERT_EQ (run.exitCode, 0) << where << "\n" << run.output;
        // Silence is part of the result: a change of encoding, even to fewer bits, is not
        // something the program warns of here.
        EXPECT_EQ (run.output, "") << where;

        const auto out = readSound (file (c.output));
        EXPECT_EQ (out.format, c.outputFormat) << where;
        EXPECT_EQ (out.rate, 48000) << where;
        EXPECT_EQ (out.channels, 2) << where;
        // Several rows write the same output name. Deleting it keeps a later row from reading the
        // file of an earlier one.
        file (c.output).deleteFile();
    }
}

TEST_F (RenderTool, RendersWhatAHostWouldRender)
{
    // The odd 123 frames make the last block a short one: 48123 frames are 93 blocks of 512 and a
    // rest of 507, or 751 blocks of 64 and a rest of 59. A render that dropped or padded the last
    // block would fail the length check.
    const auto source = testsignals::noise (48000 + 123, 0.8f);
    writeSound (file ("in.wav"), source, 48000, wav | SF_FORMAT_FLOAT);

    struct Case
    {
        juce::StringArray options;
        bool enabled;
        float levelDb;
        int blockSize;
    };

    // The blocks of 1 and of 100000 frames are the two extremes: one frame at a time, and a block
    // longer than the whole file. The first row has no options and so fixes the defaults: power
    // on, 0 dB and blocks of 512.
    const Case cases[] = { { {}, true, 0.0f, 512 },
                           { { "--level", "-6" }, true, -6.0f, 512 },
                           { { "--off", "--level", "4.5" }, false, 4.5f, 512 },
                           { { "--block", "64", "--level", "+2" }, true, 2.0f, 64 },
                           { { "--block", "1" }, true, 0.0f, 1 },
                           { { "--block", "100000" }, true, 0.0f, 100000 } };

    for (const auto& c : cases)
    {
        auto args = c.options;
        args.addArray ({ path ("in.wav"), path ("out.wav") });
        const auto run = runRender (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        // Copied afresh for each case because processAll writes its result over its input.
        auto expected = source;
        auto processor = testsignals::prepared (48000.0, c.blockSize, c.enabled, c.levelDb);
        testsignals::processAll (*processor, expected, c.blockSize);

        // Input and output are both 32-bit float, so no rounding lies between the program and the
        // processor and the tolerance can be 0.
        expectNear (readSound (file ("out.wav")).audio, expected, 0.0f);
    }
}

TEST_F (RenderTool, PowerOffAtZeroDecibelsCopiesEveryLosslessFormatSampleForSample)
{
    struct Case
    {
        const char* name;
        int format;
        int bits;
        bool isFloat;
    };

    // The depth and the float flag must agree with the format beside them, because fineNoise uses
    // them to build values that the format can hold exactly. Too high a depth would have the
    // writer round the input, and the low bits would go untested.
    const Case cases[] = {
        { "u8.wav", wav | SF_FORMAT_PCM_U8, 8, false },     { "16.wav", wav | SF_FORMAT_PCM_16, 16, false },
        { "24.wav", wav | SF_FORMAT_PCM_24, 24, false },    { "32.wav", wav | SF_FORMAT_PCM_32, 32, false },
        { "f32.wav", wav | SF_FORMAT_FLOAT, 32, true },     { "f64.wav", wav | SF_FORMAT_DOUBLE, 64, true },
        { "8.aiff", aiff | SF_FORMAT_PCM_S8, 8, false },    { "16.aiff", aiff | SF_FORMAT_PCM_16, 16, false },
        { "24.aiff", aiff | SF_FORMAT_PCM_24, 24, false },  { "32.aiff", aiff | SF_FORMAT_PCM_32, 32, false },
        { "f32.aiff", aiff | SF_FORMAT_FLOAT, 32, true },   { "f64.aiff", aiff | SF_FORMAT_DOUBLE, 64, true },
        { "8.flac", flac | SF_FORMAT_PCM_S8, 8, false },    { "16.flac", flac | SF_FORMAT_PCM_16, 16, false },
        { "24.flac", flac | SF_FORMAT_PCM_24, 24, false },  { "16.caf", caf | SF_FORMAT_PCM_16, 16, false },
        { "32.caf", caf | SF_FORMAT_PCM_32, 32, false },    { "f64.caf", caf | SF_FORMAT_DOUBLE, 64, true },
        { "24.w64", w64 | SF_FORMAT_PCM_24, 24, false },    { "32.rf64", rf64 | SF_FORMAT_PCM_32, 32, false },
    };

    for (const auto& c : cases)
    {
        const auto values = fineNoise (10000, c.bits, c.isFloat);
        writeSound (file (juce::String ("in-") + c.name), values, 2, 44100, c.format);

        const auto run = runRender ({ "--off", path (juce::String ("in-") + c.name), path (c.name) });
        ASSERT_EQ (run.exitCode, 0) << c.name << "\n" << run.output;

        // Input and output go through the same reader and are compared as doubles, so 32-bit
        // integers and 64-bit floats are checked to their last bit. The audio buffers would hide a
        // loss there.
        const auto in = readSound (file (juce::String ("in-") + c.name));
        const auto out = readSound (file (c.name));
        EXPECT_EQ (out.format, c.format) << c.name;
        // The lengths are checked apart from the samples, so that a failure says whether frames
        // were lost or values changed.
        ASSERT_EQ (out.exact.size(), in.exact.size()) << c.name;
        EXPECT_TRUE (out.exact == in.exact) << c.name << ": not a sample-exact copy";
    }
}

TEST_F (RenderTool, ReadsLossyAndMonoFilesAsTheProcessorHearsThem)
{
    const auto stereo = testsignals::noise (48000, 0.1f);
    juce::AudioBuffer<float> mono (1, stereo.getNumSamples());
    // The mono signal is the left channel of the stereo one.
    mono.copyFrom (0, 0, stereo, 0, 0, stereo.getNumSamples());

    struct Case
    {
        const char* name;
        // Refers to a buffer declared above instead of copying it, so stereo and mono have to
        // outlive the table.
        const juce::AudioBuffer<float>& audio;
        int format;
    };

    const Case cases[] = {
        { "in.mp3", stereo, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III },
        { "in.ogg", stereo, SF_FORMAT_OGG | SF_FORMAT_VORBIS },
        { "in.opus", stereo, SF_FORMAT_OGG | SF_FORMAT_OPUS },
        { "mono.wav", mono, wav | SF_FORMAT_PCM_24 },
        { "mono.opus", mono, SF_FORMAT_OGG | SF_FORMAT_OPUS },
    };

    for (const auto& c : cases)
    {
        writeSound (file (c.name), c.audio, 48000, c.format);
        const auto run = runRender ({ path (c.name), path ("out.wav") });
        ASSERT_EQ (run.exitCode, 0) << c.name << "\n" << run.output;

        // What the decoder gives, on both channels where it is mono.
        const auto decoded = readSound (file (c.name)).audio;
        // The expected signal has two channels whatever the file has. For a mono file, jmin (1, 0)
        // picks channel 0 for the right side as well, and for a stereo file jmin (1, 1) picks
        // channel 1.
        juce::AudioBuffer<float> heard (2, decoded.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            heard.copyFrom (ch, 0, decoded, juce::jmin (ch, decoded.getNumChannels() - 1), 0, decoded.getNumSamples());

        const auto out = readSound (file ("out.wav"));
        // Lossy inputs have no bit depth to keep, and the mono WAV has 24 bits, so one expected
        // format serves all five.
        EXPECT_EQ (out.format, wav | SF_FORMAT_PCM_24) << c.name;
        // The expected audio starts from the decoded file and not from the noise it was made of,
        // because a lossy codec has already changed the samples. The comparison also requires a
        // stereo output from a mono input.
        expectNear (out.audio, rendered (heard, 48000), lsb24);
    }
}

TEST_F (RenderTool, WarnsOnceOfClippedIntegerSamplesAndHowToAvoidThem)
{
    // A 16-bit input without a --format option leads to a 16-bit output, which is what makes
    // clipping possible in the first run below.
    writeSound (file ("hot.wav"), testsignals::sine (1000.0, 48000, 48000, 0.99f), 48000, wav | SF_FORMAT_PCM_16);

    const auto clipped = runRender ({ "--level", "12", path ("hot.wav"), path ("out.wav") });
    EXPECT_EQ (clipped.exitCode, 0) << clipped.output;
    const auto line = clipped.output.trimEnd();
    EXPECT_FALSE (line.containsChar ('\n')) << line;
    EXPECT_TRUE (line.startsWith ("morvent-render: warning: ")) << line;
    EXPECT_TRUE (line.contains ("samples clipped")) << line;
    EXPECT_TRUE (line.contains ("peak +")) << line;
    EXPECT_TRUE (line.contains ("--level") && line.contains ("--format float")) << line;

    // The count is that of the samples beyond full scale, and the file is written.
    const auto expected = rendered (testsignals::sine (1000.0, 48000, 48000, 0.99f), 48000, true, 12.0f);
    // Counts the way the 16-bit file is written: scale, round, then compare. A sample of 0.99997
    // gives 32767.02, rounds to 32767 and fits, while 0.99999 gives 32767.67, rounds to 32768 and
    // is counted. Both channels add to the one total.
    int over = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            over += std::abs (std::round ((double) expected.getSample (c, i) * 32768.0)) > 32767.0 ? 1 : 0;
    // The space in front of the number stops a partial match: without it an expected 234 would
    // also be found in a printed 1234.
    EXPECT_TRUE (line.contains (" " + juce::String (over) + " samples clipped")) << line << " (expected " << over << ")";
    // Clipping is a warning and not an error, so the output must have its full length.
    EXPECT_EQ (readSound (file ("out.wav")).audio.getNumSamples(), 48000);

    // A float output holds the peaks, and nothing is said.
    const auto asFloat = runRender ({ "--level", "12", "--format", "float", path ("hot.wav"), path ("float.wav") });
    EXPECT_EQ (asFloat.exitCode, 0);
    EXPECT_EQ (asFloat.output, "");

    // A lossy output's decoder clips beyond full scale, and the same is said.
    const auto lossy = runRender ({ "--level", "12", path ("hot.wav"), path ("out.mp3") });
    EXPECT_EQ (lossy.exitCode, 0);
    EXPECT_TRUE (lossy.output.startsWith ("morvent-render: warning: ") && lossy.output.contains ("samples clipped in " + path ("out.mp3").quoted ('\''))
                 && lossy.output.contains ("lower --level by")) << lossy.output;
}

TEST_F (RenderTool, MatchesTheInputsLoudnessAndSaysByHowMuch)
{
    const auto source = testsignals::noise (5 * 48000, 0.2f);
    writeSound (file ("in.wav"), source, 48000, wav | SF_FORMAT_FLOAT);

    // The loudness report goes to stdout, so this run captures that stream and not the default
    // one.
    const auto run = runRender ({ "--match-loudness", path ("in.wav"), path ("out.wav") }, juce::ChildProcess::wantStdOut);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto inputLoudness = loudness (source, 48000);
    const auto out = readSound (file ("out.wav")).audio;
    // Measured on the file itself with the same meter as the input, so the check does not depend
    // on what the program says about its own result.
    EXPECT_NEAR (loudness (out, 48000), inputLoudness, 0.05);
    EXPECT_TRUE (run.output.contains (juce::String (inputLoudness, 1) + " LUFS")) << run.output;

    // The level it names is the one the file was rendered at.
    const auto level = run.output.fromLastOccurrenceOf ("level of ", false, false).upToFirstOccurrenceOf (" dB", false, false);
    // Cuts the figure out of the report, so "level of -3.2 dB" yields "-3.2", and renders again
    // with it in this process. The tolerance is a little wider than the one for the file because a
    // printed level can be rounded.
    EXPECT_NEAR (loudness (rendered (source, 48000, true, level.getFloatValue()), 48000), inputLoudness, 0.06) << level;

    // Both options would set the level, so giving them together is an error in the command line,
    // with exit status 2.
    EXPECT_EQ (runRender ({ "--match-loudness", "--level", "3", path ("in.wav"), path ("o.wav") }).exitCode, 2);

    // A match that clips names the ways out it leaves: --level is not one.
    writeSound (file ("hot.wav"), testsignals::sine (300.0, 48000, 48000, 0.95f), 48000, wav | SF_FORMAT_PCM_16);
    const auto clipped = runRender ({ "--match-loudness", path ("hot.wav"), path ("hot-out.wav") });
    EXPECT_EQ (clipped.exitCode, 0);
    EXPECT_TRUE (clipped.output.startsWith ("morvent-render: warning: matching the loudness left ")) << clipped.output;
    EXPECT_TRUE (clipped.output.contains ("--format float") && clipped.output.contains ("leave out --match-loudness and give --level "))
        << clipped.output;
    EXPECT_FALSE (clipped.output.contains ("lower --level")) << clipped.output;
}

TEST_F (RenderTool, RendersManyFilesIntoAFolderAndReportsTheOnesThatFail)
{
    // The last argument differs so that the two signals do, as do their lengths. A render written
    // under the wrong name would then be noticed.
    const auto a = testsignals::noise (30000, 0.3f, 1), b = testsignals::noise (20000, 0.3f, 2);
    writeSound (file ("a.wav"), a, 48000, wav | SF_FORMAT_PCM_24);
    writeSound (file ("b.flac"), b, 44100, flac | SF_FORMAT_PCM_16);
    file ("bad.wav").replaceWithText ("not audio");
    ASSERT_TRUE (file ("sub").createDirectory());
    // Shares its file name with a.wav, so both would end up as renders/a.wav. The program has to
    // refuse the second and not overwrite the first.
    writeSound (file ("sub/a.wav"), b, 48000, wav | SF_FORMAT_PCM_24);

    // Two of the four inputs can be rendered: bad.wav is text and sub/a.wav collides with a.wav.
    // The bad file stands before b.flac to show that a failure does not stop the files after it.
    // Both streams are captured because the checks below do not depend on which one carries a
    // message.
    const auto run = runRender ({ "--level", "-3", path ("a.wav"), path ("bad.wav"), path ("b.flac"), path ("sub/a.wav"),
                                  "--out-dir", path ("renders") },
                                juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("bad.wav' is not audio")) << run.output;
    EXPECT_TRUE (run.output.contains ("same name")) << run.output;
    EXPECT_TRUE (run.output.contains ("Rendered 2 of 4 files")) << run.output;

    const auto outA = readSound (file ("renders/a.wav"));
    const auto outB = readSound (file ("renders/b.flac"));
    EXPECT_EQ (outB.format, flac | SF_FORMAT_PCM_16);
    EXPECT_EQ (outB.rate, 44100);
    // The expected audio is built from the files read back, not from the buffers a and b, because
    // writing them has already rounded the samples to 24 and 16 bits. The tolerance for each file
    // is one step of its output's depth.
    expectNear (outA.audio, rendered (readSound (file ("a.wav")).audio, 48000, true, -3.0f), lsb24);
    expectNear (outB.audio, rendered (readSound (file ("b.flac")).audio, 44100, true, -3.0f), 1.0f / 32768.0f);
    // Two entries and no more: the files that failed leave nothing here, and neither does any
    // temporary file. The test never creates this folder, so the program must have.
    EXPECT_EQ (file ("renders").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);

    // All well, all rendered.
    EXPECT_EQ (runRender ({ path ("a.wav"), path ("b.flac"), "--out-dir", path ("again") }).exitCode, 0);
}

TEST_F (RenderTool, RefusesBadInputWithOneLineAndNoOutput)
{
    const auto stereo = testsignals::noise (4800);
    writeSound (file ("good.wav"), stereo, 48000, wav | SF_FORMAT_PCM_24);
    writeSound (file ("good.flac"), stereo, 48000, flac | SF_FORMAT_PCM_24);
    writeSound (file ("good.aiff"), stereo, 48000, aiff | SF_FORMAT_PCM_24);

    juce::AudioBuffer<float> six (6, 4800);
    six.clear();
    writeSound (file ("six.wav"), six, 48000, wav | SF_FORMAT_PCM_16);

    file ("empty.wav").create();
    file ("text.wav").replaceWithText ("This is not audio at all, just a text file with a .wav name.\n");
    file ("folder.wav").createDirectory();

    // Keeps the first half of each file. The header survives and still announces the full length,
    // so the fault shows only when that length is held against the data present.
    for (const auto* name : { "good.wav", "good.flac", "good.aiff" })
    {
        juce::MemoryBlock bytes;
        file (name).loadFileAsData (bytes);
        file (juce::String ("truncated-") + name).replaceWithData (bytes.getData(), bytes.getSize() / 2);
    }

    const auto in = path ("good.wav");
    const auto out = path ("out.wav");

    struct Case
    {
        juce::StringArray args;
        const char* says;
        int exitCode;
    };

    // Exit status 2 stands for a command line that is wrong by itself, such as a level out of
    // range or a missing value. Status 1 stands for trouble with the files, or with options that
    // do not suit the output named, such as --bits 16 for an MP3. The path with /./ in it shows
    // that the input is recognised as the same file and not merely by its spelling.
    const Case cases[] = {
        { { path ("missing.wav"), out }, "does not exist", 1 },
        { { path ("folder.wav"), out }, "is a folder", 1 },
        { { path ("empty.wav"), out }, "is empty", 1 },
        { { path ("text.wav"), out }, "is not audio in a format morvent-render reads", 1 },
        { { path ("truncated-good.wav"), out }, "truncated", 1 },
        { { path ("truncated-good.flac"), out }, "truncated", 1 },
        { { path ("truncated-good.aiff"), out }, "truncated", 1 },
        { { path ("six.wav"), out }, "6 channels; Morvent renders mono and stereo files only", 1 },
        { { in, path ("out.mp4") }, "unknown output format '.mp4'", 1 },
        { { in, path ("out") }, "no extension", 1 },
        { { in, folder.getFullPathName() }, "it is a folder", 1 },
        { { in, "/proc/out.wav" }, "does not take new files", 1 },
        { { in, in }, "names the input file", 1 },
        { { in, folder.getFullPathName() + "/./good.wav" }, "names the input file", 1 },
        { { in, path ("no/such/folder/out.wav") }, "does not exist", 1 },
        { { in, path ("out.flac"), "--format", "float" }, "FLAC cannot hold 32-bit float", 1 },
        { { in, path ("out.mp3"), "--bits", "16" }, "lossless outputs", 1 },
        { { "--level", "loud", in, out }, "finite number", 2 },
        { { "--level", "inf", in, out }, "finite number", 2 },
        { { "--level", "30", in, out }, "-24 to +24", 2 },
        { { "--block", "0", in, out }, "--block", 2 },
        { { "--block", "2.5", in, out }, "--block", 2 },
        { { "--bits", "12", in, out }, "--bits is 8, 16, 24, 32 or 64", 2 },
        { { "--format", "pcm", in, out }, "--format is int or float", 2 },
        { { "--block" }, "needs a value", 2 },
        { { "--frobnicate", in, out }, "unknown option", 2 },
        { { "--plot", path ("x.png") }, "--plot goes with --response", 2 },
        { { in }, "expected INPUT and OUTPUT", 2 },
        { { in, out, path ("third.wav") }, "--out-dir", 2 },
    };

    // Taken after the last input is in place. Anything the refused runs add to the folder, a
    // partial output or a temporary file, makes the count after the loop differ.
    const auto before = folder.findChildFiles (juce::File::findFilesAndDirectories, true);
    juce::MemoryBlock inputBefore, inputAfter;
    file ("good.wav").loadFileAsData (inputBefore);

    for (const auto& c : cases)
    {
        const auto run = runRender (c.args);
        const auto line = run.output.trimEnd();
        EXPECT_EQ (run.exitCode, c.exitCode) << c.args.joinIntoString (" ");
        EXPECT_TRUE (line.contains (c.says)) << c.args.joinIntoString (" ") << "\n" << line;
        EXPECT_FALSE (line.containsChar ('\n')) << line;
        EXPECT_TRUE (line.startsWith ("morvent-render: ")) << line;
        EXPECT_LE (line.indexOf ("--help"), line.lastIndexOf ("--help")) << line;
        // The two searches agree when the text occurs once and also when it is absent, as both
        // then return -1. A message without the hint therefore passes, and one that repeats it
        // does not.
        EXPECT_EQ (line.indexOf ("(see"), line.lastIndexOf ("(see")) << "the hint comes once: " << line;
    }

    // Nothing was written or left behind, and the input is untouched.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true).size(), before.size());
    file ("good.wav").loadFileAsData (inputAfter);
    EXPECT_EQ (inputBefore, inputAfter);
}

// What writers to a pipe leave (sizes of 0, 0xFFFFFFFF or -1, a FLAC of no
// length) and ffmpeg's float Wave64, which libsndfile misreads: read to
// their real end, every sample as written.
TEST_F (RenderTool, ReadsWhatWritersToAPipeLeaveAndFloatWave64ToTheirEnd)
{
    const auto values = awkward::signal (30000);
    const auto scratch = path ("scratch.flac").toStdString();

    for (const auto& c : awkward::pipedAndFloatWave64 (scratch, values))
    {
        awkward::save (path (c.name).toStdString(), c.bytes);
        const auto run = runRender ({ "--off", path (c.name), path ("out.wav") });
        ASSERT_EQ (run.exitCode, 0) << c.name << "\n" << run.output;
        EXPECT_EQ (run.output, "") << c.name;
        // Compared with the samples the file was made from and not with the input read back,
        // because libsndfile, which readSound uses, does not read all of these inputs correctly.
        EXPECT_TRUE (readSound (file ("out.wav")).exact == values) << c.name << ": not every sample as written";
    }
}

// Each fault a file can hold, in one line of the tool's own, exit status 1
// and no output: rates that make no sense, samples that are not numbers,
// damaged or cut MP3, and outputs that cannot take the input's rate, which
// are refused before any work.
TEST_F (RenderTool, RefusesWhatMakesNoSenseInOneLineOfItsOwn)
{
    const auto values = awkward::signal (48000);
    const auto scratch = path ("scratch").toStdString();
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<float> withNan (values.begin(), values.end()), withInf = withNan;
    // The samples are interleaved stereo, so element 4801 is the right channel of frame 2400, and
    // 2400 / 48000 is the 0:00.050 expected in the message. Element 10 belongs to frame 5, about
    // 0.0001 s in, which the message shows as 0:00.000.
    withNan[4801] = nan;
    withInf[10] = -inf;

    awkward::save (path ("10hz.wav").toStdString(), awkward::bySndfile (scratch + ".wav", values, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 10));
    awkward::save (path ("3hz.aiff").toStdString(), awkward::aiff (values, 3.0));
    awkward::save (path ("0hz.aiff").toStdString(), awkward::aiff (values, 0.0));
    // 0xFFFF8044 Hz, from a header libsndfile misreads and the tool reads itself.
    awkward::save (path ("huge.w64").toStdString(), awkward::floatWave64 (values, 32, (int) 0xFFFF8044));
    awkward::save (path ("nan.wav").toStdString(), awkward::floatWav (withNan));
    awkward::save (path ("inf.wav").toStdString(), awkward::floatWav (withInf));
    awkward::save (path ("damaged.mp3").toStdString(), awkward::damagedMp3 (scratch + ".mp3", values, false));
    awkward::save (path ("cut.mp3").toStdString(), awkward::damagedMp3 (scratch + ".mp3", values, true));
    // This rate and the two below are ones the program itself renders. They are refused only
    // because of the output chosen: 44.1 kHz for Opus, 96 kHz for MP3 and 384 kHz for Ogg Vorbis.
    awkward::save (path ("44k.wav").toStdString(), awkward::bySndfile (scratch + ".wav", values, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100));
    awkward::save (path ("96k.wav").toStdString(), awkward::bySndfile (scratch + ".wav", values, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 96000));
    awkward::save (path ("384k.wav").toStdString(), awkward::bySndfile (scratch + ".wav", values, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 384000));

    // The rate in huge.w64 must be reported as the unsigned 4294934596; read as a signed number,
    // the same bits would be -32700. Some rows add --match-loudness or --format, so that the
    // refusal is also checked when the input is measured first or converted to integers.
    const struct { juce::StringArray args; const char* says; } cases[] = {
        { { "--match-loudness", path ("10hz.wav"), path ("out.wav") }, "is at 10 Hz; morvent-render renders sample rates from 8,000 to 768,000 Hz" },
        { { path ("3hz.aiff"), path ("out.wav") }, "is at 3 Hz" },
        { { path ("0hz.aiff"), path ("out.wav") }, "is at 1 Hz or less" },
        { { path ("huge.w64"), path ("out.wav") }, "is at 4294934596 Hz" },
        { { path ("nan.wav"), path ("out.wav") }, "not finite numbers (NaN or infinity), the first at 0:00.050" },
        { { "--format", "int", path ("nan.wav"), path ("out.wav") }, "not finite numbers" },
        { { "--match-loudness", path ("inf.wav"), path ("out.wav") }, "not finite numbers (NaN or infinity), the first at 0:00.000" },
        { { path ("damaged.mp3"), path ("out.wav") }, "is damaged: the MP3 decoder " },
        { { path ("cut.mp3"), path ("out.wav") }, "is truncated: its audio ends at" },
        { { path ("44k.wav"), path ("out.opus") }, "Opus takes 8, 12, 16, 24 and 48 kHz, and the input is at 44100 Hz" },
        { { path ("96k.wav"), path ("out.mp3") }, "MP3 takes 8, 11.025, 12, 16, 22.05, 24, 32, 44.1 and 48 kHz" },
        { { path ("384k.wav"), path ("out.ogg") }, "Ogg Vorbis takes rates up to 200 kHz" },
    };

    for (const auto& c : cases)
    {
        const auto run = runRender (c.args);
        const auto line = run.output.trimEnd();
        EXPECT_EQ (run.exitCode, 1) << c.args.joinIntoString (" ") << "\n" << line;
        EXPECT_TRUE (line.startsWith ("morvent-render: ") && line.contains (c.says)) << c.args.joinIntoString (" ") << "\n" << line;
        EXPECT_FALSE (line.containsChar ('\n')) << "more than a line of its own: " << line;
        // Looks for all four output names whatever the case, since a refused run may leave none of
        // them.
        EXPECT_FALSE (file ("out.wav").exists() || file ("out.opus").exists() || file ("out.mp3").exists() || file ("out.ogg").exists())
            << c.args.joinIntoString (" ");
        // If a case did leave this file, the failure has been reported by now. Removing it keeps
        // the cases that follow from failing for the same reason.
        file ("out.wav").deleteFile();
    }
}

// The file a user names is the one that is replaced: through a symbolic
// link, with the permissions it had, and in place where it has other names.
TEST_F (RenderTool, ReplacingAnOutputKeepsItsPermissionsItsLinksAndWhatALinkNames)
{
    writeSound (file ("in.wav"), testsignals::noise (4800), 48000, wav | SF_FORMAT_PCM_16);
    // The reference is a render to a name that did not exist before, made by a lambda that is
    // called at once. It uses EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    const auto expected = [&]
    {
        EXPECT_EQ (runRender ({ path ("in.wav"), path ("fresh.wav") }).exitCode, 0);
        return readSound (file ("fresh.wav")).exact;
    }();

    // An old render, private to its owner, with a second name and a link to it.
    file ("old.wav").replaceWithText ("an earlier render");
    ASSERT_EQ (chmod (path ("old.wav").toRawUTF8(), 0600), 0);
    // A hard link: both names now lead to the same inode, so writing in place changes both. Moving
    // a new file over old.wav would leave other-name.wav with the earlier content.
    ASSERT_EQ (link (path ("old.wav").toRawUTF8(), path ("other-name.wav").toRawUTF8()), 0);
    // The target is given without a folder and is resolved from where the link lies, not from the
    // directory the program runs in.
    ASSERT_EQ (symlink ("old.wav", path ("link.wav").toRawUTF8()), 0);

    ASSERT_EQ (runRender ({ path ("in.wav"), path ("link.wav") }).exitCode, 0);

    struct stat link {}, old {}, other {};
    // lstat describes the link itself. stat would follow it to old.wav and could not tell whether
    // the link had been replaced by a file.
    ASSERT_EQ (lstat (path ("link.wav").toRawUTF8(), &link), 0);
    ASSERT_EQ (stat (path ("old.wav").toRawUTF8(), &old), 0);
    ASSERT_EQ (stat (path ("other-name.wav").toRawUTF8(), &other), 0);
    EXPECT_TRUE (S_ISLNK (link.st_mode)) << "the link became a file";
    // The mask drops the bits for the file's type and keeps the permissions with the special bits
    // above them. 0600 has to survive whatever mode a newly created file would get.
    EXPECT_EQ (old.st_mode & 07777, 0600u);
    EXPECT_EQ (old.st_ino, other.st_ino) << "the hard link was broken";
    EXPECT_TRUE (readSound (file ("old.wav")).exact == expected);
    EXPECT_TRUE (readSound (file ("other-name.wav")).exact == expected);

    // A file of one name is replaced whole, its permissions kept.
    file ("single.wav").replaceWithText ("an earlier render");
    ASSERT_EQ (chmod (path ("single.wav").toRawUTF8(), 0640), 0);
    ASSERT_EQ (runRender ({ path ("in.wav"), path ("single.wav") }).exitCode, 0);
    struct stat single {};
    ASSERT_EQ (stat (path ("single.wav").toRawUTF8(), &single), 0);
    EXPECT_EQ (single.st_mode & 07777, 0640u);
    EXPECT_TRUE (readSound (file ("single.wav")).exact == expected);
    // The six are in.wav, fresh.wav, old.wav, other-name.wav, link.wav and single.wav. A test that
    // adds a file above has to raise this number.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 6) << "a temporary file was left behind";
}

namespace
{
// What a program prints on stderr, and its exit status.
Run runTool (const juce::StringArray& command)
{
    // Works as runRender does, except that the command brings its own program name as the first
    // element and only stderr is ever captured.
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdErr))
        return { -1, "could not start " + command[0] };
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return { (int) process.getExitCode(), output };
}

// ffmpeg's decode of a file to 64-bit floats, interleaved stereo.
juce::MemoryBlock decodedByFfmpeg (const juce::File& file)
{
    const auto raw = file.getSiblingFile (file.getFileName() + ".raw");
    // Doubles hold every integer sample up to 32 bits and every float exactly, so comparing these
    // bytes compares the decoded samples. A failed decode leaves an empty block, and this
    // expectation keeps two empty blocks from passing as an agreement.
    EXPECT_EQ (runTool ({ "ffmpeg", "-v", "error", "-y", "-i", file.getFullPathName(), "-f", "f64le", "-ac", "2", raw.getFullPathName() }).exitCode, 0)
        << file.getFullPathName();
    juce::MemoryBlock bytes;
    raw.loadFileAsData (bytes);
    raw.deleteFile();
    return bytes;
}
} // namespace

// Every integer and float layout that ffmpeg and sox write, in every
// container they share with the tool: with the power off at 0 dB the
// render is ffmpeg's decode of the input, sample for sample.
TEST_F (RenderTool, ReadsEveryLayoutFfmpegAndSoxWriteAsFfmpegDecodesIt)
{
    writeSound (file ("source.wav"), fineNoise (12000, 24, false), 2, 48000, wav | SF_FORMAT_PCM_24);
    const auto source = path ("source.wav");
    std::vector<std::pair<juce::String, juce::StringArray>> layouts;

    for (const auto* codec : { "pcm_u8", "pcm_s16le", "pcm_s24le", "pcm_s32le", "pcm_f32le", "pcm_f64le" })
        for (const auto* container : { "wav", "w64", "caf", "rf64" })
        {
            // ffmpeg chooses the container from the file's extension. RF64 is an option of its WAV
            // writer, so that name ends in .rf64.wav, as in ffmpeg-pcm_s16le.rf64.wav, and the
            // command gets the option below.
            const auto name = juce::String ("ffmpeg-") + codec + "." + container + (juce::String (container) == "rf64" ? ".wav" : "");
            if (juce::String (codec) == "pcm_u8" && juce::String (container) == "caf")
                continue; // ffmpeg writes no 8-bit CAF
            juce::StringArray command { "ffmpeg", "-v", "error", "-y", "-i", source, "-c:a", codec };
            if (juce::String (container) == "rf64")
                command.addArray ({ "-rf64", "always" });
            command.add (path (name));
            layouts.emplace_back (name, command);
        }

    // AIFF stores its samples with the high byte first, hence the big-endian codecs in place of
    // those above.
    for (const auto* codec : { "pcm_s16be", "pcm_s24be", "pcm_s32be", "pcm_f32be", "pcm_f64be" })
        layouts.emplace_back (juce::String ("ffmpeg-") + codec + ".aiff",
                              juce::StringArray { "ffmpeg", "-v", "error", "-y", "-i", source, "-c:a", codec, path (juce::String ("ffmpeg-") + codec + ".aiff") });

    layouts.emplace_back ("ffmpeg-16.flac", juce::StringArray { "ffmpeg", "-v", "error", "-y", "-i", source, "-sample_fmt", "s16", path ("ffmpeg-16.flac") });
    // ffmpeg passes 24-bit samples to its FLAC encoder inside 32-bit ones, so the true depth has
    // to be given separately.
    layouts.emplace_back ("ffmpeg-24.flac", juce::StringArray { "ffmpeg", "-v", "error", "-y", "-i", source, "-sample_fmt", "s32", "-bits_per_raw_sample", "24", path ("ffmpeg-24.flac") });

    for (const auto* encoding : { "signed 8", "unsigned 8", "signed 16", "signed 24", "signed 32", "floating 32", "floating 64" })
        for (const auto* container : { "wav", "w64", "caf", "aiff", "aifc" })
        {
            // Splits an entry such as "signed 24" into the values for sox's -e and -b options.
            // Joined again without the space they make the file name, as in sox-signed24.wav.
            const auto words = juce::StringArray::fromTokens (encoding, false);
            const auto name = "sox-" + words.joinIntoString ("") + "." + container;
            layouts.emplace_back (name, juce::StringArray { "sox", source, "-e", words[0], "-b", words[1], path (name) });
        }

    // Records the layouts that were really made, so that the loop cannot pass by skipping them.
    // The lists come to 65: 23 ffmpeg files in four containers, 5 AIFF, 2 FLAC and 35 from sox.
    // The check at the end wants 60, so at most five may be missing.
    juce::StringArray made;

    for (const auto& [name, command] : layouts)
    {
        SCOPED_TRACE (name);
        if (runTool (command).exitCode != 0 || ! file (name).existsAsFile())
            continue; // a layout the writer does not make in that container

        made.add (name);
        const auto run = runRender ({ "--off", path (name), path ("out.wav") });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        // ffmpeg decodes both sides, which leaves the program's own reading and writing as the
        // thing under test. Comparing raw bytes also catches a difference in length.
        EXPECT_EQ (decodedByFfmpeg (file ("out.wav")), decodedByFfmpeg (file (name))) << "not ffmpeg's decode";
        file (name).deleteFile();
    }

    // ffmpeg and sox made what they make (sox no 8-bit CAF, say), and that
    // is nearly all of them.
    EXPECT_GE (made.size(), 60) << made.joinIntoString (" ");
}

// Every output format, read by sox, ffmpeg and libsndfile without a word
// about it. A .wav is a plain WAV (16 bits here, floats in the IEEE float
// format) with no JUNK chunk, 32-bit integers extensible. ffmpeg's notes on
// every file of a kind, its own included, are no word about ours; Debian's
// sox reads no Opus at all.
TEST_F (RenderTool, EveryOutputReadsInSoxFfmpegAndLibsndfileWithoutAWarning)
{
    writeSound (file ("in.wav"), testsignals::noise (24000, 0.05f), 48000, wav | SF_FORMAT_PCM_24);

    // The number is the format tag expected in the header: 1 for integer PCM, 3 for IEEE float and
    // 0xFFFE for the extensible form. A 0 means that the file is not a .wav and the header checks
    // are skipped.
    const struct { const char* name; juce::StringArray options; int wavFormatTag; } outputs[] = {
        { "8.wav", { "--bits", "8" }, 1 }, { "16.wav", { "--bits", "16" }, 1 }, { "24.wav", {}, 1 },
        { "32.wav", { "--bits", "32" }, 0xFFFE }, { "f32.wav", { "--format", "float" }, 3 }, { "f64.wav", { "--bits", "64" }, 3 },
        { "24.aiff", {}, 0 }, { "f32.aiff", { "--format", "float" }, 0 }, { "16.flac", { "--bits", "16" }, 0 },
        { "24.flac", {}, 0 }, { "24.caf", {}, 0 }, { "f32.caf", { "--format", "float" }, 0 }, { "24.w64", {}, 0 },
        { "f32.w64", { "--format", "float" }, 0 }, { "24.rf64", {}, 0 }, { "out.ogg", {}, 0 }, { "out.opus", {}, 0 },
        { "out.mp3", {}, 0 },
    };

    for (const auto& o : outputs)
    {
        SCOPED_TRACE (o.name);
        auto args = o.options;
        args.addArray ({ path ("in.wav"), path (o.name) });
        ASSERT_EQ (runRender (args).exitCode, 0);

        if (! juce::String (o.name).endsWith (".opus"))
        {
            // The -n output discards the audio but makes sox read the file through, so complaints
            // about its data appear as well as those about its header.
            const auto sox = runTool ({ "sox", path (o.name), "-n" });
            EXPECT_EQ (sox.exitCode, 0);
            EXPECT_EQ (sox.output, "") << "sox";
        }

        juce::StringArray ffmpeg;
        for (const auto& line : juce::StringArray::fromLines (runTool ({ "ffmpeg", "-v", "warning", "-i", path (o.name), "-f", "null", "-" }).output))
            if (line.isNotEmpty() && ! line.contains ("Guessed Channel Layout") && ! line.contains ("Estimating duration from bitrate"))
                ffmpeg.add (line);
        EXPECT_EQ (ffmpeg.joinIntoString ("\n"), "") << "ffmpeg";

        SF_INFO info {};
        auto* sound = sf_open (path (o.name).toRawUTF8(), SFM_READ, &info);
        ASSERT_NE (sound, nullptr);
        std::vector<char> log (16384);
        // The log belongs to the open handle, so it is fetched before sf_close. libsndfile records
        // there what it found odd in a file it nevertheless opened, which a successful open alone
        // would not show.
        sf_command (sound, SFC_GET_LOG_INFO, log.data(), (int) log.size());
        sf_close (sound);
        const juce::String logText (log.data());
        EXPECT_FALSE (logText.contains ("***") || logText.contains ("should be")) << "libsndfile:\n" << logText;

        if (o.wavFormatTag != 0)
        {
            juce::MemoryBlock bytes;
            file (o.name).loadFileAsData (bytes);
            const auto* b = static_cast<const uint8_t*> (bytes.getData());
            EXPECT_EQ (juce::String::fromUTF8 ((const char*) b, 4), "RIFF");
            // The RIFF header takes 12 bytes and the chunk's name and size 8 more, so the tag lies
            // at bytes 20 and 21, low byte first: 0xFE and 0xFF make 0xFFFE. This holds only while
            // the format chunk comes first, and a chunk put before it would make the check fail.
            EXPECT_EQ (b[20] | (b[21] << 8), o.wavFormatTag) << "the format chunk's tag";
            EXPECT_FALSE (logText.contains ("JUNK")) << logText;
        }
    }
}

TEST_F (RenderTool, ASignalDuringARenderLeavesNoTemporaryFileAndTheOldOutputIntact)
{
    // Long enough that one-sample blocks take seconds.
    writeLongNoise (file ("long.wav"), 10 * 60);
    file ("out.wav").replaceWithText ("an earlier render");

    for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
    {
        // The argument list below points into these strings, so they have to stay alive until the
        // process has been spawned.
        const std::string program = MORVENT_RENDER_PATH, block = "--block", one = "1";
        const auto in = path ("long.wav").toStdString(), out = path ("out.wav").toStdString();
        char* argv[] = { const_cast<char*> (program.c_str()), const_cast<char*> (block.c_str()), const_cast<char*> (one.c_str()),
                         const_cast<char*> (in.c_str()), const_cast<char*> (out.c_str()), nullptr };
        pid_t pid = 0;
        // Spawned directly because the test needs the process id to send a signal to, and the raw
        // wait status to see how the process ended.
        ASSERT_EQ (posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);

        // Once its temporary file is there, the render is under way.
        const auto started = juce::Time::getMillisecondCounter();
        // The folder holds long.wav and out.wav, so a third file is the temporary one. The loop
        // gives up after 20 seconds, and the assertion after it then reports that the file never
        // appeared.
        while (folder.getNumberOfChildFiles (juce::File::findFiles) < 3 && juce::Time::getMillisecondCounter() - started < 20000)
            juce::Thread::sleep (5);
        ASSERT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 3) << "no temporary file appeared";
        // Gives the render time to get past creating the file, so that the signal arrives while
        // samples are being written.
        juce::Thread::sleep (100);

        kill (pid, signal);
        int status = 0;
        ASSERT_EQ (waitpid (pid, &status, 0), pid);
        // The process must die of the signal itself and not exit with a status of its own after
        // cleaning up, so that a shell or script that started it can tell it was interrupted.
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signal) << "signal " << signal << ", status " << status;

        // waitpid has returned by now, so whatever cleaning up the program does is finished and
        // the count is final. The two are the long input and the earlier output.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "signal " << signal;
        EXPECT_EQ (file ("out.wav").loadFileAsString(), "an earlier render");
    }
}

TEST_F (RenderTool, ShowsItsProgressOnATerminalOnceARenderTakesLongerThanASecond)
{
    // script(1) gives the program a terminal and passes on what it writes there.
    writeLongNoise (file ("long.wav"), 4 * 60);
    // One-sample blocks make the render slow enough for progress to appear, and the level of 24 dB
    // makes it clip for the warning checked below. script passes this string to a shell, so the
    // paths in it must not contain spaces.
    const auto command = juce::String (MORVENT_RENDER_PATH) + " --block 1 --level 24 " + path ("long.wav") + " " + path ("out.wav");
    const auto run = [&]
    {
        juce::ChildProcess process;
        // Of the options, q drops script's own messages, f flushes after each write, e returns the
        // exit status of the command and c names that command. The record script normally keeps
        // goes to /dev/null.
        EXPECT_TRUE (process.start (juce::StringArray { "script", "-qfec", command, "/dev/null" }));
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (120000);
        EXPECT_EQ (process.getExitCode(), 0u) << output;
        return output;
    }();

    EXPECT_TRUE (run.contains ("Rendering...")) << run;
    EXPECT_TRUE (run.contains ("%")) << run;

    // The warning that the render clipped comes on a line of its own, the
    // progress line cleared before it.
    const auto warning = run.indexOf ("morvent-render: warning:");
    // Greater than 0 and not merely found: progress text has to stand before the warning.
    ASSERT_GT (warning, 0) << run;
    // The line is cleared by going back to its start, writing spaces over it and going back again.
    // At least 20 spaces are required, so the warning does not share a line with what is left of
    // the progress text.
    EXPECT_TRUE (run.substring (0, warning).endsWith ("\r" + juce::String::repeatedString (" ", 20) + "\r")) << run.quoted();

    // A short render on a terminal shows nothing.
    writeSound (file ("short.wav"), testsignals::noise (4800, 0.1f), 48000, wav | SF_FORMAT_PCM_16);
    juce::ChildProcess quick;
    ASSERT_TRUE (quick.start (juce::StringArray { "script", "-qfec", juce::String (MORVENT_RENDER_PATH) + " " + path ("short.wav") + " " + path ("o.wav"), "/dev/null" }));
    EXPECT_EQ (quick.readAllProcessOutput(), "");
}

TEST_F (RenderTool, DemoWritesTwoRendersAtEqualLoudness)
{
    // Without arguments the program writes its demo files to the current directory, which a child
    // process inherits. The old directory is restored before the first assertion, so that a
    // failure cannot leave this process in a folder that is about to be deleted.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    folder.setAsCurrentWorkingDirectory();
    const auto run = runRender ({}, juce::ChildProcess::wantStdOut);
    previous.setAsCurrentWorkingDirectory();

    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto car = readSound (file ("morvent-demo-car.wav"));
    const auto flat = readSound (file ("morvent-demo-flat.wav"));
    EXPECT_TRUE (run.output.contains (path ("morvent-demo-car.wav"))) << run.output;
    EXPECT_TRUE (run.output.contains (path ("morvent-demo-flat.wav"))) << run.output;
    EXPECT_TRUE (run.output.contains ("same loudness")) << run.output;

    ASSERT_EQ (car.audio.getNumChannels(), 2);
    ASSERT_EQ (car.audio.getNumSamples(), flat.audio.getNumSamples());
    EXPECT_GT (car.audio.getNumSamples(), 3 * 48000);
    // Guards against two silent files, which would have the same length and could pass for a
    // matched pair.
    EXPECT_GT (flat.audio.getRMSLevel (0, 0, flat.audio.getNumSamples()), 0.05f);
    EXPECT_NEAR (loudness (car.audio, 48000), loudness (flat.audio, 48000), 0.1);

    // The car render is the flat one through the car response, at the level it names.
    const auto level = run.output.fromLastOccurrenceOf ("at a level of ", false, false).upToFirstOccurrenceOf (" dB", false, false);
    const auto expected = rendered (flat.audio, 48000, true, level.getFloatValue());

    // The tolerance allows for a level read back from printed text. A level that is off by 0.005
    // dB changes a full-scale sample by about 0.00058, just inside 0.0006. The right channel
    // stands for both.
    for (int i = 0; i < expected.getNumSamples(); ++i)
        ASSERT_NEAR (car.audio.getSample (1, i), expected.getSample (1, i), 0.0006f) << i << " at " << level << " dB";
}

TEST_F (RenderTool, PrintsAndPlotsTheMeasuredResponse)
{
    const auto png = file ("response.png");
    const auto run = runRender ({ "--response", "--plot", png.getFullPathName() }, juce::ChildProcess::wantStdOut);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // Finds the table row for a frequency and returns the columns after it. The space added to the
    // name makes it match a whole label. An unknown frequency gives an empty array, whose first
    // element reads as 0, so the checks below fail and do not crash.
    const auto rowFor = [&] (const juce::String& frequency)
    {
        for (auto line : juce::StringArray::fromLines (run.output))
            if (line.trim().startsWith (frequency + " "))
            {
                auto values = juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (frequency, false, false), true);
                // Columns padded with several spaces leave empty tokens between them, which would
                // shift the first value away from index 0.
                values.removeEmptyStrings();
                return values;
            }
        return juce::StringArray();
    };

    EXPECT_NEAR (rowFor ("20 Hz")[0].getDoubleValue(), -10.4, 0.2);
    EXPECT_NEAR (rowFor ("315 Hz")[0].getDoubleValue(), -15.7, 0.3);
    EXPECT_NEAR (rowFor ("16 kHz")[0].getDoubleValue(), 8.0, 0.2);

    const auto image = juce::ImageFileFormat::loadFrom (png);
    // An image that could not be loaded has a width of 0, so these two checks also cover a plot
    // that is missing or is no picture.
    EXPECT_EQ (image.getWidth(), 1000);
    EXPECT_EQ (image.getHeight(), 560);

    const auto at96k = runRender ({ "--response", "--rate", "96000" }, juce::ChildProcess::wantStdOut);
    ASSERT_EQ (at96k.exitCode, 0);
    EXPECT_TRUE (at96k.output.contains ("at 96000 Hz"));

    const auto help = runRender ({ "--help" }, juce::ChildProcess::wantStdOut);
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("--match-loudness"));

    const auto version = runRender ({ "--version" }, juce::ChildProcess::wantStdOut);
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_EQ (version.output.trim(), "morvent-render " MORVENT_VERSION);
}
