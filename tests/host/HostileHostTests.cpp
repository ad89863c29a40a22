// A host that bends every rule it can: the built VST3 and LV2 loaded through
// the framework's hosting classes, fed blocks longer than prepared, odd block
// sizes, rate changes, parameter changes before every block, state calls from
// another thread and broken state, and checked against the same plug-in in
// ordinary blocks. The script also runs it with the plug-in and the host
// built with AddressSanitizer.

#include "AudioThreadWatch.h"
#include "BuiltLv2Only.h"
#include "HostedProcessing.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>
#include <time.h>
#include <unistd.h>

// Last: X11's macros clash with the framework's names.
#include <X11/Xlib.h>

namespace
{
const juce::File vst3Bundle = juce::File (MORVENT_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
const juce::File lv2Bundle = juce::File (MORVENT_LV2_BINARY).getParentDirectory();

enum class Format { vst3, lv2 };
const char* name (Format format) { return format == Format::vst3 ? "VST3" : "LV2"; }
constexpr Format formats[] = { Format::vst3, Format::lv2 };

std::unique_ptr<juce::AudioPluginInstance> load (Format which, double rate = 48000.0, int blockSize = 512)
{
    static juce::VST3PluginFormat vst3;
    auto& lv2 = builtLv2Format (lv2Bundle.getParentDirectory());

    auto& format = which == Format::vst3 ? static_cast<juce::AudioPluginFormat&> (vst3) : lv2;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, which == Format::vst3 ? vst3Bundle.getFullPathName() : juce::String (MORVENT_LV2_URI));

    if (types.size() != 1)
        return {};

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], rate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;

    if (instance != nullptr)
        instance->enableAllBuses();

    return instance;
}

// Only prepareToPlay: the framework's VST3 host skips the plug-in's prepare
// when the rate and size it already holds are the ones asked for.
void prepare (juce::AudioPluginInstance& instance, double rate, int blockSize)
{
    instance.prepareToPlay (rate, blockSize);
}

// Runs audio through an instance already prepared, in blocks of the given
// sizes (repeated until the audio ends), calling before() ahead of each block.
template <typename Before>
juce::AudioBuffer<float> run (juce::AudioPluginInstance& instance, juce::AudioBuffer<float> audio,
                              const std::vector<int>& sizes, Before&& before, int* allocations = nullptr)
{
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 1);
    size_t next = 0;

    for (int start = 0, index = 0; start < audio.getNumSamples(); ++index)
    {
        const auto n = juce::jmin (sizes[next++ % sizes.size()], audio.getNumSamples() - start);
        block.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, audio, c, start, n);

        before (index);
        {
            audiothread::Watch watch;
            instance.processBlock (block, midi);
            // The host's side allocates in its first block after a prepare.
            if (allocations != nullptr && index > 0)
                *allocations += watch.allocations();
        }

        for (int c = 0; c < 2; ++c)
            audio.copyFrom (c, start, block, c, 0, n);
        start += n;
    }

    return audio;
}

juce::AudioBuffer<float> run (juce::AudioPluginInstance& instance, juce::AudioBuffer<float> audio,
                              const std::vector<int>& sizes, int* allocations = nullptr)
{
    return run (instance, std::move (audio), sizes, [] (int) {}, allocations);
}

// The first sample where two renders differ, or none.
std::string firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples())
        return "lengths " + std::to_string (a.getNumSamples()) + " and " + std::to_string (b.getNumSamples());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i) || ! std::isfinite (a.getSample (c, i)))
                return "channel " + std::to_string (c) + ", sample " + std::to_string (i) + ": "
                       + std::to_string (a.getSample (c, i)) + " against " + std::to_string (b.getSample (c, i));
    return {};
}

juce::AudioBuffer<float> inOrdinaryBlocks (Format format, const juce::AudioBuffer<float>& audio, double rate, int blockSize)
{
    auto instance = load (format, rate, blockSize);
    if (instance == nullptr)
        return {};
    prepare (*instance, rate, blockSize);
    return run (*instance, audio, { blockSize });
}

size_t residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (size_t) sysconf (_SC_PAGESIZE);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
constexpr bool underAddressSanitizer = true;
 #else
constexpr bool underAddressSanitizer = false;
 #endif
#else
constexpr bool underAddressSanitizer = false;
#endif
} // namespace

