/*
 * Opens a PCX file as a single frame and answers questions about it from a copy of the header. The
 * frame's constructor does the order-dependent work: the palette is read first, the data model is
 * chosen from depth and palette, and then the side files are read with the image's geometry. Later
 * calls only look up these results or build new objects from them. Row iterators get the file by
 * reference, a copy of the header and, for 8-bit gray, levels taken from the palette.
 */
#include "formats/raster/pcx/pcx_read_file.h"

#include "formats/framework/correlation_set.h"
#include "formats/raster/pcx/pcx_properties.h"
#include "formats/raster/pcx/pcx_row_iterators.h"

#include <algorithm>
#include <cstring>
#include <memory>

using Pixa::DataModelAttributes;
using PixaFormats::PcxCheck;
using PixaFormats::PcxHeader;

namespace {

// The marker byte 12 and 256 entries at the end of version-5 files of 8 bits.
constexpr int64_t kEndPaletteBytes = 769;
constexpr uint8_t kEndPaletteMarker = 12;

}  // namespace

PcxReadFile::PcxReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                         std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : CommonReadFile(codec, file, std::move(correlations))
{
}

PcxReadFile::~PcxReadFile() = default;

// The header is checked before takeCorrelations is called, so a failed open leaves the
// correlations with the read file.
Pixa::ReadImageFileFrameInterface* PcxReadFile::openFrame(int)
{
    PcxHeader header;
    if (!file().isOpen() || PixaFormats::readPcxHeader(file(), header) != PcxCheck::kUsable)
        return nullptr;
    return new PcxReadFileFrame(file(), header, takeCorrelations());
}

