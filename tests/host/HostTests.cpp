// The built bundles as hosts see them: loaded through the framework's VST3
// and LV2 hosting, through the VST3 factory itself, and through lilv's lv2info.

#include "AudioThreadWatch.h"
#include "BuiltLv2Only.h"
#include "HostedProcessing.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ipluginbase.h>

// Last: X11's macros clash with the framework's names.
#include "DisplayUser.h"
#undef KeyPress

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
// Morvent.vst3/Contents/<arch>-linux/Morvent.so and Morvent.lv2/libMorvent.so
const juce::File vst3Binary { MORVENT_VST3_BINARY };
// Three steps up from the binary pass <arch>-linux and Contents and end at Morvent.vst3, while the
// LV2 binary lies directly in its bundle. Constants at this level are initialised in the order
// they are written, so vst3Binary has to stay above this line.
const juce::File vst3Bundle = vst3Binary.getParentDirectory().getParentDirectory().getParentDirectory();
const juce::File lv2Bundle = juce::File (MORVENT_LV2_BINARY).getParentDirectory();

// Scans the identifier and creates the plug-in found there, at 48 kHz with blocks of 512. Finding
// none, or more than one, gives a null pointer and leaves the description unwritten, so callers
// assert the result before they use it. A creation error is reported as a test failure here, with
// the framework's own message.
std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& identifier,
                                                 juce::PluginDescription* description = nullptr)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, identifier);

    if (types.size() != 1)
        return {};

    if (description != nullptr)
        *description = *types[0];

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (juce::PluginDescription* description = nullptr)
{
    // The format object lives only for this call, while the instance it made goes on to the
    // caller. The LV2 side differs: lv2Format() hands out a reference to a format kept elsewhere.
    juce::VST3PluginFormat format;
    return load (format, vst3Bundle.getFullPathName(), description);
}

juce::LV2PluginFormat& lv2Format()
{
    // LV2 bundles are looked up through the folders that contain them, so this passes the bundle's
    // parent and not the bundle itself.
    return builtLv2Format (lv2Bundle.getParentDirectory());
}

// Takes the audio by value and returns the processed buffer, so a test can give the same input to
// another instance or to the tool afterwards.
juce::AudioBuffer<float> processInHost (juce::AudioPluginInstance& instance, juce::AudioBuffer<float> audio)
{
    return processInBlocks (instance, std::move (audio), 48000.0);
}

// The same audio rendered by the command-line tool, which hosts the
// processor in-process.
juce::AudioBuffer<float> renderWithTool (const juce::AudioBuffer<float>& audio)
{
    // A name not yet taken keeps the files of an earlier run out of this one; the whole folder is
    // deleted at the end.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("morvent-host", "", false);
    folder.createDirectory();
    const auto in = folder.getChildFile ("in.wav"), out = folder.getChildFile ("out.wav");

    {
        auto stream = std::make_unique<juce::FileOutputStream> (in);
        // The writer owns the stream once it is made, so the unique_ptr lets go of it on the next
        // line; otherwise it would be deleted twice. 32 bits means float samples in this format,
        // so the input reaches the tool without rounding. The enclosing block destroys the writer,
        // which finishes the file before the tool opens it.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), 48000.0, 2, 32, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    juce::ChildProcess tool;
    // The tool is given the block size of 512 that load() creates its instances for.
    EXPECT_TRUE (tool.start (juce::StringArray { MORVENT_RENDER_PATH, "--block", "512", in.getFullPathName(), out.getFullPathName() }));
    EXPECT_TRUE (tool.waitForProcessToFinish (60000));
    EXPECT_EQ (tool.getExitCode(), 0u) << tool.readAllProcessOutput();

    juce::AudioBuffer<float> result (2, audio.getNumSamples());
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (out), true));
    // GoogleTest's ASSERT macros return without a value, so a function that returns a buffer has
    // to use EXPECT and then check the pointer again before reading.
    EXPECT_NE (reader, nullptr);
    if (reader != nullptr)
        reader->read (&result, 0, audio.getNumSamples(), 0, true, true);

    folder.deleteRecursively();
    return result;
}