// The format wrappers size their buffers for the block size the host
// prepared; a host that then sends more (offline renders, freezes, bridges)
// must get what the same samples give in prepared blocks.
TEST (HostileHost, BlocksLongerThanPreparedSoundAsInPreparedBlocks)
{
    for (const auto format : formats)
        for (const auto prepared : { 32, 512 })
            for (const auto longer : { prepared + 1, prepared + 8, prepared + 16, 2 * prepared, 4 * prepared + 3, 65536 })
            {
                SCOPED_TRACE (std::string (name (format)) + ", prepared for " + std::to_string (prepared)
                              + ", a block of " + std::to_string (longer));
                // The long block between ordinary ones: a fault may show only after it.
                const auto input = noise (longer + 3 * prepared);
                const auto expected = inOrdinaryBlocks (format, input, 48000.0, prepared);

                auto instance = load (format, 48000.0, prepared);
                ASSERT_NE (instance, nullptr);
                prepare (*instance, 48000.0, prepared);
                auto allocations = 0;
                const auto output = run (*instance, input, { prepared, longer, prepared, prepared }, &allocations);

                EXPECT_EQ (firstDifference (output, expected), "");
                EXPECT_EQ (allocations, 0) << "allocations on the audio thread";
            }
}

TEST (HostileHost, BlocksOfAnySizeInAnyOrderSoundAsInOrdinaryBlocks)
{
    juce::Random random (2029);
    std::vector<int> sizes;
    const int choices[] = { 0, 1, 7, 33, 4096, 8192, 513, 1500, 512 };
    for (int i = 0; i < 40; ++i)
        sizes.push_back (choices[random.nextInt ((int) std::size (choices))]);

    for (const auto format : formats)
    {
        SCOPED_TRACE (name (format));
        const auto input = noise (120000, 7);
        auto instance = load (format);
        ASSERT_NE (instance, nullptr);
        prepare (*instance, 48000.0, 512);
        auto allocations = 0;
        EXPECT_EQ (firstDifference (run (*instance, input, sizes, &allocations), inOrdinaryBlocks (format, input, 48000.0, 512)), "")
            << "blocks of 0, 1, 7, 33, 512, 513, 1500, 4096 and 8192 samples in a seeded random order";
        EXPECT_EQ (allocations, 0) << "allocations on the audio thread";
    }
}

// Every prepare starts the audio path afresh at the new rate, whatever came
// before it and whether or not the host released the plug-in first.
TEST (HostileHost, RateChangesSoundAsAFreshInstanceAtThatRate)
{
    const double rates[] = { 8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000 };

    for (const auto format : formats)
        for (const auto release : { false, true })
        {
            auto instance = load (format);
            ASSERT_NE (instance, nullptr);

            for (const auto rate : rates)
            {
                SCOPED_TRACE (std::string (name (format)) + " at " + std::to_string ((int) rate) + " Hz, "
                              + (release ? "released" : "not released") + " before the change");
                const auto input = noise (6000, (int) rate);
                prepare (*instance, rate, 512);
                const auto output = run (*instance, input, { 512 });
                EXPECT_EQ (firstDifference (output, inOrdinaryBlocks (format, input, rate, 512)), "");

                if (release)
                    instance->releaseResources();
            }
        }
}

// Both parameters move before every block, to values both formats carry
// exactly (level in steps of 1.5 dB: 1/32 of its range); the VST3 and the
// LV2 run the same processor and must give the same samples.
TEST (HostileHost, ParametersChangedBeforeEveryBlockSoundTheSameInBothFormats)
{
    std::unique_ptr<juce::AudioPluginInstance> instances[] = { load (Format::vst3), load (Format::lv2) };
    juce::AudioBuffer<float> outputs[2];
    const auto input = noise (48000, 3);

    for (int i = 0; i < 2; ++i)
    {
        auto& instance = *instances[i];
        auto* enabled = parameter (instance, "Enabled");
        auto* level = parameter (instance, "Level");
        ASSERT_NE (enabled, nullptr);
        ASSERT_NE (level, nullptr);
        prepare (instance, 48000.0, 256);

        juce::Random random (11);
        outputs[i] = run (instance, input, { 256, 64, 1, 300 }, [&] (int)
        {
            enabled->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
            level->setValueNotifyingHost ((float) random.nextInt (33) / 32.0f);
        });
    }

    EXPECT_EQ (firstDifference (outputs[0], outputs[1]), "") << "VST3 against LV2";
}

