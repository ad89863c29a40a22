// The bounded reader for saved states: the framework's tree format, read
// with every count checked against the bytes that are there.
#include "state/StateReader.h"

#include <algorithm>
#include <limits>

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

constexpr int maximumDepth = 64;

// The framework's compressed integer, read the same way but without its
// overflow: it negates the smallest int, which is undefined; that one stays
// the smallest int here.
int readCompressedInt (juce::InputStream& stream)
{
    const auto sizeByte = (juce::uint8) stream.readByte();

    if (sizeByte == 0)
        return 0;

    const auto numBytes = sizeByte & 0x7f;
    char bytes[4] = {};

    if (numBytes > 4 || stream.read (bytes, numBytes) != numBytes)
        return 0;

    const auto number = (int) juce::ByteOrder::littleEndianInt (bytes);
    return (sizeByte >> 7) == 0 || number == std::numeric_limits<int>::min() ? number : -number;
}

class Reader
{
public:
    Reader (const void* data, size_t numBytes) : in (data, numBytes, false) {}

    juce::ValueTree readNode (int depth)
    {
        const auto type = readText (in);

        if (type.isEmpty())
            return {};

        juce::ValueTree node (type);
        const auto numProperties = readCompressedInt (in);

        for (auto n = numProperties; n > 0 && canRead (in); --n)
        {
            const auto name = readText (in);
            auto value = readValue (in, depth);

            // A property set twice replaces the first without the framework
            // comparing the two, which turns a double into text through a
            // cast to int that a NaN or an infinity cannot take.
            if (name.isNotEmpty() && ! damaged)
            {
                node.removeProperty (name, nullptr);
                node.setProperty (name, std::move (value), nullptr);
            }
        }

        if (numProperties < 0)
            return node;

        for (auto n = readCompressedInt (in); n > 0 && canRead (in) && depth < maximumDepth; --n)
        {
            auto child = readNode (depth + 1);

            if (! child.isValid())
                break;

            node.appendChild (child, nullptr);
        }

        return node;
    }

private:
    bool canRead (juce::MemoryInputStream& stream) const { return ! damaged && ! stream.isExhausted(); }

    // Text up to its terminating zero or the end of the data. Text that is not
    // valid UTF-8, or would not be written back as the same bytes, ends the read:
    // saving it again would produce a stream that no longer parses.
    juce::String readText (juce::MemoryInputStream& stream)
    {
        const auto* start = static_cast<const char*> (stream.getData()) + stream.getPosition();
        const auto* end = start + stream.getNumBytesRemaining();
        const auto* terminator = std::find (start, end, '\0');
        const auto length = (int) (terminator - start);
        stream.skipNextBytes (length + (terminator != end ? 1 : 0));

        auto text = juce::String::fromUTF8 (start, length);

        if (! juce::CharPointer_UTF8::isValidString (start, length) || (int) text.getNumBytesAsUTF8() != length)
        {
            damaged = true;
            return {};
        }

        return text;
    }

    juce::var readValue (juce::MemoryInputStream& stream, int depth)
    {
        const auto length = readCompressedInt (stream);

        if (length <= 0 || damaged)
            return {};

        const auto available = (int) stream.getNumBytesRemaining();
        const auto* start = static_cast<const char*> (stream.getData()) + stream.getPosition();
        const auto recordLength = juce::jmin (length, available);

        if (recordLength <= 0)
            return {};

        stream.skipNextBytes (recordLength);

        // The payload is read from a view limited to the record's own length.
        juce::MemoryInputStream record (start, (size_t) recordLength, false);
        const auto payloadBytes = (size_t) recordLength - 1;

        switch (record.readByte())
        {
            case intMarker:       return record.readInt();
            case int64Marker:     return record.readInt64();
            case boolTrueMarker:  return true;
            case boolFalseMarker: return false;
            case doubleMarker:    return record.readDouble();
            case stringMarker:    return readText (record);
            // An empty block has no data at all, and the framework compares two
            // such blocks through memcmp on null pointers when a property is set
            // twice; it is read as no value instead.
            case binaryMarker:    return payloadBytes > 0 ? juce::var (juce::MemoryBlock (start + 1, payloadBytes)) : juce::var();

            case arrayMarker:
            {
                juce::Array<juce::var> elements;

                for (auto n = readCompressedInt (record); n > 0 && canRead (record) && depth < maximumDepth; --n)
                    elements.add (readValue (record, depth + 1));

                return elements;
            }

            default:
                return {};
        }
    }

    juce::MemoryInputStream in;
    bool damaged = false;
};
} // namespace

juce::ValueTree readStateTree (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    return Reader (data, numBytes).readNode (0);
}
