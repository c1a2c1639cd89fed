/*
 * Opens a BMP and presents its image as a frame. Opening reads the headers first and builds a
 * frame when they prove usable. The frame keeps its own copy of the layout and settles data model,
 * pixel type and bit flipping once, in its constructor; those choices and the stored depth then
 * decide which row iterator is created. Density is worked out from the layout on each request,
 * while correlations come from the side-file set the frame took over.
 */
#include "formats/raster/bmp/bmp_read_file.h"

#include "formats/framework/correlation_set.h"
#include "formats/framework/module_functions.h"
#include "formats/raster/bmp/bmp_properties.h"
#include "formats/raster/bmp/bmp_row_iterators.h"

#include <algorithm>
#include <cstring>

using Pixa::DataModelAttributes;
using PixaFormats::BmpCheck;
using PixaFormats::BmpLayout;

namespace {

// True when the red, green and blue of each entry equal the entry's index, so entry 5 must be 5,
// 5, 5. Dividing the byte position by 3 gives that index. A palette shorter than the depth allows
// passes if the entries it has fit.
bool isGrayRamp(const std::vector<uint8_t>& palette)
{
    for (size_t i = 0; i < palette.size(); ++i)
        if (palette[i] != i / 3)
            return false;
    return true;
}

}  // namespace

BmpReadFile::BmpReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                         std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : CommonReadFile(codec, file, std::move(correlations))
{
}

BmpReadFile::~BmpReadFile() = default;

Pixa::ReadImageFileFrameInterface* BmpReadFile::openFrame(int)
{
    if (!file().isOpen())
        return nullptr;
    BmpLayout layout;
    // A file shorter than its headers say is refused: its sizes cannot be trusted.
    if (PixaFormats::readBmpLayout(file(), layout, true) != BmpCheck::kUsable)
        return nullptr;
    // The correlations are taken after the layout has passed, so a refused open leaves them with
    // the read file.
    return new BmpReadFileFrame(file(), layout, takeCorrelations());
}

BmpReadFileFrame::BmpReadFileFrame(const PixaFormats::FileHandle& file, const BmpLayout& layout,
                                   std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : m_file(file), m_layout(layout), m_correlations(std::move(correlations))
{
    switch (m_layout.bitsPerPixel) {
    case 1:
        m_dataModelType = DataModelAttributes::kBitonalModel;
        // A palette of black then white differs from the one tested below, so it sets m_invert.
        m_pixelType = DataModelAttributes::kOneBit;
        // Stored bits are delivered as they are only when 0 is white and 1 black.
        m_invert = m_layout.palette != std::vector<uint8_t>{255, 255, 255, 0, 0, 0};
        break;
    case 4:
    case 8:
        m_dataModelType = isGrayRamp(m_layout.palette) ? DataModelAttributes::kGrayModel
                                                       : DataModelAttributes::kPaletteModel;
        m_pixelType = DataModelAttributes::kEightBit;
        break;
    default:
        m_dataModelType = DataModelAttributes::kRgbModel;
        m_pixelType = DataModelAttributes::kThirtyTwoBit;
        break;
    }
    PixaFormats::ImageGeometry image{m_layout.rows, m_layout.columns};
    if (hasDensity()) {
        // Metres per pixel.
        image.hasPixelSize = true;
        // hasDensity() has checked x alone; the lower limit of 1 keeps a y density of 0 or -1 from
        // giving a division by zero or a negative size.
        image.pixelSize = Pixa::Vector2d(1.0 / m_layout.xDensity, 1.0 / std::max(m_layout.yDensity, 1));
        image.units = Pixa::FormatCodecCorrelation::kMeters;
    }
    // This comes last because the side files are read against the size and pixel size gathered
    // above.
    PixaFormats::readSideFiles(m_correlations.get(), image);
}

BmpReadFileFrame::~BmpReadFileFrame() = default;

int BmpReadFileFrame::frameNumber()
{
    return 1;
}

void BmpReadFileFrame::getSize(int& height, int& width)
{
    height = m_layout.rows;
    width = m_layout.columns;
}

int BmpReadFileFrame::dataModelType()
{
    return m_dataModelType;
}

DataModelAttributes::PixelType BmpReadFileFrame::pixelType()
{
    return m_pixelType;
}

int BmpReadFileFrame::bitsPerPixel()
{
    // 16- and 32-bit pixels are delivered as three 8-bit channels and a filler byte, hence 24.
    return m_layout.bitsPerPixel == 16 || m_layout.bitsPerPixel == 32 ? 24 : m_layout.bitsPerPixel;
}

int BmpReadFileFrame::orientation()
{
    return 0;
}

int BmpReadFileFrame::numPaletteEntries()
{
    return m_layout.paletteEntries();
}

void BmpReadFileFrame::getPalette(int count, unsigned char* rgb)
{
    if (!rgb || count < 1)
        return;
    const size_t bytes = 3 * size_t(count);
    // Asking for 256 entries of a 16-entry palette copies 48 bytes and clears the other 720.
    const size_t known = std::min(bytes, m_layout.palette.size());
    std::memcpy(rgb, m_layout.palette.data(), known);
    std::memset(rgb + known, 0, bytes - known);
}

Pixa::RowIteratorInterface* BmpReadFileFrame::createRowIterator()
{
    // Each call makes a new iterator with its own copy of the layout but a reference to the open
    // file, so it depends on the read file staying alive, not on this frame.
    switch (m_layout.bitsPerPixel) {
    case 1:
        return new BmpRowIterator_1_1(m_file, m_layout, m_invert);
    case 4:
        return new BmpRowIterator_4_8(m_file, m_layout, m_dataModelType == DataModelAttributes::kGrayModel);
    case 8:
        return new BmpRowIterator_8_8(m_file, m_layout);
    case 16:
        return new BmpRowIterator_bf16_32(m_file, m_layout);
    case 24:
        return new BmpRowIterator_24_32(m_file, m_layout);
    case 32:
        return new BmpRowIterator_32_32(m_file, m_layout);
    default:
        return nullptr;
    }
}

bool BmpReadFileFrame::isTiled(int&, int&)
{
    return false;
}

Pixa::FormatCodecPropertySetIterator* BmpReadFileFrame::createPropertySetIterator()
{
    auto* set = new BmpPropertySetIterator();
    if (hasDensity())
        set->append(BmpDensityProperty::fromPixelsPerMetre(m_layout.xDensity, m_layout.yDensity));
    PixaFormats::appendValidCorrelations(m_correlations.get(), *set);
    return set;
}

Pixa::FormatCodecPropertyInterface* BmpReadFileFrame::getProperty(const Pixa::StringBuffer& name)
{
    if (!hasDensity())
        return nullptr;
    // The name is loaded from resources, so a density has to be built before names can be
    // compared. It is a local, which is why a clone is returned.
    auto density = BmpDensityProperty::fromPixelsPerMetre(m_layout.xDensity, m_layout.yDensity);
    return Pixa::stringBuffersEqual(density.getName(), name) ? density.clone() : nullptr;
}

Pixa::FormatCodecPropertyInterface* BmpReadFileFrame::getPropertyByKind(int propertyId)
{
    // Without a usable density this test fails and the request ends in null.
    if (propertyId == Pixa::FormatCodecPropertyInterface::kDensityId && hasDensity())
        return BmpDensityProperty::fromPixelsPerMetre(m_layout.xDensity, m_layout.yDensity).clone();
    if (propertyId == Pixa::FormatCodecPropertyInterface::kCorrelationId)
        return PixaFormats::firstValidCorrelation(m_correlations.get());
    return nullptr;
}