// Compares the first two channels bit for bit in effect, with no tolerance; a NaN fails even
// against a NaN. It stops at the first difference, which keeps a bad render from printing
// thousands of failures. An ASSERT here leaves only this function, so the calling test carries on
// after it.
void expectIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << ", sample " << i;
}

// Gives the ID the plug-in published, or an empty string for a parameter that carries none, which
// then fails the comparison in the test.
juce::String parameterId (juce::AudioProcessorParameter* parameter)
{
    if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
        return withId->getParameterID();
    return {};
}
} // namespace

TEST (Vst3, DescribesItselfAsMorvent)
{
    juce::PluginDescription description;
    const auto instance = loadVst3 (&description);
    ASSERT_NE (instance, nullptr);

    // The description was filled in by the scan in load(), before the plug-in was created; the
    // checks on the instance further down ask the running plug-in itself.
    EXPECT_EQ (description.name, "Morvent");
    EXPECT_EQ (description.manufacturerName, MORVENT_MAKER_NAME);
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
    EXPECT_EQ (instance->getName(), "Morvent");
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_TRUE (instance->hasEditor());
}

// Plays the host by hand, without the framework's hosting classes: load the library, call
// ModuleEntry, fetch the factory, read what it lists, release it, call ModuleExit and unload. The
// order matters, since the factory's code and data live in the library and must not be touched
// after dlclose.
TEST (Vst3, FactoryListsTheEffectAndItsController)
{
    auto* module = dlopen (vst3Binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();

    using GetFactory = Steinberg::IPluginFactory* (*)();
    using ModuleHook = bool (*) (void*);
    const auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
    const auto moduleEntry = reinterpret_cast<ModuleHook> (dlsym (module, "ModuleEntry"));
    const auto moduleExit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit"));
    ASSERT_NE (getFactory, nullptr);
    ASSERT_NE (moduleEntry, nullptr);
    ASSERT_TRUE (moduleEntry (module));

    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);
    // Asking twice must give the same object. Each call hands out a reference, so the release
    // below returns the second one and the first stays valid until the end of the test.
    EXPECT_EQ (getFactory(), factory);
    factory->release();

    Steinberg::PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, MORVENT_MAKER_NAME);
    EXPECT_STREQ (info.url, MORVENT_MAKER_WEBSITE);
    EXPECT_STREQ (info.email, MORVENT_MAKER_EMAIL);
    EXPECT_EQ (info.flags, Steinberg::PFactoryInfo::kUnicode);

    ASSERT_EQ (factory->countClasses(), 2);

    // The class IDs' four words; this SDK lays each out most significant byte first.
    const auto expectClass = [&] (int index, juce::uint32 word2, const char* category)
    {
        Steinberg::PClassInfo classInfo;
        ASSERT_EQ (factory->getClassInfo (index, &classInfo), Steinberg::kResultOk);
        EXPECT_STREQ (classInfo.category, category);
        EXPECT_STREQ (classInfo.name, "Morvent");
        EXPECT_EQ (classInfo.cardinality, Steinberg::PClassInfo::kManyInstances);

        // The two classes share three of the four words and differ in the second, which is why
        // that word is a parameter. Hosts find a plug-in in saved projects by this ID, so a change
        // here would make them lose it.
        const juce::uint32 words[] = { 0xABCDEF01, word2, 0x51756c6d /* Qulm */, 0x77656e78 /* wenx */ };
        // Word w fills bytes 4w to 4w + 3, highest byte first. For w = 2 and b = 0 the shift is
        // 24, so byte 8 must be 0x51; for b = 3 the shift is 0 and byte 11 must be 0x6d. Both
        // sides are cast to unsigned bytes because the ID is an array of char, which may be
        // signed.
        for (int w = 0; w < 4; ++w)
            for (int b = 0; b < 4; ++b)
                EXPECT_EQ ((juce::uint8) classInfo.cid[w * 4 + b], (juce::uint8) (words[w] >> (24 - 8 * b))) << category << " byte " << w * 4 + b;
    };

    expectClass (0, 0x9182FAEB, "Audio Module Class");
    expectClass (1, 0x1234ABCD, "Component Controller Class");

    Steinberg::IPluginFactory2* factory2 = nullptr;
    const Steinberg::TUID factory2Iid = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
    // A successful query returns a reference of its own, separate from the one held through
    // factory, so factory2 gets its own release below.
    ASSERT_EQ (factory->queryInterface (factory2Iid, reinterpret_cast<void**> (&factory2)), Steinberg::kResultOk);

    Steinberg::PClassInfo2 info2;
    ASSERT_EQ (factory2->getClassInfo2 (0, &info2), Steinberg::kResultOk);
    EXPECT_STREQ (info2.subCategories, "Fx");
    EXPECT_STREQ (info2.vendor, MORVENT_MAKER_NAME);
    EXPECT_STREQ (info2.version, "1.0.0");
    EXPECT_STREQ (info2.sdkVersion, "VST 3.7.2");
    EXPECT_EQ (info2.classFlags, 0u);
    factory2->release();

    // The last reference goes back before ModuleExit, and the library is unloaded after both.
    // ModuleExit is looked up without an assertion, so it is called only if it was found.
    factory->release();
    if (moduleExit != nullptr)
        moduleExit();
    dlclose (module);
}

