/*
 * Serialises an image description into one contiguous buffer and records where each structure
 * landed. The write function makes a single forward pass: offset fields go out as zero and are
 * patched once their targets are reached, so nothing is measured beforehand. Code-block lengths
 * are settled the same way, each block staying open until the next structure begins. The offset
 * list after a band header is sized by codeBlockCount, so callers must cut records into blocks by
 * the same rounding.
 */
#include "tests/support/mrsid/mg2_forge.h"

#include <cstring>
#include <stdexcept>

namespace PixaTest::Mg2Forge {

namespace {

// Values go out most significant byte first, whatever the host's byte order. Appending moves the
// position, while patching leaves it alone.
class Writer {
public:
    uint32_t position() const { return uint32_t(bytes.size()); }
    void byte(uint8_t value) { bytes.push_back(value); }
    void u32(uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            byte(uint8_t(value >> shift));
    }
    void i32(int32_t value) { u32(uint32_t(value)); }
    void f32(float value)
    {
        // Copying the bits into an integer lets the float take the same byte order as the
        // integers.
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        u32(bits);
    }
    void append(const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
    void patchU32(uint32_t at, uint32_t value)
    {
        // The four bytes are assigned by index, not appended, so they must already have been
        // written as a placeholder.
        for (int k = 0; k < 4; ++k)
            bytes[at + k] = uint8_t(value >> (24 - 8 * k));
    }

    Bytes bytes;
};

uint32_t ceilDiv(int64_t a, int64_t b)
{
    // Rounds up for a non-negative a and a positive b: 17 over 8 gives (17 + 7) / 8 = 3.
    return uint32_t((a + b - 1) / b);
}

}  // namespace

uint32_t codeBlockCount(const Record& record, const BandBlock& band)
{
    // A zero size would divide by zero below, and a negative one would give a meaningless count.
    if (band.codeBlockWidth <= 0 || band.codeBlockHeight <= 0)
        throw std::invalid_argument("the forge needs a positive code-block size");
    // Corners are inclusive, hence the + 1. A record from x 0 to 16 is 17 wide and needs 3 columns
    // of 8.
    return ceilDiv(int64_t(record.x1) - record.x0 + 1, band.codeBlockWidth) *
           ceilDiv(int64_t(record.y1) - record.y0 + 1, band.codeBlockHeight);
}

Layout write(const Image& image)
{
    if (image.subbands.size() != 3 * size_t(image.numLevels) + 1)
        throw std::invalid_argument("the forge needs 3 x numLevels + 1 subbands");
    Layout layout;
    Writer out;
    for (char c : {'m', 's', 'i', 'd'})
        out.byte(uint8_t(c));
    for (uint8_t v : image.version)
        out.byte(v);
    out.u32(image.numBands);
    out.u32(image.numLevels);
    out.u32(image.width);
    out.u32(image.height);
    const uint32_t table = out.position();
    for (size_t i = 0; i < image.subbands.size(); ++i)
        out.u32(0);
    // The end offset sits two bytes past this position, behind its marker, which is why the final
    // patch adds 2.
    const uint32_t endRecord = out.position();
    if (image.endOfData) {
        out.byte(0xFF);
        out.byte(0xD0);
        out.u32(0);
    }

    // Code blocks whose length is known once the next structure has been placed.
    std::vector<CodeBlockPlace*> open;
    // Each waiting place gets the distance from its marker to the given end. The stored pointers
    // hold because every vector on the way to a place reaches its final size before the pointer is
    // taken.
    auto closeOpen = [&](uint32_t end) {
        for (CodeBlockPlace* place : open)
            place->length = end - place->offset;
        open.clear();
    };

    const size_t subbandCount = image.subbands.size();
    layout.subbandOffsets.resize(subbandCount);
    layout.recordPositions.resize(subbandCount);
    layout.bandOffsets.resize(subbandCount);
    layout.codeBlocks.resize(subbandCount);
    for (size_t i = 0; i < subbandCount; ++i) {
        const Subband& subband = image.subbands[i];
        // Closing before the subband marker is written keeps that marker out of the previous code
        // block's length.
        closeOpen(out.position());
        layout.subbandOffsets[i] = out.position();
        out.patchU32(table + 4 * uint32_t(i), out.position());
        out.byte(0xFF);
        out.byte(0xAC);
        out.byte(uint8_t(subband.ditherX));
        out.byte(uint8_t(subband.ditherY));
        out.u32(uint32_t(subband.records.size()));
        // All records of a subband come before its first band block, so their band offsets can
        // only be filled in later from the saved positions.
        for (const Record& record : subband.records) {
            layout.recordPositions[i].push_back(out.position());
            for (uint32_t k = 0; k < image.numBands; ++k)
                out.u32(0);
            out.i32(record.x0);
            out.i32(record.y0);
            out.i32(record.x1);
            out.i32(record.y1);
        }
        layout.bandOffsets[i].resize(subband.records.size());
        layout.codeBlocks[i].resize(subband.records.size());
        for (size_t j = 0; j < subband.records.size(); ++j) {
            const Record& record = subband.records[j];
            layout.bandOffsets[i][j].assign(image.numBands, 0);
            layout.codeBlocks[i][j].resize(image.numBands);
            // A band that is empty, or lies past the end of the record's list, keeps offset 0 in
            // both the stream and the layout.
            for (uint32_t k = 0; k < image.numBands && k < record.bands.size(); ++k) {
                if (!record.bands[k])
                    continue;
                const BandBlock& band = *record.bands[k];
                closeOpen(out.position());
                layout.bandOffsets[i][j][k] = out.position();
                out.patchU32(layout.recordPositions[i][j] + 4 * k, out.position());
                out.byte(0xFF);
                out.byte(0xAA);
                for (uint8_t count : band.counts)
                    out.byte(count);
                out.append(band.symbols);
                out.f32(band.step);
                out.i32(band.codeBlockWidth);
                out.i32(band.codeBlockHeight);
                const uint32_t count = codeBlockCount(record, band);
                const uint32_t offsets = out.position();
                for (uint32_t n = 0; n < count; ++n)
                    out.u32(0);
                auto& places = layout.codeBlocks[i][j][k];
                places.resize(count);
                // The count follows from the geometry, not from the supplied list. A block missing
                // from the list is just its marker, with length 2, and supplied blocks beyond the
                // count are not written.
                for (uint32_t n = 0; n < count; ++n) {
                    closeOpen(out.position());
                    places[n] = {out.position(), 0};
                    out.patchU32(offsets + 4 * n, out.position());
                    out.byte(0xFF);
                    out.byte(0xA3);
                    if (n < band.codeBlocks.size())
                        out.append(band.codeBlocks[n]);
                    open.push_back(&places[n]);
                }
            }
        }
    }
    // The last code block ends here, so the trailer bytes do not count towards its length, and
    // endOffset points at the first of them.
    closeOpen(out.position());
    layout.endOffset = out.position();
    if (image.endOfData)
        out.patchU32(endRecord + 2, layout.endOffset);
    out.byte(image.trailer[0]);
    out.byte(image.trailer[1]);
    layout.bytes = std::move(out.bytes);
    return layout;
}

}  // namespace PixaTest::Mg2Forge
