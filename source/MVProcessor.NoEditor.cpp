// The processor's editor in programs that link the engine alone, such as the
// command-line tool: they open no window, so there is none to create.
#include "audio/MVProcessor.h"

juce::AudioProcessorEditor* MVProcessor::createEditor()
{
    return nullptr;
}