TEST (Vst3, PublishesTheParametersUnderTheirHashedIds)
{
    const auto instance = loadVst3();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    // Two parameters of the plug-in's own and a bypass after them; the checks below go by
    // position, so the order is tested too.
    ASSERT_EQ (parameters.size(), 3);

    EXPECT_EQ (parameters[0]->getName (100), "Enabled");
    // The number is a hash of the text ID: start at 0, and for each character multiply by 31 and
    // add its code, in 32 bits, then clear the top bit. For "enabled" the sum is 2685373249, and
    // without the top bit 537889601.
    EXPECT_EQ (parameterId (parameters[0]), "537889601");
    EXPECT_EQ (parameters[0]->getValue(), 1.0f);
    EXPECT_EQ (parameters[0]->getCurrentValueAsText(), "On");

    EXPECT_EQ (parameters[1]->getName (100), "Level");
    // The same hash of "level" is 102865796, which has no top bit to clear. Automation in a host's
    // project refers to these numbers, so renaming an ID breaks it.
    EXPECT_EQ (parameterId (parameters[1]), "102865796");
    // Values here are normalised to 0..1 over -24 to +24 dB, so 0.5 is -24 + 0.5 * 48 = 0 dB, as
    // the text on the next line shows.
    EXPECT_EQ (parameters[1]->getValue(), 0.5f);
    EXPECT_EQ (parameters[1]->getCurrentValueAsText(), "0.0000000");

    EXPECT_EQ (parameters[2]->getName (100), "Bypass");
    EXPECT_EQ (parameterId (parameters[2]), juce::String (0x62797073));
}

// The call only asks whether a layout would do and does not switch to it, so one instance serves
// for all the questions. The stereo case has to be accepted, or a plug-in that refused everything
// would pass.
TEST (Vst3, RefusesEveryLayoutButStereo)
{
    const auto instance = loadVst3();
    ASSERT_NE (instance, nullptr);

    const auto layout = [] (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    using Set = juce::AudioChannelSet;
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));
}

