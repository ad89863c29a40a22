/*
 * Checks how the processor saves its state and restores it, from well-formed trees down to random
 * bytes. Test states are built as trees with param() and stateWith(), turned into bytes by
 * bytesOf() and given to restore(), after which the parameters are read directly and the stored
 * nodes through savedTree(). Where no exact result is expected, expectSound() asks only that the
 * processor is still usable. Every test works on processors of its own, and starting values are
 * set before the restore, since what a restore leaves alone depends on them.
 */
#include "TestSignals.h"

#include <gtest/gtest.h>

using testsignals::parameterValue;
using testsignals::setParameter;

namespace
{
// Saving appends to the block it is given, so an empty one is used here to get the state alone.
juce::MemoryBlock save (MVProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (MVProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// Writes a tree in the framework's plain binary form, the one savedTree() reads back.
juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    return block;
}

// A void value leaves the property out, so param ("level") makes a node that names the parameter
// but holds no value.
juce::ValueTree param (const juce::String& id, const juce::var& value = {})
{
    juce::ValueTree node ("PARAM");
    node.setProperty ("id", id, nullptr);
    if (! value.isVoid())
        node.setProperty ("value", value, nullptr);
    return node;
}

juce::ValueTree stateWith (std::initializer_list<juce::ValueTree> children)
{
    juce::ValueTree root ("Tavorin");
    for (const auto& child : children)
        root.appendChild (child, nullptr);
    return root;
}

// The tree a host would get from a save at this moment. It is decoded from the saved bytes, so the
// tests see what is stored and not the processor's live tree.
juce::ValueTree savedTree (MVProcessor& processor)
{
    const auto block = save (processor);
    return juce::ValueTree::readFromData (block.getData(), block.getSize());
}

// Whatever was restored, the processor must still be whole: both parameters
// finite and in range, and a save that carries a node for each.
void expectSound (MVProcessor& processor)
{
    const auto level = parameterValue (processor, "level");
    const auto enabled = processor.parameters.getParameter ("enabled")->getValue();
    EXPECT_TRUE (std::isfinite (level));
    EXPECT_GE (level, -24.0f);
    EXPECT_LE (level, 24.0f);
    // The switch is read in its normalised form and must be exactly off or on; a stored 0.4 may
    // not show through.
    EXPECT_TRUE (enabled == 0.0f || enabled == 1.0f) << enabled;

    // Saving must work after any restore, with a finite value in the node of each parameter.
    const auto tree = savedTree (processor);
    for (auto id : { "enabled", "level" })
    {
        const auto node = tree.getChildWithProperty ("id", id);
        EXPECT_TRUE (node.isValid()) << id;
        EXPECT_TRUE (std::isfinite ((double) node["value"])) << id;
    }
}
} // namespace

TEST (State, NewInstanceSavesThe89Bytes)
{
    // The whole byte sequence is pinned, so any change to the names, the order of the nodes or the
    // type of the values shows up, even if this code could still read the result.
    const auto expected = juce::String ("54 61 76 6F 72 69 6E 00 00 01 02"
                                        " 50 41 52 41 4D 00 01 02 69 64 00 01 09 05 65 6E 61 62 6C 65 64 00"
                                        " 76 61 6C 75 65 00 01 09 04 00 00 00 00 00 00 F0 3F 00"
                                        " 50 41 52 41 4D 00 01 02 69 64 00 01 07 05 6C 65 76 65 6C 00"
                                        " 76 61 6C 75 65 00 01 09 04 00 00 00 00 00 00 00 00 00")
                              .removeCharacters (" ");
    MVProcessor processor;
    const auto block = save (processor);
    EXPECT_EQ (block.getSize(), 89u);
    // Group size 0 gives hex digits without spaces, to match the expected text with its spaces
    // removed.
    EXPECT_EQ (juce::String::toHexString (block.getData(), (int) block.getSize(), 0).toUpperCase(), expected);
}

TEST (State, RoundTripsIntoANewInstance)
{
    MVProcessor first;
    // Neither value is what a new instance starts with, so the second processor can only have them
    // from the saved bytes.
    setParameter (first, "enabled", 0.0f);
    setParameter (first, "level", -6.0f);
    const auto saved = save (first);

    MVProcessor second;
    restore (second, saved);
    EXPECT_EQ (second.parameters.getParameter ("enabled")->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (parameterValue (second, "level"), -6.0f);
    // Saving again must give the same bytes, so repeated saving and loading does not alter the
    // state.
    EXPECT_EQ (save (second), saved);
}

TEST (State, RestoresAndClampsStoredValues)
{
    struct Case
    {
        const char* name;
        juce::ValueTree state;
        bool enabled;
        float levelDb;
    };

    // Every row starts from off and 5 dB. A parameter without a node keeps its value, which is why
    // the rows with only an enabled node expect 5; a node without a value sets the default
    // instead, so "level without value" expects 0. Levels are limited to 24 dB either way, and
    // enabled goes to the nearer of 0 and 1.
    const Case cases[] = {
        { "level only", stateWith ({ param ("level", 12.0) }), false, 12.0f },
        { "level too high", stateWith ({ param ("level", 100.0) }), false, 24.0f },
        { "level too low", stateWith ({ param ("level", -1e300) }), false, -24.0f },
        { "enabled 0.4", stateWith ({ param ("enabled", 0.4) }), false, 5.0f },
        { "enabled 0.6", stateWith ({ param ("enabled", 0.6) }), true, 5.0f },
        { "level without value", stateWith ({ param ("level") }), false, 0.0f },
        { "later node wins", stateWith ({ param ("level", 3.0), param ("level", -3.0) }), false, -3.0f },
        { "value as text", stateWith ({ param ("level", "-7.5") }), false, -7.5f },
        { "foreign root type", juce::ValueTree ("Other", {}, { param ("level", -2.0) }), false, -2.0f },
    };

    for (const auto& c : cases)
    {
        MVProcessor processor;
        // These differ from the defaults on purpose, so that a parameter left alone can be told
        // from one that was reset.
        setParameter (processor, "enabled", 0.0f);
        setParameter (processor, "level", 5.0f);
        restore (processor, bytesOf (c.state));

        EXPECT_EQ (processor.parameters.getParameter ("enabled")->getValue(), c.enabled ? 1.0f : 0.0f) << c.name;
        EXPECT_FLOAT_EQ (parameterValue (processor, "level"), c.levelDb) << c.name;
        expectSound (processor);
    }
}

TEST (State, MissingNodesAreAppendedAfterTheRestoredOnes)
{
    MVProcessor processor;
    restore (processor, bytesOf (stateWith ({ param ("level", 12.0) })));

    const auto tree = savedTree (processor);
    // Fatal, since the children are read by index below. The restored level node stays first, and
    // the enabled node that the state lacked follows with the parameter's current value, 1.
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0)["id"].toString(), "level");
    EXPECT_EQ ((double) tree.getChild (0)["value"], 12.0);
    EXPECT_EQ (tree.getChild (1)["id"].toString(), "enabled");
    EXPECT_EQ ((double) tree.getChild (1)["value"], 1.0);
}

