#pragma once

#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Pointer.h"
#include "game/physics/record/RaceData.h"

#include <cstdint>

// The text form of a run record, in which it travels to and from the game
// servers and is kept in the player's profile: Base64 (standard alphabet,
// '=' padding, no line breaks) of a block holding the length of the
// record's object stream (u32 LE), the format word 9 (u32 LE) and that
// stream compressed as one bzip2 stream (block size 9, work factor 30).
class RaceDataText
{
public:
    static constexpr std::uint32_t FormatWord = 9;
    // The block's head: the stream length and the format word.
    static constexpr int HeadLength = 8;
    // The longest stream a text may state: a run of many hours fits many
    // times over. Longer ones are refused before anything is allocated.
    static constexpr std::uint32_t MaxStreamLength = 16u << 20;

    // The text of the record; false, with the text left as it was, when the
    // record cannot be saved or compressed.
    static bool Encode(Fm3::String& text, RaceData* raceData);
    // The record of a text; null for anything that is not one: a block of
    // fewer than 12 bytes, another format word, no bzip2 stream, a stated
    // length above MaxStreamLength, a stream that does not decompress to
    // exactly the stated length, a stream that does not load and link, or a
    // first object that is no RaceData. Nothing is left behind on failure.
    // The decompression stops at the stated length, and a stream whose
    // blocks could give more is refused before they are decoded, so that
    // the stated length bounds what a text costs.
    static Fm3::Pointer<RaceData> Decode(const Fm3::String& text);
    // The stream length the text's head states, read from its first 16
    // characters only (nothing is decompressed); false when those are not
    // the head and the first 4 bytes of a bzip2 stream that Decode checks.
    // A text whose head is read and states at most MaxStreamLength is one
    // that Decode decompresses.
    static bool StatedLength(const Fm3::String& text, std::uint32_t& length);
};