TEST (Vst3, StateRoundTripsThroughTheWrapper)
{
    const auto first = loadVst3();
    ASSERT_NE (first, nullptr);
    // Both values are moved off their defaults of 1.0 and 0.5, so a restore that did nothing would
    // be caught in the second instance.
    first->getParameters()[0]->setValueNotifyingHost (0.0f);
    first->getParameters()[1]->setValueNotifyingHost (0.375f); // -6 dB

    juce::MemoryBlock state;
    first->getStateInformation (state);

    // The component state the wrapper gave the host starts with the plug-in's
    // own tree, followed by the framework's trailer.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    juce::MemoryBlock component;
    ASSERT_NE (xml->getChildByName ("IComponent"), nullptr);
    // The wrapper's XML holds the component's bytes as text in the framework's own base64 form, so
    // MemoryBlock has to decode it.
    component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    const auto tree = juce::ValueTree::readFromData (component.getData(), component.getSize());
    EXPECT_TRUE (tree.hasType ("Tavorin"));
    // An exact comparison works because -24 + 0.375 * 48 is -6 without any rounding.
    EXPECT_EQ ((double) tree.getChildWithProperty ("id", "level")["value"], -6.0);

    const auto second = loadVst3();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (second->getParameters()[0]->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (second->getParameters()[1]->getValue(), 0.375f);
    EXPECT_EQ (second->getParameters()[1]->getCurrentValueAsText(), "-6.0000000");
}

TEST (Vst3, RendersExactlyWhatTheToolRenders)
{
    const auto instance = loadVst3();
    ASSERT_NE (instance, nullptr);

    // 48077 samples are 93 blocks of 512 and a last one of 461, so the render also covers a short
    // final block.
    const auto input = noise (48000 + 77);
    expectIdentical (processInHost (*instance, input), renderWithTool (input));
}

// The framework's VST3 wrapper copied a channel map on every block until it
// was mended in the build tree; no format may allocate on the audio thread.
TEST (Hosted, BlocksRunWithoutAllocating)
{
    std::unique_ptr<juce::AudioPluginInstance> instances[] = { loadVst3(), load (lv2Format(), MORVENT_LV2_URI) };

    for (auto& instance : instances)
    {
        ASSERT_NE (instance, nullptr);
        SCOPED_TRACE (instance->getPluginDescription().pluginFormatName);
        // The buses and the play configuration are set before prepareToPlay, which sizes things
        // for them.
        instance->enableAllBuses();
        instance->setPlayConfigDetails (2, 2, 48000.0, 512);
        instance->prepareToPlay (48000.0, 512);

        auto block = noise (512);
        juce::MidiBuffer midi;
        // One block runs unwatched, since the host's side may allocate in its first block after a
        // prepare.
        instance->processBlock (block, midi);

        for (int i = 0; i < 20; ++i)
        {
            // A new watch for each block makes the failure message name the block that allocated.
            // The block is processed in place over and over, which is fine because its sound is
            // not checked here.
            audiothread::Watch watch;
            instance->processBlock (block, midi);
            ASSERT_EQ (watch.allocations(), 0) << "block " << i;
        }

        instance->releaseResources();
    }
}

namespace
{
// An X display that counts who connects to it and answers no one: a client
// that connects is turned away at once. It listens where Xlib looks first on
// Linux, the abstract socket of display :number.
class CountingDisplay
{
public:
    // Binds the socket and starts the thread that accepts clients. A failure, such as a display
    // number already in use, does not throw but leaves listening false, which the test asserts
    // before it goes on.
    explicit CountingDisplay (int numberIn) : number (numberIn)
    {
        listener = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto path = "/tmp/.X11-unix/X" + std::to_string (number);
        std::memcpy (address.sun_path + 1, path.data(), path.size());
        // The zero byte at the start of sun_path marks an abstract name, and the length must count
        // it but not the unused rest of the array. For display 4000 the path has 20 characters, so
        // the length is 2 + 1 + 20 = 23.
        const auto length = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + path.size());
        listening = bind (listener, reinterpret_cast<sockaddr*> (&address), length) == 0 && listen (listener, 8) == 0;
        turnAway = std::thread ([this]
        {
            // The count goes up after the client has been closed, so a client can see its
            // connection fail slightly before the count shows it. The loop ends when accept fails,
            // which is how the destructor stops it.
            for (int client; (client = accept (listener, nullptr, nullptr)) >= 0; ++connections)
                close (client);
        });
    }

    ~CountingDisplay()
    {
        // Shutting the socket down wakes the thread out of accept, so the join can finish. The
        // descriptor is closed last, because the thread still uses it until then.
        shutdown (listener, SHUT_RDWR);
        turnAway.join();
        close (listener);
    }

    std::string name() const { return ":" + std::to_string (number); }

    const int number;
    bool listening = false;
    // Atomic because the accepting thread writes it while the test reads it.
    std::atomic<int> connections { 0 };

private:
    int listener = -1;
    std::thread turnAway;
};
} // namespace

