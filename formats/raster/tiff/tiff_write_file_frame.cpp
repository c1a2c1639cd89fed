/*
 * Turns the size, depths, palette and properties given for a frame into tags of the TIFF's current
 * directory, and tells the file writer how the rows must be packed to match. Most of the state
 * lives in the directory itself: properties write their tags at once, and writtenBits and
 * invertsSamples read the tags back. The basic layout is set once, by the first call that needs
 * it, so the data model and both depths have to be given before then. The TIFF handle belongs to
 * TiffWriteFile and must outlive the frame's use of it.
 */
#include "formats/raster/tiff/tiff_write_file_frame.h"

#include "formats/raster/tiff/tiff_property_set.h"
#include "imaging/core/codec/format_codec_correlation.h"

#include <tiffio.h>

#include <algorithm>
#include <vector>

namespace {

// The two depths to which the row packers reduce 8-bit pixels.
bool isTiffPackedDepth(int bits)
{
    return bits == 4 || bits == 2;
}

// Restarts the set and returns the first match, or null. The result belongs to the set, so callers
// clone it while the set still exists.
const Pixa::FormatCodecPropertyInterface* findByName(Pixa::FormatCodecPropertySetIterator& set,
                                                     const Pixa::StringBuffer& name)
{
    for (set.start(); !set.endOfList(); set.step())
        if (Pixa::stringBuffersEqual(set.current()->getName(), name))
            return set.current();
    return nullptr;
}

}  // namespace