// Some hosts save and restore state from a thread of their own while audio
// runs; nothing may break, and the last restore holds.
TEST (HostileHost, StateCallsFromAnotherThreadWhileAudioRuns)
{
    for (const auto format : formats)
    {
        SCOPED_TRACE (name (format));
        auto instance = load (format);
        ASSERT_NE (instance, nullptr);
        auto* level = parameter (*instance, "Level");
        ASSERT_NE (level, nullptr);

        // An LV2 plug-in hears of a host's change as it runs.
        prepare (*instance, 48000.0, 512);
        juce::MemoryBlock quiet, loud;
        level->setValueNotifyingHost (0.25f); // -12 dB
        run (*instance, noise (512), { 512 });
        instance->getStateInformation (quiet);
        level->setValueNotifyingHost (0.75f); // +12 dB
        run (*instance, noise (512), { 512 });
        instance->getStateInformation (loud);
        ASSERT_NE (quiet, loud);

        std::atomic<bool> stop { false }, stopped { false };
        std::atomic<int> calls { 0 };

        std::thread stateThread ([&]
        {
            juce::MemoryBlock saved;
            for (int i = 0; ! stop; ++i, ++calls)
            {
                const auto& state = i % 2 == 0 ? quiet : loud;
                instance->setStateInformation (state.getData(), (int) state.getSize());
                saved.reset();
                instance->getStateInformation (saved);
            }
            stopped = true;
        });

        // The framework's hosts take the message thread's lock for a state
        // call, so this thread, the message thread, hands it over between
        // blocks; the audio runs until the other thread has made its calls.
        const auto dispatch = [] (int) { juce::dispatchNextMessageOnSystemQueue (true); };
        for (int round = 0; round < 400 && (round < 10 || calls < 20); ++round)
        {
            const auto output = run (*instance, noise (512 * 20, 5 + round), { 512 }, dispatch);
            for (int c = 0; c < 2; ++c)
                EXPECT_LT (output.getMagnitude (c, 0, output.getNumSamples()), 100.0f) << "channel " << c << ", round " << round;
        }
        stop = true;
        while (! stopped)
            runFor (1.0);
        stateThread.join();

        EXPECT_GE (calls.load(), 20);

        // An LV2 plug-in tells its host the restored values as it runs.
        instance->setStateInformation (quiet.getData(), (int) quiet.getSize());
        run (*instance, noise (1024), { 512 });
        runFor (50.0);
        EXPECT_FLOAT_EQ (level->getValue(), 0.25f) << "the last restore holds";
        instance->releaseResources();
    }
}

namespace
{
// The VST3 host's state wraps the plug-in's own bytes; these put other bytes
// in their place.
juce::MemoryBlock vst3StateHolding (juce::AudioPluginInstance& instance, const juce::MemoryBlock& pluginBytes)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    auto* component = xml->getChildByName ("IComponent");
    component->deleteAllTextElements();
    component->addTextElement (pluginBytes.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

juce::ValueTree pluginTreeOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    return juce::ValueTree::readFromData (component.getData(), component.getSize());
}
} // namespace