// A host that shows no editor (a render on a server, jalv on a console) may
// have no display at all, or one that goes away under it, which Xlib ends a
// client for: neither format's audio instance connects to one, and both
// sound as they do with a display.
TEST (Hosted, WithoutAnEditorNoInstanceOpensADisplay)
{
    const auto* original = std::getenv ("DISPLAY");
    // Copied at once, since the pointer from getenv may no longer be valid after setenv changes
    // the variable.
    const std::string realDisplay = original != nullptr ? original : "";
    // The process ID spreads test runs over displays 4000 to 4999, for example 4345 for process
    // 12345, so that two at once seldom meet on one number.
    CountingDisplay display (4000 + (int) (getpid() % 1000));
    ASSERT_TRUE (display.listening);
    setenv ("DISPLAY", display.name().c_str(), 1);

    // The counting sees a client that does connect.
    EXPECT_EQ (XOpenDisplay (nullptr), nullptr);
    // Waits up to a second for the accepting thread to count the connection just refused.
    for (int i = 0; i < 100 && display.connections == 0; ++i)
        juce::Thread::sleep (10);
    // This one connection is the test's own and the baseline for the last check; without it, a
    // count that never moved would look like success.
    ASSERT_EQ (display.connections.load(), 1);

    const auto input = noise (8192, 5);
    // The reference is rendered with DISPLAY already naming the counting display, so a connection
    // made here would be counted as well.
    const auto expected = processInHost (*loadVst3(), input);

    for (const auto withDisplay : { true, false })
    {
        // The pass without the variable comes second, because nothing sets it again until the end
        // of the test.
        if (! withDisplay)
            unsetenv ("DISPLAY");

        std::unique_ptr<juce::AudioPluginInstance> instances[] = { loadVst3(), load (lv2Format(), MORVENT_LV2_URI) };

        for (auto& instance : instances)
        {
            ASSERT_NE (instance, nullptr);
            SCOPED_TRACE (instance->getPluginDescription().pluginFormatName + (withDisplay ? ", DISPLAY names a display" : ", no DISPLAY"));
            expectIdentical (processInHost (*instance, input), expected);
            // Saving the state is called for its side effects alone: it too must not open a
            // display.
            juce::MemoryBlock state;
            instance->getStateInformation (state);
        }
    }

    // Leaves time for a late connection to reach the counter before the final check.
    juce::Thread::sleep (100);
    EXPECT_EQ (display.connections.load(), 1) << "connections to the display beyond the test's own";
    // The editor tests that follow open windows on the real display and need the variable back.
    setenv ("DISPLAY", realDisplay.c_str(), 1);
}

// The power light on the picture: green while the power is on.
bool showsPowerOn (juce::Colour c) { return c.getGreen() > 150 && c.getGreen() > c.getRed() + 60; }

TEST (Hosted, EditorShowsAClickWithin100msAfterAnyIdleTime)
{
    // The editor in a host's window; after the window has been left alone for
    // a while, a click on the power button must show within 100 ms.
    std::unique_ptr<juce::AudioPluginInstance> instances[] = { loadVst3(), load (lv2Format(), MORVENT_LV2_URI) };
    const DisplayUser screen;
    ASSERT_NE (screen.display, nullptr);
    // Xlib's default handler ends the process on a protocol error, and embedding the editor's
    // window can cause one; this handler ignores it.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    for (auto& instance : instances)
    {
        ASSERT_NE (instance, nullptr);
        SCOPED_TRACE (instance->getPluginDescription().pluginFormatName);

        juce::Component window;
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        window.addAndMakeVisible (*editor);
        window.setSize (editor->getWidth(), editor->getHeight());
        window.setOpaque (true);
        window.addToDesktop (0);
        window.setVisible (true);
        runFor (1500.0);

        // Turns a point on the 960 by 510 picture into a screen position at the editor's present
        // size. With an editor of 480 by 255, (780, 255) becomes (390, 127) from its top left
        // corner. The position is read on each call, so it follows the window.
        const auto canvas = [&] (int x, int y)
        {
            return editor->getScreenPosition() + juce::Point<int> (x * editor->getWidth() / 960, y * editor->getHeight() / 510);
        };

        ASSERT_TRUE (showsPowerOn (screen.pixel (canvas (780, 367)))) << "the power starts on";
        // Tracks what the light should show. Each click flips it, so the four clicks go off, on,
        // off, on, and a click that is lost or counted twice shows up at once.
        auto on = true;

        for (const auto idle : { 500.0, 2000.0, 3500.0, 10000.0 })
        {
            runFor (idle);
            screen.click (canvas (780, 255));
            on = ! on;
            // This wait is the limit under test, so lengthening it would loosen the requirement.
            runFor (100.0);
            EXPECT_EQ (showsPowerOn (screen.pixel (canvas (780, 367))), on) << "a click after " << idle << " ms alone";
        }

        // The editor leaves its parent and is destroyed while its instance still exists, as an
        // editor must not outlive its processor. The loop then runs a little so that pending
        // window messages are dealt with before the next format.
        window.removeChildComponent (editor.get());
        editor.reset();
        runFor (200.0);
    }
}