TEST (State, ForeignNodesAreKeptAndSavedAgain)
{
    // Both parameters have nodes here, so nothing needs to be appended and the saved tree can be
    // compared with the original as a whole.
    auto state = stateWith ({ param ("enabled", 0.0), param ("level", 2.0), param ("unknown", 9.0) });
    juce::ValueTree extra ("EditorState");
    extra.setProperty ("zoom", 2, nullptr);
    state.appendChild (extra, nullptr);

    MVProcessor processor;
    restore (processor, bytesOf (state));
    EXPECT_FLOAT_EQ (parameterValue (processor, "level"), 2.0f);
    // The comparison covers types, properties and the order of children, so an unknown node that
    // was dropped or moved would fail it.
    EXPECT_TRUE (savedTree (processor).isEquivalentTo (state));
}

TEST (State, SaveAppendsToWhatTheBlockHolds)
{
    MVProcessor processor;
    // The block already holds four bytes of the host's own, which must still stand in front of the
    // state.
    juce::MemoryBlock block ("host", 4);
    processor.getStateInformation (block);

    ASSERT_EQ (block.getSize(), 4u + 89u);
    EXPECT_EQ (std::memcmp (block.getData(), "host", 4), 0);
    // What follows the host's bytes must equal a save into an empty block.
    EXPECT_EQ (juce::MemoryBlock (block.begin() + 4, 89), save (processor));
}