// Broken, cut and oversized state reaches the plug-in inside a host's
// well-formed wrapper; after each, the plug-in saves both parameters with
// values in range, and it still sounds as a fresh instance once its
// parameters are back at their defaults.
TEST (HostileHost, BrokenStateLeavesAWorkingPlugin)
{
    auto instance = load (Format::vst3);
    ASSERT_NE (instance, nullptr);

    juce::MemoryBlock good;
    {
        auto fresh = load (Format::vst3);
        ASSERT_NE (fresh, nullptr);
        fresh->getStateInformation (good);
    }
    const auto defaultTree = pluginTreeOf (*instance);
    juce::MemoryOutputStream defaultBytes;
    defaultTree.writeToStream (defaultBytes);
    const auto bytes = defaultBytes.getMemoryBlock();
    ASSERT_EQ (bytes.getSize(), 89u);

    std::vector<std::pair<std::string, juce::MemoryBlock>> blobs;
    for (size_t n = 1; n < bytes.getSize(); ++n)
        blobs.emplace_back ("cut to " + std::to_string (n) + " bytes", juce::MemoryBlock (bytes.getData(), n));

    juce::Random random (29);
    for (int i = 0; i < 300; ++i)
    {
        auto mutated = bytes;
        for (int flips = 1 + random.nextInt (4); --flips >= 0;)
            mutated[random.nextInt ((int) mutated.getSize())] = (char) random.nextInt (256);
        blobs.emplace_back ("mutation " + std::to_string (i), mutated);
    }

    juce::MemoryBlock huge (1 << 20);
    for (size_t i = 0; i < huge.getSize(); ++i)
        huge[i] = (char) random.nextInt (256);
    blobs.emplace_back ("a megabyte of noise", huge);
    auto trailed = bytes;
    trailed.append (huge.getData(), huge.getSize());
    blobs.emplace_back ("the default state and a megabyte after it", trailed);
    const unsigned char hugeCounts[] = { 'T', 0, 4, 0xff, 0xff, 0xff, 0x7f };
    blobs.emplace_back ("a property count of two billion", juce::MemoryBlock (hugeCounts, sizeof (hugeCounts)));

    for (const auto& [what, blob] : blobs)
    {
        SCOPED_TRACE (what);
        const auto state = vst3StateHolding (*instance, blob);
        instance->setStateInformation (state.getData(), (int) state.getSize());

        const auto tree = pluginTreeOf (*instance);
        const auto enabled = tree.getChildWithProperty ("id", "enabled");
        const auto level = tree.getChildWithProperty ("id", "level");
        ASSERT_TRUE (enabled.isValid() && level.isValid()) << tree.toXmlString();
        ASSERT_TRUE (enabled.hasProperty ("value") && level.hasProperty ("value")) << tree.toXmlString();
        const auto on = (double) enabled["value"], dB = (double) level["value"];
        EXPECT_TRUE (on == 0.0 || on == 1.0) << tree.toXmlString();
        EXPECT_TRUE (dB >= -24.0 && dB <= 24.0) << tree.toXmlString();
    }

    instance->setStateInformation (good.getData(), (int) good.getSize());
    prepare (*instance, 48000.0, 512);
    const auto input = noise (20000, 13);
    EXPECT_EQ (firstDifference (run (*instance, input, { 512 }), inOrdinaryBlocks (Format::vst3, input, 48000.0, 512)), "");
}

TEST (HostileHost, ReleaseAndPrepareCyclesKeepMemoryFlat)
{
    for (const auto format : formats)
    {
        SCOPED_TRACE (name (format));
        auto instance = load (format);
        ASSERT_NE (instance, nullptr);
        const auto block = noise (2048, 17);
        const double rates[] = { 44100.0, 48000.0, 96000.0, 22050.0 };

        const auto cycles = [&] (int count)
        {
            for (int i = 0; i < count; ++i)
            {
                const auto size = 64 << (i % 5);
                prepare (*instance, rates[i % 4], size);
                run (*instance, block, { size });
                instance->releaseResources();
            }
        };

        cycles (300);
        const auto before = residentBytes();
        cycles (1500);
        const auto grown = (double) residentBytes() - (double) before;

        // The sanitizer's quarantine keeps freed memory on purpose.
        if (! underAddressSanitizer)
            EXPECT_LT (grown, 2.0e6) << "bytes gained over 1,500 release and prepare cycles";
    }
}

