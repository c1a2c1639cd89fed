#pragma once
// Test-side writer of KG4 and RLC files, built from the formats as documented (no public
// program writes them): the size header, KG4 strips (already coded by the caller) or RLC
// run rows, the records the trailer points at, and the 344-byte trailer itself. Every
// field can be given out of bounds, so readers can be tried on damage.

#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace PixaTest {

using Bytes = std::vector<uint8_t>;

struct TrailerEntry {
    int16_t type = 0;
    int16_t items = 0;
    int32_t offset = 0;
    int32_t length = 0;
};

class TrailerFileBuilder {
public:
    // Starts the file with the big-endian line count and pixels per line.
    TrailerFileBuilder(uint16_t lines, uint16_t pixelsPerLine);

    // Appends bytes; their offset in the file.
    int32_t append(const Bytes& bytes);
    void addEntry(const TrailerEntry& entry) { m_entries.push_back(entry); }
    static constexpr int kEntriesAdded = INT32_MIN;
    // The file with its trailer: signature, format number (5 KG4, 2 RLC), the directory
    // with the count of entries added, or the count given.
    Bytes finish(int16_t formatNumber, int declaredEntries = kEntriesAdded) const;
    // The file without a trailer.
    const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
    std::vector<TrailerEntry> m_entries;
};

// The parameter block: insertion point, scale, density, rotation in degrees (RLC).
struct Parameters {
    double x = 0;
    double y = 0;
    double scale = 1;
    double density = 200;
    double rotation = 0;
    int16_t colour = 1;
    int16_t orientation = 0;  // RLC's stored orientation
};

// 208 bytes: the block at +8, the orientation at +52, the colour at +56.
Bytes parameterRecord(const Parameters& parameters);
// 200 bytes: the block at +0, the colour at +48, the name at +56 (terminated unless told).
Bytes referenceRecord(const Parameters& parameters, const std::string& name, bool terminated = true);
// 168 bytes: shape, mode, vertex count, then the doubles from +8.
Bytes editRecord(uint8_t shape, uint8_t mode, int16_t vertices, const std::vector<double>& values);
// 1032 bytes: strip count, rows per strip, the offsets.
Bytes stripTable(int16_t strips, int16_t rowsPerStrip, const std::vector<int32_t>& offsets);

// A KG4 file of coded strips: the strips, a parameter record, the strip table, the end of
// the image data, and any edit records given as one type 5 entry.
Bytes kg4File(uint16_t lines, uint16_t pixelsPerLine, int16_t rowsPerStrip, const std::vector<Bytes>& strips,
              const Parameters& parameters, const std::vector<Bytes>& edits = {});

// RLC rows: per row its black runs as (a, b) column pairs counted from the right.
using RlcRow = std::vector<std::pair<uint16_t, uint16_t>>;
Bytes rlcRows(const std::vector<RlcRow>& rows);
// Rows of a packed bitmap (1 = black) as RLC runs.
std::vector<RlcRow> rlcRowsOf(const Bytes& bits, int width, int height);

}  // namespace PixaTest