TEST (State, NonFiniteValuesCountAsMissing)
{
    // The same values come as numbers and as text, since stored text is converted to a number and
    // may give a non-finite one.
    const juce::var values[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), "nan", "inf",
                                 // An exponent too long for any number (the fuzzer's find).
                                 "-1e000999999999999999999999999999999999999999" };

    for (const auto& value : values)
    {
        MVProcessor processor;
        // Off and 5 dB are not the defaults. The expected result, on and 0 dB, therefore shows
        // that an unusable value resets its parameter and does not leave it as it was.
        setParameter (processor, "enabled", 0.0f);
        setParameter (processor, "level", 5.0f);
        restore (processor, bytesOf (stateWith ({ param ("level", value), param ("enabled", value) })));

        EXPECT_FLOAT_EQ (parameterValue (processor, "level"), 0.0f) << value.toString();
        EXPECT_EQ (processor.parameters.getParameter ("enabled")->getValue(), 1.0f) << value.toString();
        expectSound (processor);
    }
}

TEST (State, TruncatedBytesKeepWhatCouldBeRead)
{
    MVProcessor source;
    setParameter (source, "enabled", 0.0f);
    setParameter (source, "level", -9.0f);
    const auto full = save (source);

    // Tries every length from 0 to one byte short of the full state. What each cut restores is
    // left open; the processor only has to stay sound.
    for (size_t length = 0; length < full.getSize(); ++length)
    {
        MVProcessor processor;
        setParameter (processor, "level", 3.0f);
        processor.setStateInformation (full.getData(), (int) length);
        expectSound (processor);
    }

    // Cut inside the second node: the first node's value is restored.
    MVProcessor processor;
    processor.setStateInformation (full.getData(), 60);
    // A new instance starts switched on, so the 0 can only come from the first node of the cut
    // state.
    EXPECT_EQ (processor.parameters.getParameter ("enabled")->getValue(), 0.0f);
}

