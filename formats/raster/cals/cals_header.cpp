/*
 * Builds and parses the CALS text header in one fixed block of bytes, which is the only state.
 * Setters format a value and rewrite its whole record; getters parse the record's text anew on
 * each call, so bytes read straight into block() take effect at once. Missing or malformed numbers
 * come back as 0 instead of raising an error, which leaves range checks to the caller.
 */
#include "formats/raster/cals/cals_header.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Indexed by Record, whose value is also the record's place in the block, so this order must match
// the enum: "rorient:" is entry 7 and starts at byte 896.
constexpr const char* kCalsKeywords[CalsHeader::kRecords] = {
    "srcdocid:", "dstdocid:", "txtfilid:", "figid:", "srcgph:", "doccls:",
    "rtype:",    "rorient:",  "rpelcnt:",  "rdensty:", "notes:",
};

// The value in a field of digits, zero-padded on the left; values the field cannot hold
// are held to its bounds.
std::string fixedWidth(long value, int digits)
{
    // most ends as 10 to the power of digits, so 4 digits hold 0 to 9999: 300 gives "0300", -5
    // gives "0000" and 12000 gives "9999".
    long most = 1;
    for (int i = 0; i < digits; ++i)
        most *= 10;
    char text[24];
    std::snprintf(text, sizeof text, "%0*ld", digits, std::clamp(value, 0L, most - 1));
    return text;
}

}  // namespace

CalsHeader::CalsHeader()
{
    // The setters touch only the first 1408 bytes, so the spaces after them come from this fill.
    // It must precede the setters, or it would wipe their records.
    m_block.fill(' ');
    for (Record record : kTextRecords)
        setText(record, "NONE");
    setRType(1);
    setROrient(0, 270);
    setRPelCnt(1, 1);
    setRDensty(300);
}

const char* CalsHeader::keyword(Record record)
{
    return kCalsKeywords[record];
}

void CalsHeader::writeRecord(Record record, const std::string& value)
{
    uint8_t* bytes = m_block.data() + record * kRecordBytes;
    // Blanks the record first, so that a short value leaves no tail of a longer one before it.
    std::memset(bytes, ' ', kRecordBytes);
    const std::string line = std::string(kCalsKeywords[record]) + " " + value;
    // Keyword and space count towards the 128 bytes: "srcdocid: " takes 10, leaving 118 for the
    // text.
    std::memcpy(bytes, line.data(), std::min<size_t>(line.size(), kRecordBytes));
}

std::string CalsHeader::recordText(Record record) const
{
    const uint8_t* bytes = m_block.data() + record * kRecordBytes;
    // Records read from a file need not hold a zero byte, so the length is bounded by the record.
    // A zero inside one ends its text there.
    return std::string(reinterpret_cast<const char*>(bytes),
                       strnlen(reinterpret_cast<const char*>(bytes), kRecordBytes));
}

void CalsHeader::setText(Record record, const std::string& text)
{
    writeRecord(record, text);
}

std::string CalsHeader::text(Record record) const
{
    const std::string line = recordText(record);
    // The first colon ends the keyword, so later ones belong to the value: "srcdocid: A:B" gives
    // "A:B".
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return {};
    const size_t first = line.find_first_not_of(' ', colon + 1);
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(' ') + 1 - first);
}

long CalsHeader::firstNumber(Record record) const
{
    const std::string line = recordText(record);
    const size_t colon = line.find(':');
    // strtol stops at the comma, so "rpelcnt: 001728, 002200" gives 1728 here and 2200 in
    // secondNumber(). The base has to be 10, since base 0 would take the leading zeros for octal.
    return colon == std::string::npos ? 0 : std::strtol(line.c_str() + colon + 1, nullptr, 10);
}

long CalsHeader::secondNumber(Record record) const
{
    const std::string line = recordText(record);
    const size_t comma = line.find(',');
    return comma == std::string::npos ? 0 : std::strtol(line.c_str() + comma + 1, nullptr, 10);
}

void CalsHeader::setRType(int type)
{
    writeRecord(kRType, std::to_string(type));
}

void CalsHeader::setROrient(int rotation, int secondAngle)
{
    writeRecord(kROrient, fixedWidth(rotation, 3) + ", " + fixedWidth(secondAngle, 3));
}

void CalsHeader::setRPelCnt(int pixelsPerLine, int lines)
{
    writeRecord(kRPelCnt, fixedWidth(pixelsPerLine, 6) + ", " + fixedWidth(lines, 6));
}

void CalsHeader::setRDensty(int density)
{
    writeRecord(kRDensty, fixedWidth(density, 4));
}

int CalsHeader::rtype() const
{
    return firstNumber(kRType) == 1 ? 1 : 2;
}

void CalsHeader::rorient(int& rotation, int& secondAngle) const
{
    // long can be wider than int; clamping before the cast keeps an oversized number large instead
    // of letting it wrap to an arbitrary value.
    rotation = int(std::clamp(firstNumber(kROrient), long(INT32_MIN), long(INT32_MAX)));
    secondAngle = int(std::clamp(secondNumber(kROrient), long(INT32_MIN), long(INT32_MAX)));
}

void CalsHeader::rpelcnt(int& pixelsPerLine, int& lines) const
{
    pixelsPerLine = int(std::clamp(firstNumber(kRPelCnt), long(INT32_MIN), long(INT32_MAX)));
    lines = int(std::clamp(secondNumber(kRPelCnt), long(INT32_MIN), long(INT32_MAX)));
}

int CalsHeader::rdensty() const
{
    return int(std::clamp(firstNumber(kRDensty), long(INT32_MIN), long(INT32_MAX)));
}
