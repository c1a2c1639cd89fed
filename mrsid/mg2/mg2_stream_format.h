#pragma once
// The fixed numbers of a generation 2 stream's layout and the status codes its readers
// raise. Every multi-byte number of the stream is big-endian.

#include "mrsid/kit/message_catalogue.h"

#include <cstdint>

namespace Nimbrel {
namespace Mg2Format {

// "msid", three version bytes, then numBands, numLevels, width and height.
constexpr uint32_t kHeaderSize = 23;
constexpr uint32_t kOffsetTableStart = 23;

constexpr uint8_t kMarkerLead = 0xFF;
constexpr uint8_t kSubbandMarker = 0xAC;
constexpr uint8_t kBandMarker = 0xAA;
constexpr uint8_t kCodeBlockMarker = 0xA3;
constexpr uint8_t kEndOfDataMarker = 0xD0;

// Marker, ditherX, ditherY, blockCount.
constexpr uint32_t kSubbandHeaderSize = 8;
// Marker and the 16 counts; the symbols follow.
constexpr uint32_t kBandHeaderSize = 18;
// Step, code-block width and height after the symbols.
constexpr uint32_t kBandTrailerSize = 12;
constexpr uint32_t kMaxSymbols = 256;

// The offset table's entries: the LL band of the coarsest level, then HL, LH and HH of
// every level from the coarsest to the finest.
constexpr uint64_t subbandCount(uint32_t numLevels)
{
    return 3 * uint64_t(numLevels) + 1;
}

constexpr uint64_t recordSize(uint32_t numBands)
{
    return 4 * uint64_t(numBands) + 16;
}

}  // namespace Mg2Format

namespace Mg2Status {
constexpr uint32_t kNewerVersion = makeStatus(1, 7);      // [4][2008]
constexpr uint32_t kNotMrsid = makeStatus(1, 8);          // [4][2009]
constexpr uint32_t kMarkerProblem = makeStatus(1, 9);     // [4][2010]
constexpr uint32_t kUnexpectedMarker = makeStatus(1, 10); // [4][2011]
constexpr uint32_t kEndOfData = makeStatus(1, 11);        // [4][2012]
constexpr uint32_t kDecompression = makeStatus(1, 12);    // [4][2013]
}  // namespace Mg2Status

// Nimbrel::Exception with [4][2010]: the stream's structure is not what it must be.
[[noreturn]] void throwMarkerProblem();

}  // namespace Nimbrel