TEST (State, GarbageAndHostileBlobsAreAbsorbed)
{
    // Spaces are skipped when the text is loaded, so the bytes can be written in groups.
    const auto hex = [] (const char* text)
    {
        juce::MemoryBlock block;
        block.loadFromHexString (text);
        return block;
    };

    // None of these has an expected value, only the demand that the processor is sound afterwards.
    // Counts and lengths in the data may promise far more than the bytes that follow.
    const juce::MemoryBlock blobs[] = {
        hex ("00"),
        hex ("000000"),
        hex ("ff ff ff ff ff ff ff ff"),
        // Root with a property count of 2^31 - 1 and nothing after it.
        hex ("54 61 76 00 04 ff ff ff 7f"),
        // Root with 2^31 - 1 children announced.
        hex ("54 61 76 00 00 04 ff ff ff 7f 50 00 00 00"),
        // Negative counts.
        hex ("54 61 76 00 84 01 00 00 00 00"),
        // A value record claiming 2 GB, and an array claiming 2^31 - 1 elements.
        hex ("54 00 01 76 00 04 ff ff ff 7f 08"),
        hex ("54 00 01 76 00 01 07 07 04 ff ff ff 7f 00 00"),
        // A string record without its terminating zero.
        hex ("54 00 01 76 00 01 05 05 61 62 63 64 00"),
        // Root with one child whose id names a parameter, cut off mid-record.
        hex ("54 00 00 01 01 50 00 01 02 69 64 00 01 07 05 6c 65 76"),
        // The level node holding a binary value, a nested array and an int64.
        bytesOf (stateWith ({ param ("level", juce::MemoryBlock ("abc", 3)), param ("enabled", juce::Array<juce::var> { 1, 2 }) })),
        bytesOf (stateWith ({ param ("level", (juce::int64) 1 << 40) })),
        // Properties set twice to an empty binary value (the fuzzer's find: the
        // framework compared the two empty blocks through null pointers).
        [] { juce::MemoryOutputStream b; EXPECT_TRUE (juce::Base64::convertFromBase64 (b, "VGF2bnJpYXZucmluAAABAlAtUkFNAAECaWAAAQEIAAACUFsALVJBTQABMGlkAAEBCAAAMGlkAAEBCAAAAQJpYAABAQgAAAJQcmk7AAABAlAtUkFNAAECaWABAmlgAAEBCAAAAlByaTsAAAECUC1SQU0AAQJpYAABAQgAAAJQWwAtAAD/AAAAAlAA")); EXPECT_EQ (b.getDataSize(), 138u); return b.getMemoryBlock(); }(),
        // Ids that are not text, one of them not even a number.
        bytesOf (stateWith ({ juce::ValueTree ("PARAM", { { "id", std::numeric_limits<double>::quiet_NaN() }, { "value", 3.0 } }),
                              juce::ValueTree ("PARAM", { { "id", 7 }, { "value", 3.0 } }) })),
    };

    for (const auto& blob : blobs)
    {
        // A failure prints the blob as text, from which the input can be made again.
        SCOPED_TRACE (blob.toBase64Encoding());
        MVProcessor processor;
        restore (processor, blob);
        expectSound (processor);
    }

    // Deep nesting must not exhaust the stack.
    // Each level: type "N", no properties, one child.
    juce::MemoryOutputStream deep;
    // At 5 bytes a level this makes a chain 200000 deep in a million bytes. A reader that called
    // itself for each level would need as many nested calls.
    for (int i = 0; i < 200000; ++i)
        for (auto byte : { 0x4e, 0x00, 0x00, 0x01, 0x01 })
            deep.writeByte ((char) byte);

    MVProcessor processor;
    processor.setStateInformation (deep.getData(), (int) deep.getDataSize());
    expectSound (processor);

    // Random bytes, a few thousand times.
    juce::Random random (1234);
    for (int i = 0; i < 3000; ++i)
    {
        // Lengths run from 0 to 199, so empty blobs are tried as well. The generator has a fixed
        // seed, which makes the sequence the same on each run.
        juce::MemoryBlock blob ((size_t) random.nextInt (200));
        random.fillBitsRandomly (blob.getData(), blob.getSize());
        SCOPED_TRACE (blob.toBase64Encoding());
        MVProcessor p;
        restore (p, blob);
        expectSound (p);
    }
}

TEST (State, BytesThatHoldNoTreeLeaveTheStateAlone)
{
    MVProcessor processor;
    // A level other than the default, so that a reset to the defaults would show in the
    // comparison.
    setParameter (processor, "level", -4.0f);
    const auto before = save (processor);

    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation ("\0\0\0", 3);
    // A negative length must not reach code that takes it for an unsigned size, where -5 would
    // become enormous.
    processor.setStateInformation ("x", -5);

    EXPECT_EQ (save (processor), before);
}

namespace
{
// The node a parameter follows: the last one that names it.
juce::ValueTree nodeOf (const juce::ValueTree& tree, const juce::String& id)
{
    // Searches from the end, in line with the rule that a later node wins: with two level nodes
    // the second is returned. A tree without a match gives an invalid node.
    for (auto i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i)["id"].toString() == id)
            return tree.getChild (i);
    return {};
}

// After a restore each parameter's node holds exactly the parameter's value.
std::string nodesDisagreeWithParameters (MVProcessor& processor)
{
    // Returns an empty text when all agrees and otherwise a description of the first mismatch, so
    // the test can compare with "" and print the reason.
    const auto tree = savedTree (processor);

    for (auto id : { "enabled", "level" })
    {
        auto* parameter = processor.parameters.getParameter (id);
        // The parameter's normalised value is turned back into its own units, dB for the level,
        // because that is what the node stores.
        const auto value = (double) parameter->convertFrom0to1 (parameter->getValue());
        const auto node = nodeOf (tree, id);

        // The match must be exact and the value a real double. A node still holding
        // 3.000000000007276 for a level of 3 fails, and so does the text "-7.5", although it would
        // convert to the right number.
        if (! node.hasProperty ("value") || ! node["value"].isDouble() || (double) node["value"] != value)
            return std::string (id) + " is " + std::to_string (value) + ", its node " + tree.toXmlString().toStdString();
    }

    return {};
}
} // namespace

