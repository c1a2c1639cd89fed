#pragma once
// The binary pieces of a .res file: the signature, the georeference record of the first
// variant with its scramble, and the byte swapper that turns a big-endian record into
// the machine's order by the record's layout string.

#include "formats/framework/export.h"

#include <cstddef>
#include <cstdint>

namespace PixaFormats {

// "KDX RESOURCE FILE" followed by CR, SUB, CR.
constexpr char kResSignature[20] = {'K', 'D', 'X', ' ', 'R', 'E', 'S', 'O', 'U', 'R',
                                    'C', 'E', ' ', 'F', 'I', 'L', 'E', '\r', '\x1a', '\r'};
constexpr uint16_t kResLittleEndian = 0x4949;
constexpr size_t kResRecordBytes = 208;
// Four 16-bit values, then (two doubles, two doubles, one double, six 16-bit values, one
// 32-bit value and 144 single bytes).
constexpr char kResRecordLayout[] = "ssss(2d2ddssssssl144c)";

// Reverses the bytes of every value the layout covers, walking the record from its
// start: "c" single bytes (left alone), "s", "l", "d" 16-, 32- and 64-bit values, each
// optionally preceded by a count; a parenthesised group is walked once; any other
// letter ends the walk. Never touches a byte beyond size.
TEV_FORMATS_API void swapByLayout(unsigned char* record, size_t size, const char* layout);

// The record is stored scrambled: every byte rotated by a few bits and the bytes moved a
// fixed distance along the record. The two are exact inverses.
TEV_FORMATS_API void scrambleResRecord(const unsigned char* plain, unsigned char* stored);
TEV_FORMATS_API void unscrambleResRecord(const unsigned char* stored, unsigned char* plain);

}  // namespace PixaFormats
