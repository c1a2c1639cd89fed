/*
 * Builds test files in memory: a four-byte big-endian header, the appended data, and a 344-byte
 * trailer whose entries point back into that data. The record functions return fixed-size blocks,
 * zero wherever no value is set, with little-endian fields at fixed offsets. kg4File shows the
 * order needed: append the data, register its offset and length as an entry, then call finish. The
 * run-length helpers turn a bitmap into pairs and pairs into big-endian bytes.
 */
#include "trailer_file_builder.h"

#include <cstring>

namespace PixaTest {

namespace {

// Low byte first, so 0x0102 is stored as 02 01. The bytes must already exist, as the put functions
// taking a position overwrite and do not grow the buffer, whereas putBig16 appends.
void put16(Bytes& bytes, size_t at, int16_t value)
{
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(uint16_t(value) >> 8);
}

void put32(Bytes& bytes, size_t at, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
}

void putDouble(Bytes& bytes, size_t at, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i)
        bytes[at + size_t(i)] = uint8_t(bits >> (8 * i));
}

void putBig16(Bytes& bytes, uint16_t value)
{
    bytes.push_back(uint8_t(value >> 8));
    bytes.push_back(uint8_t(value));
}

void putBlock(Bytes& bytes, size_t at, const Parameters& p)
{
    putDouble(bytes, at, p.x);
    putDouble(bytes, at + 8, p.y);
    putDouble(bytes, at + 16, p.scale);
    putDouble(bytes, at + 24, p.density);
    putDouble(bytes, at + 32, p.rotation);
}

}  // namespace

TrailerFileBuilder::TrailerFileBuilder(uint16_t lines, uint16_t pixelsPerLine)
{
    putBig16(m_bytes, lines);
    putBig16(m_bytes, pixelsPerLine);
}

int32_t TrailerFileBuilder::append(const Bytes& bytes)
{
    // Offsets count from the start of the file, including the header, so the first block appended
    // lands at 4.
    const auto offset = int32_t(m_bytes.size());
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return offset;
}

Bytes TrailerFileBuilder::finish(int16_t formatNumber, int declaredEntries) const
{
    // Room for 24 leading bytes and 20 entries of 16 bytes: 24 + 320 = 344. Entries past the
    // twentieth are not written.
    Bytes trailer(344, 0);
    static const uint8_t kSignature[8] = {0x1A, 0x1A, 0x55, 0x64, 0x73, 0x82, 0x43, 0x4A};
    std::memcpy(trailer.data() + 8, kSignature, sizeof kSignature);
    // A caller can declare a count that disagrees with the entries present, to build inconsistent
    // files; kEntriesAdded selects the real number.
    put16(trailer, 22, int16_t(declaredEntries == kEntriesAdded ? int(m_entries.size()) : declaredEntries));
    for (size_t i = 0; i < m_entries.size() && i < 20; ++i) {
        const size_t at = 24 + 16 * i;
        put16(trailer, at, m_entries[i].type);
        put16(trailer, at + 6, m_entries[i].items);
        put32(trailer, at + 8, m_entries[i].offset);
        put32(trailer, at + 12, m_entries[i].length);
    }
    // Offset 26 lies inside the first entry, in bytes 2 and 3, which the loop above leaves alone;
    // it writes only at 0, 6, 8 and 12 of an entry.
    put16(trailer, 26, formatNumber);
    // Works on a copy, so the builder can be finished again with other arguments.
    Bytes file = m_bytes;
    file.insert(file.end(), trailer.begin(), trailer.end());
    return file;
}

Bytes parameterRecord(const Parameters& p)
{
    Bytes record(208, 0);
    putBlock(record, 8, p);
    put16(record, 52, p.orientation);
    put16(record, 56, p.colour);
    return record;
}

Bytes referenceRecord(const Parameters& p, const std::string& name, bool terminated)
{
    Bytes record(200, 0);
    putBlock(record, 0, p);
    put16(record, 48, p.colour);
    // The name field runs from 56 to the end of the record, 144 bytes. A shorter name is followed
    // by zeros, unless an unterminated one is asked for: "abc" is then followed by 141 x
    // characters.
    std::memcpy(record.data() + 56, name.data(), std::min<size_t>(name.size(), 144));
    if (!terminated)
        std::memset(record.data() + 56 + name.size(), 'x', 144 - std::min<size_t>(name.size(), 144));
    return record;
}

