/*
 * Rebuilds a ValueTree from a block of bytes, walking it once from front to back. A node is read
 * as a type name, counted properties and then counted child nodes, recursively. Each property
 * value is cut out as a record of its own, so a malformed value cannot shift what follows.
 * Truncated input yields whatever was read up to that point.
 */
#include "MVStateReader.h"

#include <algorithm>

namespace
{
enum Marker
{
    intMarker = 1,
    boolTrueMarker = 2,
    boolFalseMarker = 3,
    doubleMarker = 4,
    stringMarker = 5,
    int64Marker = 6,
    arrayMarker = 7,
    binaryMarker = 8,
};

// Bounds recursion for nested nodes and arrays, which share one depth count.
constexpr int maximumDepth = 64;

juce::var readValue (juce::MemoryInputStream& in, int depth);

// The payload of a value record, limited to the record's own length.
juce::var readPayload (juce::MemoryInputStream& record, int depth)
{
    // Cannot wrap below zero, because readValue passes on only records of at least one byte; a
    // lone marker gives 0.
    const auto payloadBytes = (size_t) record.getNumBytesRemaining() - 1;

    switch (record.readByte())
    {
        case intMarker:       return record.readInt();
        case int64Marker:     return record.readInt64();
        case boolTrueMarker:  return true;
        case boolFalseMarker: return false;
        case doubleMarker:    return record.readDouble();

        case stringMarker:
        {
            // The text ends at its terminating zero or at the record's end.
            const auto* text = static_cast<const char*> (record.getData()) + 1;
            const auto* end = std::find (text, text + payloadBytes, '\0');
            return juce::String::fromUTF8 (text, (int) (end - text));
        }

        case binaryMarker:
            return juce::MemoryBlock (static_cast<const char*> (record.getData()) + 1, payloadBytes);

        case arrayMarker:
        {
            juce::Array<juce::var> elements;

            for (auto n = record.readCompressedInt(); n > 0 && ! record.isExhausted() && depth < maximumDepth; --n)
                elements.add (readValue (record, depth + 1));

            return elements;
        }

        default:
            return {};
    }
}

juce::var readValue (juce::MemoryInputStream& in, int depth)
{
    const auto length = in.readCompressedInt();

    if (length <= 0)
        return {};

    const auto available = (int) in.getNumBytesRemaining();
    const auto* start = static_cast<const char*> (in.getData()) + in.getPosition();
    // A length of 100 with 10 bytes left becomes a record of 10.
    const auto recordLength = juce::jmin (length, available);

    if (recordLength <= 0)
        return {};

    // Moves past the whole record before decoding, so an unknown marker or unread payload leaves
    // the stream at the next item.
    in.skipNextBytes (recordLength);

    juce::MemoryInputStream record (start, (size_t) recordLength, false);
    return readPayload (record, depth);
}

juce::ValueTree readNode (juce::MemoryInputStream& in, int depth)
{
    const auto type = in.readString();

    if (type.isEmpty())
        return {};

    juce::ValueTree node (type);

    const auto numProperties = in.readCompressedInt();

    for (auto n = numProperties; n > 0 && ! in.isExhausted(); --n)
    {
        const auto name = in.readString();
        auto value = readValue (in, depth);

        // The value of a nameless property has already been consumed, keeping the stream in step;
        // it is just not stored.
        if (name.isNotEmpty())
            node.setProperty (name, std::move (value), nullptr);
    }

    // A negative property count ends the node before its child count is read.
    if (numProperties < 0)
        return node;

    for (auto n = in.readCompressedInt(); n > 0 && ! in.isExhausted() && depth < maximumDepth; --n)
    {
        auto child = readNode (in, depth + 1);

        // An empty type name ends the list; children already added stay.
        if (! child.isValid())
            break;

        node.appendChild (child, nullptr);
    }

    return node;
}
} // namespace

juce::ValueTree readStateTree (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    juce::MemoryInputStream in (data, numBytes, false);
    return readNode (in, 0);
}
