// Where the framework meets the plug-in: the processor each instance gets,
// and the editor its host asks for. The processor's own files know nothing
// of the editor, so the audio thread's code never includes the editor's.
#include "audio/MVProcessor.h"
#include "editor/MVEditor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MVProcessor();
}

juce::AudioProcessorEditor* MVProcessor::createEditor()
{
    return new MVEditor (*this);
}