// The editor comes and goes on the message thread while the audio thread
// renders; the audio is what it would be without it.
TEST (HostileHost, EditorOpenedAndClosedWhileAudioRuns)
{
    // The framework's window embedding, between the host's X connection and
    // the plug-in's, sends a property change the server refuses; Xlib's
    // default handler would end the host for it.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    for (const auto format : formats)
    {
        SCOPED_TRACE (name (format));
        auto instance = load (format);
        ASSERT_NE (instance, nullptr);
        prepare (*instance, 48000.0, 512);

        // The audio thread renders until the editor has come and gone a few
        // times, however long that takes (up to two minutes of audio, the
        // input repeating every ten seconds).
        const auto input = noise (48000 * 10, 19);
        juce::AudioBuffer<float> played (2, 48000 * 120);
        for (int start = 0; start < played.getNumSamples(); start += input.getNumSamples())
            for (int c = 0; c < 2; ++c)
                played.copyFrom (c, start, input, c, 0, input.getNumSamples());
        juce::AudioBuffer<float> output (2, played.getNumSamples());
        std::atomic<int> opened { 0 }, rendered { 0 };
        std::atomic<bool> done { false };

        std::thread audioThread ([&]
        {
            juce::MidiBuffer midi;
            juce::AudioBuffer<float> block (2, 512);

            for (int start = 0; start + 512 <= played.getNumSamples() && opened < 4; start += 512)
            {
                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, played, c, start, 512);
                instance->processBlock (block, midi);
                for (int c = 0; c < 2; ++c)
                    output.copyFrom (c, start, block, c, 0, 512);
                rendered = start + 512;
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }

            done = true;
        });

        while (! done)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
            juce::Component window;
            EXPECT_NE (editor, nullptr);
            if (editor != nullptr)
            {
                window.addAndMakeVisible (*editor);
                window.setSize (editor->getWidth(), editor->getHeight());
                window.addToDesktop (0);
                window.setVisible (true);
            }
            runFor (30.0);
            window.removeChildComponent (editor.get());
            editor.reset();
            runFor (5.0);
            ++opened;
        }

        audioThread.join();
        EXPECT_GE (opened.load(), 4);

        played.setSize (2, rendered, true);
        output.setSize (2, rendered, true);
        const auto expected = inOrdinaryBlocks (format, played, 48000.0, 512);
        EXPECT_EQ (firstDifference (output, expected), "");
    }
}

namespace
{
// Runs what may hang. A thread that never returns cannot be stopped, so if
// it has not returned in time the program says what hung, and ends.
template <typename Call>
void mustReturnWithin (double seconds, const std::string& what, Call&& call)
{
    std::mutex mutex;
    std::condition_variable returned;
    auto done = false;

    std::thread watchdog ([&]
    {
        std::unique_lock<std::mutex> lock (mutex);
        if (! returned.wait_for (lock, std::chrono::duration<double> (seconds), [&] { return done; }))
        {
            std::cerr << "HANG: " << what << " did not return within " << seconds << " s" << std::endl;
            std::_Exit (1);
        }
    });

    call();
    {
        const std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }
    returned.notify_one();
    watchdog.join();
}

// The hosted VST3's audio processor interface, for the calls the framework's
// host would never make out of order.
struct RawVst3
{
    explicit RawVst3 (juce::AudioPluginInstance& instance)
    {
        struct : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } visitor;
        instance.getExtensions (visitor);

        component = visitor.component;
        if (component != nullptr)
            component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
    }

    ~RawVst3()
    {
        if (processor != nullptr)
            processor->release();
    }

    // The setup and the buses' activation, as a host makes them before it activates.
    Steinberg::tresult setup (double rate, int maximumBlockSize)
    {
        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, maximumBlockSize, rate };
        for (const auto direction : { Steinberg::Vst::kInput, Steinberg::Vst::kOutput })
            component->activateBus (Steinberg::Vst::kAudio, direction, 0, true);
        return processor->setupProcessing (setup);
    }

    // One block in place, as many channels as the buffer has on each bus.
    void process (juce::AudioBuffer<float>& block)
    {
        Steinberg::Vst::AudioBusBuffers in, out;
        in.numChannels = out.numChannels = block.getNumChannels();
        in.channelBuffers32 = out.channelBuffers32 = const_cast<float**> (block.getArrayOfWritePointers());

        Steinberg::Vst::ProcessData data;
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = block.getNumSamples();
        data.numInputs = data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        processor->process (data);
    }

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
};

bool isSilent (const juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (audio.getSample (c, i) != 0.0f)
                return false;
    return true;
}
} // namespace

// The VST3 contract has a host activate the plug-in before it processes; a
// host that does not must get silence or the right audio (the framework's
// host has activated it once while loading it), not an audio thread that
// never returns, and once it does activate, the plug-in sounds as it should.
TEST (HostileHost, ProcessBeforeActivationReturnsSilenceOrTheRightAudio)
{
    auto instance = load (Format::vst3);
    ASSERT_NE (instance, nullptr);
    RawVst3 raw (*instance);
    ASSERT_NE (raw.processor, nullptr);
    ASSERT_EQ (raw.setup (48000.0, 512), Steinberg::kResultTrue);

    const auto input = noise (2048, 23);
    auto output = input;
    mustReturnWithin (30.0, "process() before setActive(true)", [&]
    {
        for (int start = 0; start < output.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, 512);
            raw.process (block);
        }
    });
    EXPECT_TRUE (isSilent (output) || firstDifference (output, inOrdinaryBlocks (Format::vst3, input, 48000.0, 512)).empty())
        << "the output before activation is neither silence nor the right audio: " << firstDifference (output, inOrdinaryBlocks (Format::vst3, input, 48000.0, 512));

    prepare (*instance, 48000.0, 512);
    const auto later = noise (8000, 29);
    EXPECT_EQ (firstDifference (run (*instance, later, { 512 }), inOrdinaryBlocks (Format::vst3, later, 48000.0, 512)), "");
}