// Keys are the host's. The host's window holds the display's keyboard focus,
// as a window manager gives it, and sees Return and Space. A click on the
// plug-in's window moves that focus into it: the framework's X11 windows take
// it on every button press, embedded or not. Morvent lets the keys that then
// reach it fall: after a click on any control, Return and Space change no
// parameter (a control that kept the keyboard would click again).
TEST (Hosted, KeysAfterAClickOnAControlChangeNothing)
{
    std::unique_ptr<juce::AudioPluginInstance> instances[] = { loadVst3(), load (lv2Format(), MORVENT_LV2_URI) };
    const DisplayUser screen;
    ASSERT_NE (screen.display, nullptr);
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    // Stands in for the host: a key that reaches this window is counted and reported as handled,
    // so it goes no further.
    struct HostWindow : juce::Component, juce::KeyListener
    {
        HostWindow() { setWantsKeyboardFocus (true); addKeyListener (this); }
        bool keyPressed (const juce::KeyPress&, juce::Component*) override { ++keys; return true; }
        int keys = 0;
    };

    // xdotool sends the keys through the X server to whichever window holds the focus, as a real
    // keyboard would. Calling the window's key handler directly would skip the focus, which is
    // what the test is about.
    const auto pressReturnAndSpace = []
    {
        juce::ChildProcess xdotool;
        ASSERT_TRUE (xdotool.start (juce::StringArray { "xdotool", "key", "Return", "space" }));
        xdotool.waitForProcessToFinish (10000);
        runFor (400.0);
    };

    for (auto& instance : instances)
    {
        ASSERT_NE (instance, nullptr);
        SCOPED_TRACE (instance->getPluginDescription().pluginFormatName);

        HostWindow window;
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        window.addAndMakeVisible (*editor);
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addToDesktop (0);
        window.setVisible (true);
        runFor (1500.0);
        // First the X server's focus goes to the window, then the framework's own focus to the
        // component in it. The window must already be on screen for the server to accept this,
        // hence the wait before it.
        XSetInputFocus (screen.display.get(), (Window) (juce::pointer_sized_uint) window.getWindowHandle(), RevertToParent, CurrentTime);
        window.grabKeyboardFocus();
        runFor (300.0);

        pressReturnAndSpace();
        // Shows that the keys really arrive. If xdotool sent nothing, the checks after the clicks
        // would pass without testing anything.
        EXPECT_EQ (window.keys, 2) << "the host's window takes keys while it holds the focus";

        const auto canvas = [&] (int x, int y)
        {
            return editor->getScreenPosition() + juce::Point<int> (x * editor->getWidth() / 960, y * editor->getHeight() / 510);
        };
        // Puts the names and values of the parameters into one string, so a single comparison
        // notices a change in any of them and the failure prints them.
        const auto values = [&]
        {
            juce::String text;
            for (auto* p : instance->getParameters())
                text << p->getName (32) << " " << p->getValue() << "; ";
            return text;
        };

        // The power button, the pill twice (the overlay closes again), the knob.
        const std::pair<const char*, juce::Point<int>> clicks[] = {
            { "power", canvas (780, 255) }, { "info", canvas (897, 51) }, { "info", canvas (897, 51) }, { "knob", canvas (891, 452) }
        };

        for (const auto& [what, where] : clicks)
        {
            screen.click (where);
            runFor (300.0);
            // Taken after the click has settled, so what the click itself changed does not count,
            // only what the keys do.
            const auto before = values();
            pressReturnAndSpace();
            EXPECT_EQ (values(), before) << "Return and Space after a click on the " << what;
        }

        window.removeChildComponent (editor.get());
        editor.reset();
        runFor (200.0);
    }
}

