/*
 * Converts .res records between their stored and usable forms. A record that was read is
 * unscrambled first and only then swapped, since the layout describes the plain byte positions.
 */
#include "formats/framework/res_record.h"

#include <algorithm>
#include <cctype>

namespace PixaFormats {

namespace {

constexpr int kBitRotation = 3;
constexpr size_t kPositionShift = 73;

size_t unitBytes(char letter)
{
    switch (letter) {
    case 'c': return 1;
    case 's': return 2;
    case 'l': return 4;
    case 'd': return 8;
    default: return 0;
    }
}

// Walks items up to the end of the layout or of the group; false once the walk must end.
bool walk(unsigned char* record, size_t size, const char*& layout, size_t& offset)
{
    while (*layout && *layout != ')') {
        if (*layout == '(') {
            ++layout;
            // The recursive call shares layout and offset, so the outer walk resumes right behind
            // the group.
            if (!walk(record, size, layout, offset))
                return false;
            if (*layout == ')')
                ++layout;
            continue;
        }
        size_t count = 0;
        bool counted = false;
        while (std::isdigit(static_cast<unsigned char>(*layout))) {
            // Capping at size keeps a long run of digits from overflowing.
            count = std::min<size_t>(count * 10 + static_cast<size_t>(*layout++ - '0'), size);
            counted = true;
        }
        const size_t bytes = unitBytes(*layout);
        if (bytes == 0)
            return false;
        ++layout;
        // No digits means one item, while an explicit 0 means none.
        for (size_t i = 0; i < (counted ? count : 1); ++i) {
            if (offset + bytes > size)
                return false;
            if (bytes > 1)
                std::reverse(record + offset, record + offset + bytes);
            offset += bytes;
        }
    }
    return true;
}

}  // namespace

void swapByLayout(unsigned char* record, size_t size, const char* layout)
{
    size_t offset = 0;
    // When the walk stops early, values already reversed stay reversed.
    walk(record, size, layout, offset);
}

void scrambleResRecord(const unsigned char* plain, unsigned char* stored)
{
    for (size_t i = 0; i < kResRecordBytes; ++i) {
        const unsigned value = plain[i];
        // Byte 200 lands at (200 + 73) % 208 = 65, and 0x81 rotated left by 3 becomes 0x0C. The
        // two buffers must not overlap, or bytes would be overwritten before they are read.
        stored[(i + kPositionShift) % kResRecordBytes] =
            static_cast<unsigned char>(value << kBitRotation | value >> (8 - kBitRotation));
    }
}

void unscrambleResRecord(const unsigned char* stored, unsigned char* plain)
{
    for (size_t i = 0; i < kResRecordBytes; ++i) {
        const unsigned value = stored[(i + kPositionShift) % kResRecordBytes];
        plain[i] = static_cast<unsigned char>(value >> kBitRotation | value << (8 - kBitRotation));
    }
}

}  // namespace PixaFormats
