// The standalone app: the framework's plug-in window, on JACK when a JACK
// server runs, which also keeps its size and says in its notice when there
// is no input to play.
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
// The framework's window, which keeps its place, also keeping its size.
class MVStandaloneWindow : public juce::StandaloneFilterWindow,
                           private juce::ChangeListener
{
public:
    explicit MVStandaloneWindow (juce::PropertySet* settings)
        : StandaloneFilterWindow (JucePlugin_Name, juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                  settings, false),
          properties (*settings)
    {
        // A JACK server that runs is what a Linux user means the app to play
        // through, until the user chooses otherwise.
        auto& devices = getDeviceManager();

        if (! properties.containsKey ("audioSetup"))
            for (auto* type : devices.getAvailableDeviceTypes())
                if (type->getTypeName() == "JACK" && (type->scanForDevices(), ! type->getDeviceNames (true).isEmpty()))
                    devices.setCurrentAudioDeviceType ("JACK", true);

        if (auto* editor = editorOf (*this); editor != nullptr && properties.containsKey (widthKey))
        {
            const auto width = juce::jlimit (666, 960, properties.getIntValue (widthKey));
            editor->setSize (width, juce::roundToInt (width * 510.0 / 960.0));
        }

        devices.addChangeListener (this);
        noticeWhatPlays();
    }

    ~MVStandaloneWindow() override
    {
        getDeviceManager().removeChangeListener (this);

        // What is saved is the user's choice, not the mute for want of input.
        if (mutedForNoInput)
        {
            pluginHolder->getMuteInputValue().setValue (false);
            pluginHolder->saveAudioDeviceState();
        }

        if (auto* editor = editorOf (*this))
            properties.setValue (widthKey, editor->getWidth());
    }

private:
    static constexpr const char* widthKey = "editorWidth";

    static juce::AudioProcessorEditor* editorOf (StandaloneFilterWindow& window)
    {
        auto* processor = window.getAudioProcessor();
        return processor != nullptr ? processor->getActiveEditor() : nullptr;
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { noticeWhatPlays(); }

    // Without any input the app would be silent without a word: the notice,
    // which shows while the input is muted, says why. The input is muted for
    // that only while there is none; the user's own choice comes back with it.
    void noticeWhatPlays()
    {
        auto* device = getDeviceManager().getCurrentAudioDevice();
        const auto hasInput = device != nullptr && device->getActiveInputChannels().countNumberOfSetBits() > 0;
        auto muted = pluginHolder->getMuteInputValue();

        if (! hasInput && ! (bool) muted.getValue())
        {
            mutedForNoInput = true;
            muted.setValue (true);
        }
        else if (hasInput && mutedForNoInput)
        {
            mutedForNoInput = false;
            muted.setValue (false);
        }

        if (auto* notice = labelNamed (*this, "notification"))
            notice->setText (hasInput ? "Audio input is muted to avoid feedback loop"
                                      : "No audio input: start a JACK server, or choose an input device in Settings...",
                             juce::dontSendNotification);
    }

    static juce::Label* labelNamed (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getName() == name)
                return label;

            if (auto* found = labelNamed (*child, name))
                return found;
        }

        return nullptr;
    }

    juce::PropertySet& properties;
    bool mutedForNoInput = false;
};

class MVStandaloneApp : public juce::JUCEApplication
{
public:
    MVStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        window = std::make_unique<MVStandaloneWindow> (appProperties.getUserSettings());
        window->setVisible (true);
    }

    void shutdown() override
    {
        window = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] { if (auto* app = JUCEApplicationBase::getInstance()) app->systemRequestedQuit(); });
        else
            quit();
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<MVStandaloneWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new MVStandaloneApp(); }