TEST (Lv2, StateRoundTripsThroughTheWrapper)
{
    // The host lists its own bypass first, then the plug-in's parameters.
    const auto parameter = [] (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        // Looks the parameter up by name, because positions differ between the formats. If it is
        // missing, the test is marked as failed and the first parameter is returned, so the caller
        // still has a pointer to use.
        for (auto* p : instance.getParameters())
            if (p->getName (64) == name)
                return p;
        ADD_FAILURE() << "no parameter " << name;
        return instance.getParameters()[0];
    };

    const auto first = load (lv2Format(), MORVENT_LV2_URI);
    ASSERT_NE (first, nullptr);
    parameter (*first, "Enabled")->setValueNotifyingHost (0.0f);
    parameter (*first, "Level")->setValueNotifyingHost (0.625f); // +6 dB
    // An LV2 plug-in receives its host's parameter changes while it runs, so without some audio
    // here the saved state could still hold the old values.
    processInHost (*first, noise (1024));
    juce::MemoryBlock state;
    first->getStateInformation (state);

    const auto second = load (lv2Format(), MORVENT_LV2_URI);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    // The other direction needs audio as well: the plug-in reports the restored values to the host
    // as it runs, and the checks below read the host's view of them.
    processInHost (*second, noise (1024));

    EXPECT_EQ (parameter (*second, "Enabled")->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (parameter (*second, "Level")->getValue(), 0.625f);
}

TEST (Lv2, LoadsAndRendersExactlyWhatTheToolRenders)
{
    juce::PluginDescription description;
    const auto instance = load (lv2Format(), MORVENT_LV2_URI, &description);
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (description.name, "Morvent");
    EXPECT_EQ (description.manufacturerName, MORVENT_MAKER_NAME);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    // The names are searched for and not compared by position, since the host's own bypass is in
    // the list too.
    juce::StringArray names;
    for (auto* parameter : instance->getParameters())
        names.add (parameter->getName (100));
    EXPECT_TRUE (names.contains ("Enabled")) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains ("Level")) << names.joinIntoString (", ");

    const auto input = noise (48000 + 77);
    expectIdentical (processInHost (*instance, input), renderWithTool (input));
}

TEST (Lv2, ListedByLv2info)
{
    // The child process inherits this variable, so lv2info searches the folder of the built bundle
    // and not the places where plug-ins are installed.
    setenv ("LV2_PATH", lv2Bundle.getParentDirectory().getFullPathName().toRawUTF8(), 1);

    juce::ChildProcess lv2info;
    ASSERT_TRUE (lv2info.start (juce::StringArray { "lv2info", MORVENT_LV2_URI }));
    // Reading until the output ends comes before the wait, so a long listing cannot fill the pipe
    // and block the tool.
    const auto output = lv2info.readAllProcessOutput();
    lv2info.waitForProcessToFinish (30000);

    EXPECT_EQ (lv2info.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains (MORVENT_LV2_URI)) << output;
    EXPECT_TRUE (output.contains ("Morvent")) << output;
    EXPECT_TRUE (output.contains (MORVENT_MAKER_NAME)) << output;
    EXPECT_TRUE (output.contains ("mailto:" MORVENT_MAKER_EMAIL)) << output;

    // Two audio inputs and two audio outputs.
    const auto count = [&] (const juce::String& text)
    {
        int n = 0;
        // Goes on one character after each match until indexOf returns -1.
        for (auto i = output.indexOf (text); i >= 0; i = output.indexOf (i + 1, text))
            ++n;
        return n;
    };
    // Two inputs and two outputs make four audio ports; the next two checks make sure they are
    // split evenly. The spaces after "Symbol:" follow the layout of lv2info's listing.
    EXPECT_EQ (count ("lv2core#AudioPort"), 4) << output;
    EXPECT_EQ (count ("Symbol:      audio_in_"), 2) << output;
    EXPECT_EQ (count ("Symbol:      audio_out_"), 2) << output;
}
