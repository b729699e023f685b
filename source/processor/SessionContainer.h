#pragma once

#include <juce_core/juce_core.h>
#include <memory>

/**
    The framework's binary wrapper for XML plug-in state: the magic "VC2!" (0x21324356,
    little-endian), a 32-bit text length and the UTF-8 text.

    Unwrapping treats the data as hostile: the text is bounded by both the stated length and the
    data's size, must be valid UTF-8, may not declare a document type (entity expansion and
    external references are never wanted in a session) and may not nest deeper than any session
    does; it is parsed from memory, so nothing outside the data is ever read.
*/
struct SessionContainer
{
    static constexpr juce::uint32 magic = 0x21324356;

    /** Deepest element nesting accepted; sessions use three levels. */
    static constexpr int maxNestingDepth = 64;

    /** Wraps the document into `destination`, replacing its contents. */
    static void wrap (const juce::XmlElement& document, juce::MemoryBlock& destination);

    /** The document inside `data`, or null when the data is refused or does not parse. */
    static std::unique_ptr<juce::XmlElement> unwrap (const void* data, int sizeInBytes);

    /** True when the text's elements nest no deeper than `maxNestingDepth` and it declares no document type. */
    static bool hasAcceptableStructure (const char* text, size_t length);
};
