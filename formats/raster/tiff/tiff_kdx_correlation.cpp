/*
 * Finds a correlation record by following offsets through an open TIFF: the private tag gives a
 * directory, an entry of it gives a block, and four doubles in that block build the correlation
 * object. Directory fields are swapped to the host's byte order when the file's differs, while the
 * record's doubles are little-endian in every file.
 */
#include "formats/raster/tiff/tiff_kdx_correlation.h"

#include "formats/framework/module_functions.h"
#include "formats/raster/tiff/tiff_properties.h"

#include <tiffio.h>

#include <array>
#include <cmath>
#include <cstring>

TiffKdxCorrelation::TiffKdxCorrelation(double x, double y, double scale, double density)
{
    loadResourceString(14199, m_name);
    loadResourceString(14200, m_description);
    m_insertionPoint = Pixa::Point3d{x, y, 0};
    m_scale = Pixa::Vector2d(scale, scale);
    m_rotation = 0;
    // The density must have a finite inverse, which readKdxCorrelation checks before it constructs
    // one; 300 gives 1/300 inch on both axes.
    m_resolution = Pixa::Vector2d(1 / density, 1 / density);
    m_resolutionUnits = kInches;
    m_valid = true;
}

TiffKdxCorrelation::TiffKdxCorrelation(const TiffKdxCorrelation& other) = default;
TiffKdxCorrelation::~TiffKdxCorrelation() = default;

Pixa::FormatCodecPropertyInterface* TiffKdxCorrelation::clone() const
{
    return new TiffKdxCorrelation(*this);
}

namespace PixaFormats {

namespace {

// Reads through the TIFF's own file procedures, as libtiff reads the file.
bool readAt(TIFF* tif, uint64_t offset, void* buffer, size_t bytes)
{
    // This moves the position of the handle's stream and does not put it back. A short read counts
    // as a failure.
    const thandle_t file = TIFFClientdata(tif);
    return TIFFGetSeekProc(tif)(file, toff_t(offset), SEEK_SET) == toff_t(offset) &&
           TIFFGetReadProc(tif)(file, buffer, tmsize_t(bytes)) == tmsize_t(bytes);
}

double littleEndianDouble(const uint8_t* bytes)
{
    uint64_t bits = 0;
    // Starting from the last byte makes the result independent of the host's byte order: six zero
    // bytes, then F0 3F, give 0x3FF0000000000000, which is 1.0.
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | bytes[i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

struct Entry {
    uint16_t id;
    uint16_t type;
    uint32_t count;
    uint32_t offset;
};

Entry entryFrom(TIFF* tif, const uint8_t (&bytes)[12])
{
    Entry e;
    std::memcpy(&e.id, bytes, 2);
    std::memcpy(&e.type, bytes + 2, 2);
    std::memcpy(&e.count, bytes + 4, 4);
    std::memcpy(&e.offset, bytes + 8, 4);
    if (TIFFIsByteSwapped(tif)) {
        TIFFSwabShort(&e.id);
        TIFFSwabShort(&e.type);
        TIFFSwabLong(&e.count);
        TIFFSwabLong(&e.offset);
    }
    return e;
}

}  // namespace

std::unique_ptr<TiffKdxCorrelation> readKdxCorrelation(TIFF* tif, const TiffPrivateTag& tag)
{
    uint32_t directory = 0;
    // Type and count are checked before the copy, as there is room here for just one 32-bit value.
    if (tag.fieldType() != TIFF_LONG || tag.valueCount() != 1 || !tag.copyValue(&directory) ||
        directory == 0)
        return nullptr;
    uint16_t entries = 0;
    if (!readAt(tif, directory, &entries, sizeof entries))
        return nullptr;
    if (TIFFIsByteSwapped(tif))
        TIFFSwabShort(&entries);
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t bytes[12];
        // Entries follow the two-byte count: for a directory at 1000, they start at 1002, 1014 and
        // so on. The sum is made in 64 bits so that an offset near 4 GiB does not wrap.
        if (!readAt(tif, uint64_t(directory) + 2 + 12 * uint64_t(i), bytes, sizeof bytes))
            return nullptr;
        const Entry entry = entryFrom(tif, bytes);
        if (entry.id != 14 && entry.id != 18)
            continue;
        std::array<uint8_t, 264> block;
        const size_t blockBytes = entry.id == 14 ? 264 : 256;
        // An unreadable block only passes over its entry, and a later 14 or 18 may still serve; an
        // unreadable entry ends the search.
        if (!readAt(tif, entry.offset, block.data(), blockBytes))
            continue;
        // Past the 8 leading bytes of entry 14, both kinds leave 256 bytes laid out alike: x at 0,
        // y at 8, scale at 16, density at 24.
        const uint8_t* record = block.data() + (entry.id == 14 ? 8 : 0);
        const double density = littleEndianDouble(record + 24);
        // A density of 0 (or one too small to invert) gives no resolution at all.
        if (density == 0 || !std::isfinite(1 / density))
            return nullptr;
        return std::make_unique<TiffKdxCorrelation>(littleEndianDouble(record), littleEndianDouble(record + 8),
                                                    littleEndianDouble(record + 16), density);
    }
    return nullptr;
}

}  // namespace PixaFormats
