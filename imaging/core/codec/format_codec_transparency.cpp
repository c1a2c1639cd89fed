/*
 * Stores one table of transparency data as raw bytes, of the kind given at construction: key
 * colors, palette alphas or gray alphas. The setters pass their entry width to replaceTable; a
 * setter for another kind changes nothing, and a getter for another kind returns false. Key colors
 * also remember their width in bits, and are read back only in that width.
 */
#include "imaging/core/codec/format_codec_transparency.h"

#include "imaging/core/codec/format_codec_property_p.h"

#include <climits>
#include <cstring>

namespace Pixa {

FormatCodecTransparency::FormatCodecTransparency(int kind)
    : FormatCodecPropertyInterface(kTransparencyId, kStructuredData, 1), m_kind(kind)
{
}

PIXA_DEFINE_PROPERTY_VALUE(FormatCodecTransparency)

int FormatCodecTransparency::getKind() const
{
    return m_kind;
}

int FormatCodecTransparency::getNumEntries() const
{
    return m_count;
}

int FormatCodecTransparency::getBitsPerEntry() const
{
    return m_bitsPerEntry;
}

// Copies the whole table, so out must have room for every entry held. The right kind with an empty
// table returns true and writes nothing.
bool FormatCodecTransparency::copyTable(int kind, void* out) const
{
    if (m_kind != kind)
        return false;
    // The data pointer of an empty vector may be null, which memcpy must not be given.
    if (!m_table.empty())
        std::memcpy(out, m_table.data(), m_table.size());
    return true;
}

bool FormatCodecTransparency::copyKeyColors(int bitsPerEntry, void* out) const
{
    // Three colors stored with 16 bits each are refused to a 32-bit caller, and an empty table is
    // refused too; out is not written in either case.
    return m_count >= 1 && m_bitsPerEntry == bitsPerEntry && copyTable(kKeyColors, out);
}

bool FormatCodecTransparency::getKeyColors(uint64_t* colors) const
{
    return copyKeyColors(64, colors);
}

bool FormatCodecTransparency::getKeyColors(uint32_t* colors) const
{
    return copyKeyColors(32, colors);
}

bool FormatCodecTransparency::getKeyColors(uint16_t* colors) const
{
    return copyKeyColors(16, colors);
}

bool FormatCodecTransparency::getKeyColors(unsigned char* rgb) const
{
    return copyKeyColors(24, rgb);
}

// Reads tables stored as packed 24-bit triples: color 2 comes from bytes 6 to 8. With no entries
// it returns true and writes nothing.
bool FormatCodecTransparency::getKeyColors(RgbColor* colors) const
{
    if (m_kind != kKeyColors || m_bitsPerEntry != 24)
        return false;
    for (int32_t i = 0; i < m_count; ++i) {
        const unsigned char* entry = &m_table[3 * static_cast<size_t>(i)];
        colors[i] = RgbColor(entry[0], entry[1], entry[2], 0);
    }
    return true;
}

// The old table goes whatever the new count. A negative count, one whose byte size would
// not fit an int, or entries missing altogether leave an empty table, so that the count
// always describes the bytes held.
void FormatCodecTransparency::replaceTable(int kind, int count, int bitsPerEntry,
                                           int bytesPerEntry, const void* entries)
{
    if (m_kind != kind)
        return;
    // Dividing keeps the test itself from overflowing: with 8-byte entries and a 32-bit int, a
    // count of 268435455 fits and 268435456 does not.
    const bool fits = count > 0 && count <= INT_MAX / bytesPerEntry && entries;
    m_count = fits ? count : 0;
    m_bitsPerEntry = bitsPerEntry;
    m_table.clear();
    if (fits) {
        const auto* bytes = static_cast<const unsigned char*>(entries);
        m_table.assign(bytes, bytes + static_cast<size_t>(count) * bytesPerEntry);
    }
}

void FormatCodecTransparency::setKeyColors(int count, const uint64_t* colors)
{
    replaceTable(kKeyColors, count, 64, sizeof *colors, colors);
}

void FormatCodecTransparency::setKeyColors(int count, const uint32_t* colors)
{
    replaceTable(kKeyColors, count, 32, sizeof *colors, colors);
}

void FormatCodecTransparency::setKeyColors(int count, const uint16_t* colors)
{
    replaceTable(kKeyColors, count, 16, sizeof *colors, colors);
}

void FormatCodecTransparency::setKeyColors(int count, const unsigned char* rgb)
{
    replaceTable(kKeyColors, count, 24, 3, rgb);
}

bool FormatCodecTransparency::getPaletteAlphas(unsigned char* alphas) const
{
    return copyTable(kPaletteAlphas, alphas);
}

// Reads kAlphaEntries bytes, so alphas must hold that many; null empties the table. The 0 is the
// width that getBitsPerEntry then reports.
void FormatCodecTransparency::setPaletteAlphas(const unsigned char* alphas)
{
    replaceTable(kPaletteAlphas, kAlphaEntries, 0, 1, alphas);
}

bool FormatCodecTransparency::getGrayAlphas(unsigned char* alphas) const
{
    return copyTable(kGrayAlphas, alphas);
}

void FormatCodecTransparency::setGrayAlphas(const unsigned char* alphas)
{
    replaceTable(kGrayAlphas, kAlphaEntries, 0, 1, alphas);
}

}  // namespace Pixa