PcxReadFileFrame::PcxReadFileFrame(const PixaFormats::FileHandle& file, const PcxHeader& header,
                                   std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : m_file(file), m_header(header), m_correlations(std::move(correlations))
{
    // Must come before the model is chosen, since the ramp test below looks at m_palette.
    readPalette();
    const int bits = m_header.bitsPerPixel();
    if (bits == 1) {
        m_dataModelType = DataModelAttributes::kBitonalModel;
    } else if (bits == 24) {
        m_dataModelType = DataModelAttributes::kRgbModel;
    } else {
        // A palette whose entry k is (k, k, k) throughout makes the image gray even when the
        // header doesn't say so: bytes 0 to 2 must be 0, bytes 3 to 5 must be 1, and so on. One
        // differing byte makes it a palette image, unless the header declares gray.
        bool ramp = true;
        for (size_t i = 0; i < m_palette.size(); ++i)
            ramp = ramp && m_palette[i] == i / 3;
        m_dataModelType = m_header.grayPalette() || ramp ? DataModelAttributes::kGrayModel
                                                         : DataModelAttributes::kPaletteModel;
    }
    PixaFormats::ImageGeometry image{m_header.rows(), m_header.columns()};
    image.hasPixelSize = true;
    // The size of a pixel is the inverse of the density: 300 dots per inch give 1/300 inch. The
    // test also keeps a zero density out of the division.
    if (hasDensity())
        image.pixelSize = Pixa::Vector2d(1.0 / m_header.horizontalDpi(), 1.0 / m_header.verticalDpi());
    image.units = Pixa::FormatCodecCorrelation::kInches;
    PixaFormats::readSideFiles(m_correlations.get(), image);
}

PcxReadFileFrame::~PcxReadFileFrame() = default;

// Leaves m_palette empty for 24 bits, else with 2, 16 or 256 entries for 1, 4 or 8 bits, and sets
// m_endPalette when the entries came from the end of the file.
void PcxReadFileFrame::readPalette()
{
    const int bits = m_header.bitsPerPixel();
    if (bits == 24)
        return;
    m_palette.assign(3 * (size_t(1) << bits), 0);
    const int64_t size = m_file.size();
    if (bits == 8 && m_header.version() == 5 && size >= PixaFormats::kPcxHeaderBytes + kEndPaletteBytes) {
        // The + 1 steps over the marker byte: in a file of 10000 bytes the marker is at 9231 and
        // the entries start at 9232. The marker itself is not looked at here; createRowIterator
        // does that.
        m_endPalette = m_file.readExactly(size - kEndPaletteBytes + 1, m_palette.data(), m_palette.size());
        if (m_endPalette)
            return;
    }
    // The header's 16 entries; for 8 bits without a palette at the end, the others black.
    std::memcpy(m_palette.data(), m_header.headerPalette(), std::min<size_t>(m_palette.size(), 48));
    // Two equal entries would make both pixel values look the same, so the second is lowered by
    // one per channel. In an all-zero palette it wraps from 0 to 255, which gives black and white;
    // two white entries become 255 and 254.
    if (bits == 1 && std::equal(m_palette.begin(), m_palette.begin() + 3, m_palette.begin() + 3))
        for (size_t c = 3; c < 6; ++c)
            m_palette[c] = uint8_t(m_palette[c] - 1);
}

int PcxReadFileFrame::frameNumber()
{
    return 1;
}

void PcxReadFileFrame::getSize(int& height, int& width)
{
    height = m_header.rows();
    width = m_header.columns();
}

int PcxReadFileFrame::dataModelType()
{
    return m_dataModelType;
}

// The type of the delivered pixels, not of the stored ones: 4-bit pixels come out as a byte each
// and 24-bit ones as four bytes, while bitsPerPixel still reports 4 and 24.
DataModelAttributes::PixelType PcxReadFileFrame::pixelType()
{
    switch (m_header.bitsPerPixel()) {
    case 1:
        return DataModelAttributes::kOneBit;
    case 24:
        return DataModelAttributes::kThirtyTwoBit;
    default:
        return DataModelAttributes::kEightBit;
    }
}

int PcxReadFileFrame::bitsPerPixel()
{
    return m_header.bitsPerPixel();
}

int PcxReadFileFrame::orientation()
{
    return 0;
}

int PcxReadFileFrame::numPaletteEntries()
{
    return int(m_palette.size() / 3);
}

// Fills all of the caller's 3 * count bytes: asked for 256 entries of a 16-entry palette, it
// copies 48 bytes and zeroes the other 720. A 24-bit frame has no entries, so the result is all
// zeros.
void PcxReadFileFrame::getPalette(int count, unsigned char* rgb)
{
    if (!rgb || count < 1)
        return;
    const size_t bytes = 3 * size_t(count);
    const size_t known = std::min(bytes, m_palette.size());
    std::memcpy(rgb, m_palette.data(), known);
    std::memset(rgb + known, 0, bytes - known);
}

// The caller owns the returned iterator, which reads through this frame's file reference. The
// depth picks the class, and the gray model decides whether indexes are turned into levels.
Pixa::RowIteratorInterface* PcxReadFileFrame::createRowIterator()
{
    const bool gray = m_dataModelType == DataModelAttributes::kGrayModel;
    std::unique_ptr<PcxRowIteratorUC> rows;
    switch (m_header.bitsPerPixel()) {
    case 1:
        rows = std::make_unique<PcxRowIterator_1_1>(m_file, m_header);
        break;
    case 4:
        rows = std::make_unique<PcxRowIterator_4_8>(m_file, m_header, gray);
        break;
    case 8: {
        // Stays empty for palette images, which tells the iterator to deliver the indexes as they
        // are.
        std::vector<uint8_t> levels;
        for (size_t i = 0; gray && i < 256; ++i)
            levels.push_back(m_palette[3 * i]);
        rows = std::make_unique<PcxRowIterator_8_8>(m_file, m_header, std::move(levels));
        break;
    }
    case 24:
        rows = std::make_unique<PcxRowIterator_24_32>(m_file, m_header);
        break;
    default:
        return nullptr;
    }
    // The palette after its marker is no image data: a file cut short in its rows would
    // otherwise read the palette as its last rows.
    uint8_t marker = 0;
    const int64_t paletteStart = m_file.size() - kEndPaletteBytes;
    // The limit is set only if the marker is really there; without it the iterator reads on
    // without a limit and skips its padding check on the last row.
    if (m_endPalette && m_file.readExactly(paletteStart, &marker, 1) && marker == kEndPaletteMarker)
        rows->setDataEnd(paletteStart);
    return rows.release();
}

bool PcxReadFileFrame::isTiled(int&, int&)
{
    return false;
}

Pixa::FormatCodecPropertySetIterator* PcxReadFileFrame::createPropertySetIterator()
{
    auto* set = new PcxPropertySetIterator();
    if (hasDensity())
        set->append(PcxDensityProperty(m_header.horizontalDpi(), m_header.verticalDpi()));
    PixaFormats::appendValidCorrelations(m_correlations.get(), *set);
    return set;
}

// Builds the density first to learn its name, then hands out a clone the caller owns. Correlations
// are not found by name, only by kind.
Pixa::FormatCodecPropertyInterface* PcxReadFileFrame::getProperty(const Pixa::StringBuffer& name)
{
    if (!hasDensity())
        return nullptr;
    PcxDensityProperty density(m_header.horizontalDpi(), m_header.verticalDpi());
    return Pixa::stringBuffersEqual(density.getName(), name) ? density.clone() : nullptr;
}

Pixa::FormatCodecPropertyInterface* PcxReadFileFrame::getPropertyByKind(int propertyId)
{
    if (propertyId == Pixa::FormatCodecPropertyInterface::kDensityId && hasDensity())
        return new PcxDensityProperty(m_header.horizontalDpi(), m_header.verticalDpi());
    if (propertyId == Pixa::FormatCodecPropertyInterface::kCorrelationId)
        return PixaFormats::firstValidCorrelation(m_correlations.get());
    return nullptr;
}
