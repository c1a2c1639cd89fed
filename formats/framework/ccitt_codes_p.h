#pragma once
// The code tables of fax coding: what the decoder looks up and what the encoder writes.

#include <array>
#include <cstdint>

namespace PixaFormats::ccitt {

// What a decoding table entry says the code is.
enum State : uint8_t {
    kNull = 0,
    kPass = 1,
    kHorizontal = 2,
    kVertical0 = 3,
    kVerticalRight = 4,
    kVerticalLeft = 5,
    kExtension = 6,
    kWhiteTerminating = 7,
    kBlackTerminating = 8,
    kWhiteMakeUp = 9,
    kBlackMakeUp = 10,
    kMakeUp = 11,
    kEndOfLine = 12,
};

// Indexed by the next bits, the first bit of a code in transmission order being bit 0 of
// the index; width is the code's length, param the run length or the vertical offset.
struct DecodeEntry {
    uint8_t state;
    uint8_t width;
    uint8_t unused[2];
    uint32_t param;
};

constexpr int kMainBits = 7;
constexpr int kWhiteBits = 12;
constexpr int kBlackBits = 13;

extern const std::array<DecodeEntry, 1 << kMainBits> kMainTable;
extern const std::array<DecodeEntry, 1 << kWhiteBits> kWhiteTable;
extern const std::array<DecodeEntry, 1 << kBlackBits> kBlackTable;

// A code to write: its length and its bits, the first one the most significant.
struct Code {
    uint16_t length;
    uint16_t bits;
    uint16_t run;
};

// 0-63 terminating codes, 64-90 make-up codes for 64 x 1..27, 91-103 the extended
// make-up codes for 1792..2560.
constexpr int kRunCodes = 104;
extern const std::array<Code, kRunCodes> kWhiteCodes;
extern const std::array<Code, kRunCodes> kBlackCodes;

constexpr Code kPassCode = {4, 0x1, 0};
constexpr Code kHorizontalCode = {3, 0x1, 0};
// Vertical codes by b1 - a1 + 3: VR3, VR2, VR1, V0, VL1, VL2, VL3.
constexpr Code kVerticalCodes[7] = {{7, 0x3, 0}, {6, 0x3, 0}, {3, 0x3, 0}, {1, 0x1, 0},
                                    {3, 0x2, 0}, {6, 0x2, 0}, {7, 0x2, 0}};
constexpr Code kEolCode = {12, 0x1, 0};

}  // namespace PixaFormats::ccitt