Bytes editRecord(uint8_t shape, uint8_t mode, int16_t vertices, const std::vector<double>& values)
{
    // 8 leading bytes and 20 doubles make 168. The vertex count is stored as given and is not
    // checked against the number of values.
    Bytes record(168, 0);
    record[0] = shape;
    record[1] = mode;
    put16(record, 2, vertices);
    for (size_t i = 0; i < values.size() && i < 20; ++i)
        putDouble(record, 8 + 8 * i, values[i]);
    return record;
}

Bytes stripTable(int16_t strips, int16_t rowsPerStrip, const std::vector<int32_t>& offsets)
{
    // 8 leading bytes and 256 offsets of 4 bytes make 1032; further offsets are dropped, though
    // the strip count stays as passed.
    Bytes table(1032, 0);
    put16(table, 0, strips);
    put16(table, 2, rowsPerStrip);
    for (size_t i = 0; i < offsets.size() && i < 256; ++i)
        put32(table, 8 + 4 * i, offsets[i]);
    return table;
}

Bytes kg4File(uint16_t lines, uint16_t pixelsPerLine, int16_t rowsPerStrip, const std::vector<Bytes>& strips,
              const Parameters& parameters, const std::vector<Bytes>& edits)
{
    TrailerFileBuilder file(lines, pixelsPerLine);
    std::vector<int32_t> offsets;
    for (const Bytes& strip : strips)
        offsets.push_back(file.append(strip));
    // Must be taken before the records are appended, so that entry 1 covers just the header and
    // strips. Two strips of 10 bytes sit at 4 and 14, imageEnd is 24, the parameter record follows
    // at 24 and the strip table at 232.
    const int32_t imageEnd = int32_t(file.bytes().size());
    file.addEntry({1, 0, 0, imageEnd});
    file.addEntry({2, 0, file.append(parameterRecord(parameters)), 208});
    file.addEntry({3, 0, file.append(stripTable(int16_t(strips.size()), rowsPerStrip, offsets)), 1032});
    if (!edits.empty()) {
        Bytes records;
        for (const Bytes& edit : edits)
            records.insert(records.end(), edit.begin(), edit.end());
        file.addEntry({5, int16_t(edits.size()), file.append(records), int32_t(records.size())});
    }
    return file.finish(5);
}

Bytes rlcRows(const std::vector<RlcRow>& rows)
{
    Bytes bytes;
    for (const RlcRow& row : rows) {
        // Each row starts with its number of pairs, not bytes: a row holding only the pair (2, 5)
        // becomes 00 01 00 02 00 05, and an empty row is 00 00.
        putBig16(bytes, uint16_t(row.size()));
        for (const auto& [a, b] : row) {
            putBig16(bytes, a);
            putBig16(bytes, b);
        }
    }
    return bytes;
}

std::vector<RlcRow> rlcRowsOf(const Bytes& bits, int width, int height)
{
    std::vector<RlcRow> rows;
    const int rowBytes = (width + 7) / 8;
    for (int y = 0; y < height; ++y) {
        RlcRow row;
        // The highest bit of a byte is the leftmost pixel, a set bit is black, and each row starts
        // on a whole byte.
        const auto black = [&](int x) { return (bits[size_t(y * rowBytes + x / 8)] >> (7 - x % 8)) & 1; };
        // Columns counted from the right: pairs ascend as the row is walked right to left.
        for (int x = width - 1; x >= 0;) {
            if (!black(x)) {
                --x;
                continue;
            }
            const int end = x + 1;
            while (x >= 0 && black(x))
                --x;
            // Pairs are half-open. In a row of width 8 holding 0x38, columns 2 to 4 are black; the
            // walk stops at x = 1 with end = 5 and stores (8 - 5, 8 - 2) = (3, 6).
            row.emplace_back(uint16_t(width - end), uint16_t(width - (x + 1)));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace PixaTest
