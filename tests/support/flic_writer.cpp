/*
 * Builds FLIC data from the inside out. The row encoders append packets to a byte vector, the
 * chunk functions put counts and row positions around them, and flicChunk adds the size and type.
 * flicFrame joins finished sub-chunks into one chunk and flicFile puts the file header before the
 * chunks it is given. Numbers are stored low byte first. Counts known only after encoding are
 * reserved as zeros and filled in later through an index, because the vector may reallocate as it
 * grows.
 */
#include "tests/support/flic_writer.h"

#include <algorithm>

namespace PixaTest {

namespace {

void putU16(Bytes& out, int value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void putU32(Bytes& out, uint32_t value)
{
    putU16(out, int(value & 0xFFFF));
    putU16(out, int(value >> 16));
}

// Units (pixels, or pairs of them) from x on that equal the one at x, up to 127.
int runAt(const uint8_t* row, int x, int end, int unit)
{
    // Each later unit is compared with the first one, and the bound admits whole units only. For 5
    // 5 5 7 with unit 1, n stops at 3. The limit of 127 lets a count fit a signed byte with either
    // sign.
    int n = 1;
    while (x + (n + 1) * unit <= end && n < 127 && std::equal(row + x, row + x + unit, row + x + n * unit))
        ++n;
    return n;
}

// Packets of a line delta over the span [x, end) of a row: runs of 3 or more units
// repeated (negative count), others literal (positive count). The first packet carries
// the column skip.
int putSpan(Bytes& out, const uint8_t* row, int x, int end, int unit, int skip)
{
    int packets = 0;
    for (; x < end; ++packets) {
        // Later packets start where the one before ended, so their skip is 0.
        out.push_back(uint8_t(packets == 0 ? skip : 0));
        const int repeat = runAt(row, x, end, unit);
        if (repeat >= 3) {
            // The negative count is stored as two's complement: 5 repeats become 251, followed by
            // the one unit to repeat.
            out.push_back(uint8_t(-repeat));
            out.insert(out.end(), row + x, row + x + unit);
            x += repeat * unit;
            continue;
        }
        int literal = 1;
        // The literal grows until a run of at least 3 units starts, which then gets its own
        // packet. In 1 2 7 7 7 the literal is 1 2 and the run is 7 7 7.
        while (x + literal * unit < end && literal < 127 && runAt(row, x + literal * unit, end, unit) < 3)
            ++literal;
        out.push_back(uint8_t(literal));
        out.insert(out.end(), row + x, row + x + literal * unit);
        x += literal * unit;
    }
    return packets;
}

// The packets of one row that differs: each span of changed units, after a skip over
// the unchanged ones (longer skips than a byte holds copy one unit on the way).
int putDeltaRow(Bytes& out, const FlicPicture& before, const FlicPicture& after, int y, int unit)
{
    const uint8_t* row = &after.pixels[size_t(y) * size_t(after.width)];
    const auto changed = [&](int x) {
        // With unit 2 this also reads the pixel at x + 1, so the width must be even for the last
        // pair to stay inside the row.
        for (int i = 0; i < unit; ++i)
            if (before.at(x + i, y) != after.at(x + i, y))
                return true;
        return false;
    };
    int packets = 0;
    int column = 0;
    for (int x = 0; x < after.width;) {
        if (!changed(x)) {
            x += unit;
            continue;
        }
        int end = x + unit;
        while (end < after.width && changed(end))
            end += unit;
        while (x - column > 255) {
            out.push_back(255);
            out.push_back(1);
            out.insert(out.end(), row + column + 255, row + column + 255 + unit);
            column += 255 + unit;
            ++packets;
        }
        packets += putSpan(out, row, x, end, unit, x - column);
        column = x = end;
    }
    return packets;
}

// Compares a.width pixels, so both pictures must have the same width and contain row y.
bool rowsDiffer(const FlicPicture& a, const FlicPicture& b, int y)
{
    const auto from = a.pixels.begin() + std::ptrdiff_t(y) * a.width;
    return !std::equal(from, from + a.width, b.pixels.begin() + std::ptrdiff_t(y) * b.width);
}

}  // namespace

Bytes flicChunk(int type, const Bytes& data)
{
    Bytes out;
    // The stored size includes the 6 bytes of size and type, so a chunk without data has size 6.
    putU32(out, uint32_t(data.size() + 6));
    putU16(out, type);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes flicColourChunk(int type, const std::vector<FlicColourPacket>& packets)
{
    Bytes data;
    putU16(data, int(packets.size()));
    for (const FlicColourPacket& packet : packets) {
        data.push_back(uint8_t(packet.skip));
        data.push_back(uint8_t(packet.rgb.size() / 3));
        data.insert(data.end(), packet.rgb.begin(), packet.rgb.end());
    }
    return flicChunk(type, data);
}

Bytes flicBlackChunk()
{
    return flicChunk(13, {});
}

Bytes flicCopyChunk(const FlicPicture& picture)
{
    return flicChunk(16, picture.pixels);
}

Bytes flicByteRunChunk(const FlicPicture& picture)
{
    Bytes data;
    for (int y = 0; y < picture.height; ++y) {
        // The row's packet count comes before its packets, so its place is kept here until they
        // are written.
        const size_t countAt = data.size();
        data.push_back(0);
        const uint8_t* row = &picture.pixels[size_t(y) * size_t(picture.width)];
        int packets = 0;
        for (int x = 0; x < picture.width; ++packets) {
            const int run = runAt(row, x, picture.width, 1);
            if (run >= 3) {
                // The signs are the reverse of those in putSpan: here a positive count repeats one
                // byte and a negative one announces literals.
                data.push_back(uint8_t(run));
                data.push_back(row[x]);
                x += run;
                continue;
            }
            int literal = 1;
            while (x + literal < picture.width && literal < 127 && runAt(row, x + literal, picture.width, 1) < 3)
                ++literal;
            data.push_back(uint8_t(-literal));
            data.insert(data.end(), row + x, row + x + literal);
            x += literal;
        }
        // The count byte stops at 255, though every packet of the row is still written.
        data[countAt] = uint8_t(std::min(packets, 255));
    }
    return flicChunk(15, data);
}

Bytes flicByteDeltaChunk(const FlicPicture& before, const FlicPicture& after)
{
    // Narrows the chunk to the rows from the first to the last that differ. If rows 2 and 5 of 8
    // differ, it stores start 2 and count 4, and rows 3 and 4 get a packet count of 0. For equal
    // pictures first reaches the height, the count is 0 and no row is written.
    int first = 0;
    while (first < after.height && !rowsDiffer(before, after, first))
        ++first;
    int last = after.height - 1;
    while (last > first && !rowsDiffer(before, after, last))
        --last;
    Bytes data;
    putU16(data, first);
    putU16(data, first < after.height ? last - first + 1 : 0);
    for (int y = first; y <= last && y < after.height; ++y) {
        const size_t countAt = data.size();
        data.push_back(0);
        // The right side of an assignment is evaluated first, so the element is looked up after
        // putDeltaRow has grown the vector.
        data[countAt] = uint8_t(putDeltaRow(data, before, after, y, 1));
    }
    return flicChunk(12, data);
}

Bytes flicWordDeltaChunk(const FlicPicture& before, const FlicPicture& after)
{
    Bytes data;
    putU16(data, 0);
    int lines = 0;
    int skipped = 0;
    for (int y = 0; y < after.height; ++y) {
        if (!rowsDiffer(before, after, y)) {
            ++skipped;
            continue;
        }
        // Unchanged rows before a changed one become a single negative word: 3 rows give 65533,
        // bytes FD FF. Unchanged rows at the bottom are never written.
        if (skipped > 0)
            putU16(data, 65536 - skipped);
        skipped = 0;
        const size_t countAt = data.size();
        putU16(data, 0);
        const int packets = putDeltaRow(data, before, after, y, 2);
        data[countAt] = uint8_t(packets);
        data[countAt + 1] = uint8_t(packets >> 8);
        // Only rows with packets are counted, not the skip words between them.
        ++lines;
    }
    data[0] = uint8_t(lines);
    data[1] = uint8_t(lines >> 8);
    return flicChunk(7, data);
}

Bytes flicFrame(const std::vector<Bytes>& subChunks)
{
    Bytes body;
    putU16(body, int(subChunks.size()));
    // Eight zero bytes follow the sub-chunk count, which with flicChunk's 6 bytes makes a 16-byte
    // frame header.
    body.resize(body.size() + 8, 0);
    for (const Bytes& chunk : subChunks)
        body.insert(body.end(), chunk.begin(), chunk.end());
    return flicChunk(0xF1FA, body);
}

Bytes flicFile(int type, int width, int height, int frameCount, const std::vector<Bytes>& chunks)
{
    Bytes out;
    putU32(out, 0);
    putU16(out, type);
    putU16(out, frameCount);
    putU16(out, width);
    putU16(out, height);
    putU16(out, 8);  // depth
    // Pads the 14 bytes written so far with zeros to the full header length.
    out.resize(128, 0);
    for (const Bytes& chunk : chunks)
        out.insert(out.end(), chunk.begin(), chunk.end());
    // The file size includes the header and is known only now, so it replaces the zeros written
    // first.
    out[0] = uint8_t(out.size());
    out[1] = uint8_t(out.size() >> 8);
    out[2] = uint8_t(out.size() >> 16);
    out[3] = uint8_t(out.size() >> 24);
    return out;
}

}  // namespace PixaTest