TEST (State, EveryRestoreWritesTheParametersValuesIntoTheirNodes)
{
    // The values before the restore are part of each case, as the result may depend on whether the
    // parameter has to move.
    struct Case
    {
        std::string name; // empty: named by its bytes
        bool enabledBefore;
        float levelBefore;
        juce::MemoryBlock bytes;
    };

    // Several rows start where the stored value will end up: 0.15625 comes to off while already
    // off, and 100 is limited to 24 while already at 24. The parameter does not change then, but
    // its node must still be rewritten from 0.15625 to 0 or from 100 to 24.
    std::vector<Case> cases {
        { "enabled 0.15625 while off", false, 0.0f, bytesOf (stateWith ({ param ("enabled", 0.15625), param ("level", 0.0) })) },
        { "enabled 1.0000005 while on", true, 0.0f, bytesOf (stateWith ({ param ("enabled", 1.0000005), param ("level", 0.0) })) },
        { "enabled 0.6 while on", true, 0.0f, bytesOf (stateWith ({ param ("enabled", 0.6) })) },
        { "level a trillionth off 3 dB", true, 3.0f, bytesOf (stateWith ({ param ("level", 3.000000000007276) })) },
        { "level 100", true, 24.0f, bytesOf (stateWith ({ param ("level", 100.0) })) },
        { "level without value while at 0 dB", true, 0.0f, bytesOf (stateWith ({ param ("enabled", 1.0), param ("level") })) },
        { "level as text", true, -7.5f, bytesOf (stateWith ({ param ("level", "-7.5") })) },
        { "level as an integer", true, 6.0f, bytesOf (stateWith ({ param ("level", 6) })) },
        { "two level nodes", true, 0.0f, bytesOf (stateWith ({ param ("level", 3.0), param ("level", -3.0000000001) })) },
    };

    // Each file directly in the corpus folder becomes a case, so an input found by the fuzzer is
    // tested from then on once it is put there.
    for (const auto& file : juce::File (MORVENT_FUZZ_CORPUS).findChildFiles (juce::File::findFiles, false))
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        cases.push_back ({ "the fuzzer's " + file.getFileName().toStdString(), true, 0.0f, bytes });
    }

    // The new instance's 89 bytes with a few bytes changed, as a fuzzer would.
    juce::Random random (1729);
    const auto fresh = [] { MVProcessor p; return save (p); }();
    for (int i = 0; i < 2000; ++i)
    {
        auto mutated = fresh;
        // Changes one to three bytes. The same position or the old value may be drawn, so now and
        // then fewer bytes really differ.
        for (int flips = 1 + random.nextInt (3); --flips >= 0;)
            mutated[random.nextInt ((int) mutated.getSize())] = (char) random.nextInt (256);
        // The name is left empty, as the bytes themselves are printed on failure.
        cases.push_back ({ {}, random.nextBool(), 0.0f, mutated });
    }

    for (const auto& c : cases)
    {
        MVProcessor processor;
        setParameter (processor, "enabled", c.enabledBefore ? 1.0f : 0.0f);
        // A save follows before the restore, so the starting values have already been through one
        // save when the new bytes arrive.
        setParameter (processor, "level", c.levelBefore);
        (void) save (processor);
        restore (processor, c.bytes);

        const auto what = ! c.name.empty() ? c.name
                                           : "bytes " + juce::String::toHexString (c.bytes.getData(), (int) c.bytes.getSize()).toStdString();
        // The empty text stands for agreement; on failure it is replaced by the parameter, its
        // value and the saved tree.
        EXPECT_EQ (nodesDisagreeWithParameters (processor), "") << what;
    }
}
