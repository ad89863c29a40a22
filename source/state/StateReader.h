// Reading a saved state safely, whatever bytes a host or a file hands over.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Reads one tree in the framework's binary ValueTree format, like
// juce::ValueTree::readFromStream, but with every count and the nesting depth
// bounded by the bytes actually present, so hostile blobs cannot make it
// allocate gigabytes, spin for billions of iterations or overflow the stack.
// Bytes after the tree are ignored; truncated input yields what was read.
juce::ValueTree readStateTree (const void* data, size_t numBytes);
