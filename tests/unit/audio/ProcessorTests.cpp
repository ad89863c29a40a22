/*
 * Checks what the processor tells a host about itself: its name and capabilities, its single
 * program, its buses, its two parameters and the channel layouts it takes. Each test builds its
 * own MVProcessor and neither prepares it nor plays audio through it, so the tests share no state
 * and can run in any order.
 */
#include "TestSignals.h"

#include <gtest/gtest.h>

using juce::AudioChannelSet;

TEST (Processor, AnswersTheHost)
{
    MVProcessor processor;

    EXPECT_EQ (processor.getName(), "Morvent");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    // Both calls must have no effect. After selecting program 3 and renaming program 0 there is
    // still one program, at index 0 and named "Default", and an index past it gives an empty name.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (7), "");

    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
}

TEST (Processor, ParametersInLayoutOrderWithTheirDefaults)
{
    MVProcessor processor;
    const auto& params = processor.getParameters();
    // An assertion that stops the test, because the lines below index the list. The order matters
    // too: index 0 is the switch, index 1 the level.
    ASSERT_EQ (params.size(), 2);

    auto* enabled = dynamic_cast<juce::AudioParameterBool*> (params[0]);
    auto* level = dynamic_cast<juce::AudioParameterFloat*> (params[1]);
    // The concrete parameter classes override getValue privately, so it is called through the base
    // class.
    const auto value = [] (juce::AudioProcessorParameter* p) { return p->getValue(); };
    ASSERT_NE (enabled, nullptr);
    ASSERT_NE (level, nullptr);

    EXPECT_EQ (enabled->paramID, "enabled");
    EXPECT_EQ (enabled->getName (100), "Enabled");
    EXPECT_EQ (value (enabled), 1.0f);
    EXPECT_EQ (params[0]->getDefaultValue(), 1.0f);
    EXPECT_EQ (enabled->getLabel(), "");

    EXPECT_EQ (level->paramID, "level");
    EXPECT_EQ (level->getName (100), "Level");
    // Normalised, not decibels: halfway along -24 to 24 is -24 + 0.5 * 48 = 0 dB.
    EXPECT_EQ (value (level), 0.5f);
    EXPECT_EQ (level->getLabel(), "");
    EXPECT_EQ (level->range.start, -24.0f);
    EXPECT_EQ (level->range.end, 24.0f);
    EXPECT_EQ (level->range.interval, 0.0f);
    EXPECT_EQ (level->range.skew, 1.0f);
    EXPECT_EQ (level->convertFrom0to1 (0.0f), -24.0f);
    EXPECT_EQ (level->convertFrom0to1 (1.0f), 24.0f);
    EXPECT_EQ (level->getCategory(), juce::AudioProcessorParameter::genericParameter);
}

TEST (Processor, ParameterTextConversions)
{
    MVProcessor processor;
    auto* enabled = processor.getParameters()[0];
    auto* level = processor.getParameters()[1];

    // getText takes the normalised value, so 0.75 reads as -24 + 0.75 * 48 = 12.
    EXPECT_EQ (level->getText (0.0f, 1024), "-24.0000000");
    EXPECT_EQ (level->getText (0.5f, 1024), "0.0000000");
    EXPECT_EQ (level->getText (0.75f, 1024), "12.0000000");
    // The way back: (-6 + 24) / 48 = 0.375. Text beyond the range is clamped, so "100" becomes 24
    // dB, which is 1.
    EXPECT_FLOAT_EQ (level->getValueForText ("-6"), 0.375f);
    EXPECT_FLOAT_EQ (level->getValueForText ("100"), 1.0f);

    EXPECT_EQ (enabled->getText (1.0f, 100), "On");
    EXPECT_EQ (enabled->getText (0.0f, 100), "Off");

    // Case doesn't matter, a non-zero number counts as on, and an unknown word such as "maybe" as
    // off.
    const std::pair<const char*, float> words[] = { { "YES", 1 }, { "On", 1 }, { "true", 1 }, { "off", 0 }, { "No", 0 },
                                                    { "FALSE", 0 }, { "2", 1 }, { "0", 0 }, { "maybe", 0 } };
    for (auto [text, value] : words)
        EXPECT_EQ (enabled->getValueForText (text), value) << text;
}

TEST (Processor, AcceptsOnlyStereoInAndStereoOut)
{
    MVProcessor processor;
    const auto stereo = AudioChannelSet::stereo(), mono = AudioChannelSet::mono();

    // An empty list gives a layout with no bus at all on that side, which differs from a bus that
    // is there but disabled. Both are refused below.
    const auto layout = [] (std::initializer_list<AudioChannelSet> ins, std::initializer_list<AudioChannelSet> outs)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.addArray (ins);
        l.outputBuses.addArray (outs);
        return l;
    };

    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout ({ stereo }, { stereo })));

    // The last entry has two channels each way but isn't the stereo set, so matching the channel
    // count alone would wrongly accept it.
    const juce::AudioProcessor::BusesLayout refused[] = {
        layout ({ mono }, { mono }),
        layout ({ mono }, { stereo }),
        layout ({ stereo }, { mono }),
        layout ({ AudioChannelSet::disabled() }, { stereo }),
        layout ({}, { stereo }),
        layout ({ stereo }, {}),
        layout ({ AudioChannelSet::create5point1() }, { AudioChannelSet::create5point1() }),
        layout ({ AudioChannelSet::discreteChannels (2) }, { AudioChannelSet::discreteChannels (2) }),
    };

    for (const auto& l : refused)
        EXPECT_FALSE (processor.checkBusesLayoutSupported (l))
            << l.getMainInputChannelSet().getDescription() << " -> " << l.getMainOutputChannelSet().getDescription();
}