TiffWriteFileFrame::TiffWriteFileFrame(TIFF* tif,
                                       std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : CommonWriteFileFrame(std::move(correlations), std::make_unique<TiffFormatCodecPropertySetIterator>()),
      m_tif(tif)
{
}

TiffWriteFileFrame::~TiffWriteFileFrame() = default;

// Negative sizes become 0, since a cast of -1 to uint32_t would give 4294967295.
void TiffWriteFileFrame::setSize(int height, int width)
{
    CommonWriteFileFrame::setSize(height, width);
    TIFFSetField(m_tif, TIFFTAG_IMAGEWIDTH, uint32_t(std::max(width, 0)));
    TIFFSetField(m_tif, TIFFTAG_IMAGELENGTH, uint32_t(std::max(height, 0)));
}

// The depth is kept twice because setProperty raises m_bitsUsed to 32 for an alpha channel;
// resetProperties goes back to the given one. No tag changes here once the fields are prepared.
void TiffWriteFileFrame::setBitsUsed(int bits)
{
    m_bitsUsed = bits;
    m_givenStoredBits = bits;
}

void TiffWriteFileFrame::setNumPaletteEntries(int count)
{
    m_paletteEntries = count;
}

// The directory's sample layout from the data model and the two depths. Gray levels and
// palette indexes of 4 or 2 bits are stored packed; everything else as the rows come.
void TiffWriteFileFrame::prepareFields()
{
    // A second run would overwrite tags that properties have set since, such as a changed
    // photometric interpretation.
    if (m_fieldsPrepared)
        return;
    m_fieldsPrepared = true;
    uint16_t bits = uint16_t(std::clamp(m_bitsPerPixel, 0, 0xFFFF));
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    switch (m_dataModelType) {
    // Colour is stored with 8 bits a sample whatever the row's pixel size; setSamples decides
    // between three and four samples.
    case 1:
        bits = 8;
        photometric = PHOTOMETRIC_RGB;
        break;
    case 2:
    case 3:
        // With 8-bit rows, 4 used bits are stored as 4, while 6 used bits stay at 8.
        if (isTiffPackedDepth(m_bitsUsed))
            bits = uint16_t(m_bitsUsed);
        photometric = m_dataModelType == 2 ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_MINISBLACK;
        break;
    case 4:
        break;
    default:
        if (m_bitsPerPixel == 8 && isTiffPackedDepth(m_bitsUsed)) {
            bits = uint16_t(m_bitsUsed);
        } else if (m_bitsPerPixel != m_bitsUsed) {
            // Written as 0.0 because the argument is variadic and libtiff reads a double there.
            TIFFSetField(m_tif, TIFFTAG_SMINSAMPLEVALUE, 0.0);
            TIFFSetField(m_tif, TIFFTAG_SMAXSAMPLEVALUE, double(uint64_t(1) << std::clamp(m_bitsUsed, 0, 63)));
        }
        break;
    }
    // The writer passes whole rows with their samples interleaved, never one plane per sample.
    TIFFSetField(m_tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(m_tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(m_tif, TIFFTAG_BITSPERSAMPLE, bits);
    setSamples();
}

// libtiff refuses more extra samples than there are samples, so the count of 4 is set before the
// alpha entry. The other branch clears the extra samples first, which matters when resetProperties
// goes back from a layout with alpha.
void TiffWriteFileFrame::setSamples()
{
    if (m_dataModelType == 1 && m_bitsUsed == 32) {
        const uint16_t alpha[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(m_tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(4));
        TIFFSetField(m_tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), alpha);
    } else {
        TIFFSetField(m_tif, TIFFTAG_EXTRASAMPLES, uint16_t(0), nullptr);
        TIFFSetField(m_tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(m_dataModelType == 1 ? 3 : 1));
    }
}

// Read from the tags, so that what a property wrote there counts too. Three samples of 8 bits give
// 24, four give 32; writeFrame fails the frame if this exceeds the bits of a row's pixel.
int TiffWriteFileFrame::writtenBits()
{
    prepareFields();
    uint16_t bits = 0;
    uint16_t samples = 0;
    TIFFGetFieldDefaulted(m_tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(m_tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    return bits * samples;
}

// Rows of model 3 have black as 0 and rows of model 4 have white as 0, as prepareFields declares
// them. When a property has since set the opposite, the samples must be complemented on the way to
// the file.
bool TiffWriteFileFrame::invertsSamples()
{
    prepareFields();
    uint16_t photometric = 0;
    if (!TIFFGetField(m_tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return false;
    return (m_dataModelType == 3 && photometric == PHOTOMETRIC_MINISWHITE) ||
           (m_dataModelType == 4 && photometric == PHOTOMETRIC_MINISBLACK);
}

// Ignored for other models and for a null pointer. The palette length comes from
// setNumPaletteEntries, which must be called before; rgb holds three bytes an entry.
void TiffWriteFileFrame::setPalette(const unsigned char* rgb)
{
    prepareFields();
    if (m_dataModelType != 2 || !rgb)
        return;
    // As many entries as the stored indexes can address, which is what libtiff reads.
    uint16_t bits = 8;
    TIFFGetFieldDefaulted(m_tif, TIFFTAG_BITSPERSAMPLE, &bits);
    const size_t entries = size_t(1) << std::min<uint16_t>(bits, 16);
    std::vector<uint16_t> red(entries, 0);
    std::vector<uint16_t> green(entries, 0);
    std::vector<uint16_t> blue(entries, 0);
    // With 4 stored bits the map has 16 entries: of 20 given ones the last four are dropped, and
    // with 10 given the remaining six stay black.
    const size_t given = std::min(entries, size_t(std::max(m_paletteEntries, 0)));
    // A byte times 257 fills the 16-bit range: readers that scale the map back (ImageMagick,
    // GDAL) get the byte again, white stays 255, and those that take the high byte lose nothing.
    for (size_t i = 0; i < given; ++i) {
        red[i] = uint16_t(rgb[3 * i] * 257);
        green[i] = uint16_t(rgb[3 * i + 1] * 257);
        blue[i] = uint16_t(rgb[3 * i + 2] * 257);
    }
    // libtiff copies the three arrays, so the vectors may go on return.
    TIFFSetField(m_tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
}

// The caller owns the set. The directory's properties come first, then the correlations.
Pixa::FormatCodecPropertySetIterator* TiffWriteFileFrame::newPropertySetIterator()
{
    prepareFields();
    std::unique_ptr<TiffFormatCodecPropertySetIterator> set = makeTiffPropertySet(m_tif, true);
    appendCorrelations(*set, true);
    return set.release();
}

// Looks among the directory's properties only, without the correlations that getPropertyByKind
// also searches. The clone is the caller's; the set it came from is gone on return.
Pixa::FormatCodecPropertyInterface* TiffWriteFileFrame::getProperty(const Pixa::StringBuffer& name)
{
    prepareFields();
    const std::unique_ptr<TiffFormatCodecPropertySetIterator> set = makeTiffPropertySet(m_tif, true);
    const Pixa::FormatCodecPropertyInterface* found = findByName(*set, name);
    return found ? found->clone() : nullptr;
}

Pixa::FormatCodecPropertyInterface* TiffWriteFileFrame::getPropertyByKind(int propertyId)
{
    const std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(newPropertySetIterator());
    const Pixa::FormatCodecPropertyInterface* found = set->getPropertyById(propertyId);
    return found ? found->clone() : nullptr;
}

bool TiffWriteFileFrame::setProperty(const Pixa::FormatCodecPropertyInterface& property)
{
    prepareFields();
    if (const auto* correlation = dynamic_cast<const Pixa::FormatCodecCorrelation*>(&property)) {
        if (property.getId() != Pixa::FormatCodecPropertyInterface::kCorrelationId || !correlation->isValid())
            return false;
        // Only collected here; writeFrame writes the side files after the rows are in the file.
        correlationsToWrite().append(property);
        return true;
    }
    if (const auto* transparency = dynamic_cast<const TiffTransparency*>(&property)) {
        // An alpha channel belongs to colour pixels only; on other pixels the samples
        // would no longer match the rows.
        if (m_bitsUsed < 24 || m_dataModelType != 1)
            return false;
        m_bitsUsed = 32;
        transparency->writeTag(m_tif);
        return true;
    }
    // Only gray rows can be complemented to suit another interpretation, so for other models a
    // change would alter what the pixels mean.
    if (dynamic_cast<const TiffPhotometricInterpretation*>(&property) && m_dataModelType != 3 &&
        m_dataModelType != 4)
        return false;
    if (const auto* tiffProperty = dynamic_cast<const TiffProperty*>(&property)) {
        tiffProperty->writeTag(m_tif);
        return true;
    }
    return false;
}

void TiffWriteFileFrame::resetProperties()
{
    replaceCorrelationsToWrite(std::make_unique<TiffFormatCodecPropertySetIterator>());
    std::vector<uint32_t> tags;
    // The tags are collected before any is unset, since unsetting one shortens the list being
    // walked.
    for (int i = 0, n = TIFFGetTagListCount(m_tif); i < n; ++i)
        tags.push_back(TIFFGetTagListEntry(m_tif, i));
    // libtiff's list holds custom tags only, so these built-in ones are named. The image size is
    // not among them and stays.
    for (uint32_t tag : {TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION, TIFFTAG_RESOLUTIONUNIT, TIFFTAG_SUBFILETYPE,
                         TIFFTAG_FILLORDER, TIFFTAG_MINSAMPLEVALUE, TIFFTAG_MAXSAMPLEVALUE, TIFFTAG_ROWSPERSTRIP})
        tags.push_back(tag);
    for (uint32_t tag : tags)
        TIFFUnsetField(m_tif, tag);
    TIFFSetField(m_tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // Has to come before prepareFields, which takes the stored depth and the number of samples
    // from it.
    m_bitsUsed = m_givenStoredBits;
    // If the layout was never set, it is left to the first call that needs it, as the depths may
    // still change.
    if (m_fieldsPrepared) {
        m_fieldsPrepared = false;
        prepareFields();
    }
}
