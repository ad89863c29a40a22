// The shared parts of morvent-render's files: how a file is named in a message.
#include "AudioFiles.h"

juce::String describe (const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

juce::String SampleFormat::text() const
{
    switch (kind)
    {
        case Kind::integer:  return juce::String (bits) + "-bit integer";
        case Kind::floating: return juce::String (bits) + "-bit float";
        case Kind::lossy:    break;
    }

    return "lossy";
}

AudioBlock::AudioBlock (int capacity)
{
    for (int c = 0; c < 2; ++c)
    {
        samples[c].resize ((size_t) capacity);
        read[c].resize ((size_t) capacity);
    }
}