// A prepare for 0 or 1 samples says nothing useful about the blocks to come;
// ordinary blocks after it sound as after an ordinary prepare.
TEST (HostileHost, PreparedForZeroOrOneSampleSoundsAsInOrdinaryBlocks)
{
    for (const auto format : formats)
        for (const auto prepared : { 0, 1 })
        {
            SCOPED_TRACE (std::string (name (format)) + ", prepared for " + std::to_string (prepared));
            const auto input = noise (6000, 31);
            auto instance = load (format, 48000.0, prepared);
            ASSERT_NE (instance, nullptr);
            prepare (*instance, 48000.0, prepared);
            auto allocations = 0;
            auto output = juce::AudioBuffer<float>();
            mustReturnWithin (60.0, "blocks after a prepare for " + std::to_string (prepared) + " samples",
                              [&] { output = run (*instance, input, { 512, 64, 1000 }, &allocations); });
            EXPECT_EQ (firstDifference (output, inOrdinaryBlocks (format, input, 48000.0, 512)), "");
            EXPECT_EQ (allocations, 0) << "allocations on the audio thread";
        }
}

// A host that changes the rate without deactivating first (the VST3
// contract forbids it) gets the response designed for the new rate.
TEST (HostileHost, ARateChangeWhileActiveSoundsAsAFreshInstanceAtThatRate)
{
    auto instance = load (Format::vst3);
    ASSERT_NE (instance, nullptr);
    prepare (*instance, 48000.0, 512);
    run (*instance, noise (4096, 37), { 512 });

    RawVst3 raw (*instance);
    ASSERT_NE (raw.processor, nullptr);
    ASSERT_EQ (raw.setup (96000.0, 512), Steinberg::kResultTrue);

    const auto input = noise (8192, 41);
    auto output = input;
    for (int start = 0; start < output.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, 512);
        raw.process (block);
    }

    EXPECT_EQ (firstDifference (output, inOrdinaryBlocks (Format::vst3, input, 96000.0, 512)), "");
}

// A host's buffer with fewer channels than the stereo layout (LV2 ports left
// unconnected) or more: the channels it has get what the stereo plug-in gives
// for them with the missing ones silent, or silence; nothing else is touched.
// The VST3 gets such a bus straight through its interface: the framework's
// host would hand it pointers past the end of the buffer's channels.
TEST (HostileHost, BuffersWithOtherChannelCountsThanTheLayoutGiveTheRightAudioOrSilence)
{
    for (const auto format : formats)
        for (const auto channels : { 0, 1, 3, 4 })
        {
            SCOPED_TRACE (std::string (name (format)) + ", a buffer of " + std::to_string (channels) + " channels");
            auto instance = load (format);
            ASSERT_NE (instance, nullptr);
            prepare (*instance, 48000.0, 512);

            const auto stereo = noise (4096, 43);
            auto expectedInput = stereo;
            if (channels < 2)
                expectedInput.clear (1, 0, stereo.getNumSamples());
            if (channels < 1)
                expectedInput.clear (0, 0, stereo.getNumSamples());
            const auto expected = inOrdinaryBlocks (format, expectedInput, 48000.0, 512);

            juce::AudioBuffer<float> audio (channels, stereo.getNumSamples());
            for (int c = 0; c < channels; ++c)
                audio.copyFrom (c, 0, stereo, c % 2, 0, stereo.getNumSamples());

            juce::MidiBuffer midi;
            RawVst3 raw (*instance);
            auto allocations = 0;
            for (int start = 0; start < audio.getNumSamples(); start += 512)
            {
                juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), channels, start, 512);
                audiothread::Watch watch;
                if (format == Format::vst3)
                    raw.process (block);
                else
                    instance->processBlock (block, midi);
                if (start > 0)
                    allocations += watch.allocations();
            }

            EXPECT_EQ (allocations, 0) << "allocations on the audio thread";
            for (int c = 0; c < juce::jmin (2, channels); ++c)
            {
                juce::AudioBuffer<float> got (audio.getArrayOfWritePointers() + c, 1, audio.getNumSamples());
                juce::AudioBuffer<float> want (const_cast<float**> (expected.getArrayOfReadPointers()) + c, 1, audio.getNumSamples());
                auto same = true;
                for (int i = 0; i < audio.getNumSamples() && same; ++i)
                    same = got.getSample (0, i) == want.getSample (0, i);
                EXPECT_TRUE (same || isSilent (got)) << "channel " << c << " is neither the stereo plug-in's output nor silence";
            }
        }
}

