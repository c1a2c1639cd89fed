/*
 * Turns the code words of the fax compressions, written as strings of 0 and 1, into lookup tables
 * at compile time. For decoding, a code is entered at every index whose low bits match it, so one
 * lookup of the next stream bits gives the state, the code length and a run or offset. For
 * encoding, the run strings become an array of length, bits and run. Both directions draw on the
 * same run strings, so a change there reaches decoding and encoding alike.
 */
#include "formats/framework/ccitt_codes_p.h"

#include <array>
#include <string_view>

namespace PixaFormats::ccitt {
namespace {

// The run-length codes of ITU-T T.4 as they are transmitted.
constexpr std::string_view kWhiteTerminatingCodes[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};
// 64 x 1 .. 64 x 27.
constexpr std::string_view kWhiteMakeUpCodes[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011",
};
// The position is the run length, so the order is data: element 2 is "11" and element 3 is "10",
// the shortest codes here.
constexpr std::string_view kBlackTerminatingCodes[64] = {
    "0000110111",   "010",          "11",           "10",           "011",
    "0011",         "0010",         "00011",        "000101",       "000100",
    "0000100",      "0000101",      "0000111",      "00000100",     "00000111",
    "000011000",    "0000010111",   "0000011000",   "0000001000",   "00001100111",
    "00001101000",  "00001101100",  "00000110111",  "00000101000",  "00000010111",
    "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010",
    "000011010011", "000011010100", "000011010101", "000011010110", "000011010111",
    "000001101100", "000001101101", "000011011010", "000011011011", "000001010100",
    "000001010101", "000001010110", "000001010111", "000001100100", "000001100101",
    "000001010010", "000001010011", "000000100100", "000000110111", "000000111000",
    "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111",
};
// Element i stands for a run of 64 x (i + 1). The longest of these codes have 13 bits, so
// kBlackBits must be at least 13 for the black table to tell them apart.
constexpr std::string_view kBlackMakeUpCodes[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101",
};
// 1792 .. 2560 in steps of 64, shared by both colours.
constexpr std::string_view kExtendedMakeUp[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111",
};

// The code's bits with the first transmitted bit as bit 0, as the tables are indexed.
constexpr uint32_t transmissionIndex(std::string_view code)
{
    // The white code for run 2, "0111", gives 2 + 4 + 8 = 14 here and 7 in writtenBits.
    uint32_t index = 0;
    for (size_t i = 0; i < code.size(); ++i)
        index |= uint32_t(code[i] == '1') << i;
    return index;
}

// The code's bits with the first transmitted bit the most significant, as they are written.
constexpr uint16_t writtenBits(std::string_view code)
{
    uint16_t bits = 0;
    for (char c : code)
        bits = uint16_t(bits << 1 | (c == '1'));
    return bits;
}

template <size_t N>
constexpr void enter(std::array<DecodeEntry, N>& table, std::string_view code, State state,
                     uint32_t param)
{
    const uint32_t low = transmissionIndex(code);
    // The bits above the code belong to whatever follows it, so each value of them gets a copy:
    // "0111" lands at 14, 30, 46 and so on, one entry in 16. Since no code is the beginning of
    // another in the same table, entries do not overwrite each other.
    for (uint32_t high = 0; (high << code.size()) < N; ++high)
        table[(high << code.size()) | low] = {state, uint8_t(code.size()), {0, 0}, param};
}

template <size_t N>
constexpr std::array<DecodeEntry, N> runTable(const std::string_view (&terminating)[64],
                                              const std::string_view (&makeUp)[27], State terminal,
                                              State colourMakeUp)
{
    // Indexes that match no code keep the default entry.
    std::array<DecodeEntry, N> table{};
    for (uint32_t run = 0; run < 64; ++run)
        enter(table, terminating[run], terminal, run);
    // A run of 200 is coded as make-up 192 (i = 2) and terminating 8. The extended codes below get
    // a state without a colour, as both tables take the same strings.
    for (uint32_t i = 0; i < 27; ++i)
        enter(table, makeUp[i], colourMakeUp, 64 * (i + 1));
    for (uint32_t i = 0; i < 13; ++i)
        enter(table, kExtendedMakeUp[i], kMakeUp, 1792 + 64 * i);
    // Only the eleven zeros of an EOL are taken: a byte-aligned EOL has more of them.
    enter(table, "00000000000", kEndOfLine, 0);
    return table;
}

constexpr std::array<DecodeEntry, 1 << kMainBits> mainTable()
{
    std::array<DecodeEntry, 1 << kMainBits> table{};
    // The eleven codes cover the whole index space: in 128ths they take 64 + 16 + 2 + 1 + 16 + 2 +
    // 1 + 16 + 8 + 1 + 1 = 128, so no index is left without an entry. Seven zeros are enough to
    // tell an end of line from the rest; its further zeros are not part of the entry's length.
    enter(table, "1", kVertical0, 0);
    enter(table, "011", kVerticalRight, 1);
    enter(table, "000011", kVerticalRight, 2);
    enter(table, "0000011", kVerticalRight, 3);
    enter(table, "010", kVerticalLeft, 1);
    enter(table, "000010", kVerticalLeft, 2);
    enter(table, "0000010", kVerticalLeft, 3);
    enter(table, "001", kHorizontal, 0);
    enter(table, "0001", kPass, 0);
    enter(table, "0000001", kExtension, 0);
    enter(table, "0000000", kEndOfLine, 0);
    return table;
}

constexpr std::array<Code, kRunCodes> encodeTable(const std::string_view (&terminating)[64],
                                                  const std::string_view (&makeUp)[27])
{
    std::array<Code, kRunCodes> codes{};
    for (int run = 0; run < 64; ++run)
        codes[run] = {uint16_t(terminating[run].size()), writtenBits(terminating[run]), uint16_t(run)};
    // The make-up code for a run sits at 63 + run / 64: 192 at 66, 1792 at 91, 2560 at 103.
    // kRunCodes must therefore be at least 104.
    for (int i = 0; i < 27; ++i)
        codes[64 + i] = {uint16_t(makeUp[i].size()), writtenBits(makeUp[i]), uint16_t(64 * (i + 1))};
    for (int i = 0; i < 13; ++i)
        codes[91 + i] = {uint16_t(kExtendedMakeUp[i].size()), writtenBits(kExtendedMakeUp[i]),
                         uint16_t(1792 + 64 * i)};
    return codes;
}

}  // namespace

constexpr std::array<DecodeEntry, 1 << kMainBits> kMainTable = mainTable();
// White needs at least 12 index bits, the length of the longest extended make-up codes. Strings
// and states must be paired by colour.
constexpr std::array<DecodeEntry, 1 << kWhiteBits> kWhiteTable = runTable<1 << kWhiteBits>(
    kWhiteTerminatingCodes, kWhiteMakeUpCodes, kWhiteTerminating, kWhiteMakeUp);
constexpr std::array<DecodeEntry, 1 << kBlackBits> kBlackTable = runTable<1 << kBlackBits>(
    kBlackTerminatingCodes, kBlackMakeUpCodes, kBlackTerminating, kBlackMakeUp);
constexpr std::array<Code, kRunCodes> kWhiteCodes = encodeTable(kWhiteTerminatingCodes, kWhiteMakeUpCodes);
constexpr std::array<Code, kRunCodes> kBlackCodes = encodeTable(kBlackTerminatingCodes, kBlackMakeUpCodes);

}  // namespace PixaFormats::ccitt