namespace
{
// The message thread's processor time over a while of the host's loop.
double messageThreadSecondsOver (double milliseconds)
{
    timespec before {}, after {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &before);
    runFor (milliseconds);
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &after);
    return (double) (after.tv_sec - before.tv_sec) + 1.0e-9 * (double) (after.tv_nsec - before.tv_nsec);
}
} // namespace

// A NaN or an infinity from the host (an automation lane, a broken
// controller) is taken as the parameter's default: the editor's controls
// never see it, the message thread comes back at once, and no state holds it.
TEST (HostileHost, NonFiniteParameterValuesAreTakenAsTheDefault)
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() };

    for (const auto format : formats)
        for (const auto* parameterName : { "Level", "Enabled" })
            for (const auto value : values)
            {
                // The framework's LV2 host brings an infinity into the range
                // before it sends it; the LV2 test sends them to the plug-in.
                if (format == Format::lv2 && std::isinf (value))
                    continue;

                SCOPED_TRACE (std::string (name (format)) + ", " + parameterName + " set to " + std::to_string (value));
                auto instance = load (format);
                ASSERT_NE (instance, nullptr);
                prepare (*instance, 48000.0, 512);
                auto* hosted = parameter (*instance, parameterName);
                ASSERT_NE (hosted, nullptr);
                hosted->setValueNotifyingHost (0.25f); // -12 dB, or off
                run (*instance, noise (1024), { 512 });

                // Away from where the tests beside it click on the same display.
                std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
                ASSERT_NE (editor, nullptr);
                juce::Component window;
                window.addAndMakeVisible (*editor);
                window.setBounds (1300, 1000, editor->getWidth(), editor->getHeight());
                window.addToDesktop (0);
                window.setVisible (true);
                runFor (100.0);

                mustReturnWithin (30.0, "the message thread with the editor open, after a non-finite value", [&]
                {
                    hosted->setValue (value);
                    runFor (100.0);
                    run (*instance, noise (1024), { 512 });
                    runFor (200.0);
                });

                // A value bounced between the knob and its parameter keeps the
                // message thread busy all the time, seen or not. Hidden, the
                // editor itself asks for next to nothing once it has noticed,
                // within twenty of its ticks (slower ones, instrumented).
                window.setVisible (false);
                runFor (2500.0);
                EXPECT_LT (messageThreadSecondsOver (1000.0), 0.5) << "the message thread is busy with the editor open";

                // What the plug-in holds: its saved values, and its sound
                // once both it and a fresh instance at the default start afresh.
                juce::MemoryBlock state;
                instance->getStateInformation (state);
                const auto saved = state.toString();
                EXPECT_FALSE (saved.containsIgnoreCase ("nan") || saved.containsIgnoreCase ("inf")) << saved;

                if (format == Format::vst3)
                {
                    const auto tree = pluginTreeOf (*instance);
                    EXPECT_EQ ((double) tree.getChildWithProperty ("id", "level")["value"], 0.0) << tree.toXmlString();
                    EXPECT_EQ ((double) tree.getChildWithProperty ("id", "enabled")["value"], 1.0) << tree.toXmlString();
                }

                auto fresh = load (format);
                ASSERT_NE (fresh, nullptr);
                instance->releaseResources();
                prepare (*instance, 48000.0, 512);
                prepare (*fresh, 48000.0, 512);
                const auto input = noise (8000, 47);
                EXPECT_EQ (firstDifference (run (*instance, input, { 512 }), run (*fresh, input, { 512 })), "")
                    << "after the value, the plug-in sounds as a fresh one, at the default";

                window.removeChildComponent (editor.get());
                editor.reset();
                runFor (20.0);
            }
}
