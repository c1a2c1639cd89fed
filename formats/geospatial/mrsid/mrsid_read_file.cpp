/*
 * Opens a MrSID image through the kit once and serves it as a single frame. The read file owns the
 * image and the side-file correlations, and frames only borrow them, so it must outlive its
 * frames. A frame settles its pixel format from the colour space when it is built, and that choice
 * decides later which row iterator it can create. Its property methods put the image's own
 * correlation ahead of the side-file ones, and nearestSubSampling turns a wanted size into sizes
 * the file's levels offer.
 */
#include "formats/geospatial/mrsid/mrsid_read_file.h"

#include "formats/framework/correlation_set.h"
#include "formats/framework/file_handle.h"
#include "formats/geospatial/mrsid/mrsid_properties.h"
#include "formats/geospatial/mrsid/mrsid_row_iterators.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/file_specification.h"
#include "mrsid/kit/navigator.h"
#include "mrsid/kit/sid_stream_image.h"

#include <algorithm>
#include <exception>

namespace {

using Attributes = Pixa::DataModelAttributes;

// size / 2^level in integer division; levels past the 32-bit sizes leave nothing.
int32_t reduced(int32_t size, int32_t level)
{
    // Each level halves and rounds down: 1001 at level 3 gives 125, and 5 at level 3 gives 0. The
    // guard also keeps the shift below the width of the type, past which its result is undefined.
    return level >= 31 ? 0 : size >> level;
}

Pixa::Size reducedSize(const Pixa::Size& full, int32_t level)
{
    return Pixa::Size{reduced(full.width, level), reduced(full.height, level)};
}

}  // namespace

MrSidReadFile::MrSidReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                             std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : CommonReadFile(codec, file, std::move(correlations))
{
    // The set went to the base class on construction; it is taken back here so that openFrame can
    // lend the same one to each frame.
    m_correlations = takeCorrelations();
    try {
        m_image = std::make_unique<Nimbrel::SidFileImage>(
            Nimbrel::FileSpecification(PixaFormats::nativePath(file)), 0);
    } catch (const Nimbrel::Exception&) {
    } catch (const std::exception&) {
        // A file the kit cannot open has no frame.
    }
    // Nor has an image whose header gives it no pixels.
    if (m_image && (m_image->getWidth() < 1 || m_image->getHeight() < 1))
        m_image.reset();
}

MrSidReadFile::~MrSidReadFile() = default;

int MrSidReadFile::numFrames()
{
    return m_image ? 1 : 0;
}

Pixa::ReadImageFileFrameInterface* MrSidReadFile::openFrame(int)
{
    if (!m_image)
        return nullptr;
    return new MrSidReadFileFrame(*m_image, m_correlations.get());
}

MrSidReadFileFrame::MrSidReadFileFrame(Nimbrel::SidFileImage& image,
                                       Pixa::FormatCodecPropertySetIterator* correlations)
    : m_image(image), m_correlations(correlations)
{
    const int32_t space = image.getColorSpace().getCode();
    if (space == Nimbrel::kGrayscale) {
        m_dataModel = Attributes::kGrayModel;
        m_pixelType = Attributes::kEightBit;
        m_bitsPerPixel = 8;
    } else if (space == Nimbrel::kRGB) {
        // The 24 bits count the colour alone, while the pixel type is 32-bit because each pixel
        // takes four bytes in a row.
        m_dataModel = Attributes::kRgbModel;
        m_pixelType = Attributes::kThirtyTwoBit;
        m_bitsPerPixel = 24;
    } else {
        // Other colour spaces still get a frame with a size and properties, but its 64 bits make
        // createRowIterator return null.
        m_dataModel = Attributes::kGeneric;
        m_pixelType = Attributes::kSixtyFourBit;
        m_bitsPerPixel = 64;
    }
    // This runs while the frame is built, so it comes before either property method looks at the
    // set.
    PixaFormats::readSideFiles(m_correlations, {image.getHeight(), image.getWidth()});
}

MrSidReadFileFrame::~MrSidReadFileFrame() = default;

int MrSidReadFileFrame::frameNumber()
{
    return 0;
}

void MrSidReadFileFrame::getSize(int& height, int& width)
{
    height = m_image.getHeight();
    width = m_image.getWidth();
}

int MrSidReadFileFrame::dataModelType()
{
    return m_dataModel;
}

Pixa::DataModelAttributes::PixelType MrSidReadFileFrame::pixelType()
{
    return Attributes::PixelType(m_pixelType);
}

int MrSidReadFileFrame::bitsPerPixel()
{
    return m_bitsPerPixel;
}

int MrSidReadFileFrame::orientation()
{
    return 0;
}

int MrSidReadFileFrame::numPaletteEntries()
{
    return 0;
}

void MrSidReadFileFrame::getPalette(int, unsigned char*) {}

Pixa::RowIteratorInterface* MrSidReadFileFrame::createRowIterator()
{
    if (m_bitsPerPixel != 8 && m_bitsPerPixel != 24)
        return nullptr;
    // Each iterator owns its navigator: a second iterator of the frame leaves the first
    // one's window alone.
    try {
        // The navigator works on the read file's image, so an iterator also depends on the read
        // file staying alive.
        auto navigator = std::make_unique<Nimbrel::MrSIDNavigator>(m_image);
        if (m_bitsPerPixel == 8)
            return new MrSidRowIteratorUC_8_8(std::move(navigator), m_image.getHeight(), m_image.getWidth());
        return new MrSidRowIteratorUC_32_32(std::move(navigator), m_image.getHeight(), m_image.getWidth());
    } catch (const Nimbrel::Exception&) {
    } catch (const std::exception&) {
    }
    return nullptr;
}

bool MrSidReadFileFrame::isTiled(int&, int&)
{
    return false;
}

Pixa::FormatCodecPropertySetIterator* MrSidReadFileFrame::createPropertySetIterator()
{
    auto set = std::make_unique<MrSidPropertySetIterator>();
    const MrSidCorrelation own(m_image);
    if (own.isValid())
        set->append(own);
    PixaFormats::appendValidCorrelations(m_correlations, *set);
    // Callers get null rather than an empty set, so they must test the result before using it.
    if (set->numProperties() == 0)
        return nullptr;
    set->start();
    return set.release();
}

Pixa::FormatCodecPropertyInterface* MrSidReadFileFrame::getProperty(const Pixa::StringBuffer&)
{
    return nullptr;
}

Pixa::FormatCodecPropertyInterface* MrSidReadFileFrame::getPropertyByKind(int propertyId)
{
    if (propertyId != Pixa::FormatCodecPropertyInterface::kCorrelationId)
        return nullptr;
    const MrSidCorrelation own(m_image);
    // The local correlation ends with this call, so the caller is given a copy.
    if (own.isValid())
        return own.clone();
    return PixaFormats::firstValidCorrelation(m_correlations);
}

bool MrSidReadFileFrame::nearestSubSampling(const Pixa::Size& fullSize, const Pixa::Size& wanted, Pixa::Size& below,
                                            Pixa::Size& atLeast)
{
    // One dimension at or above full size is enough: for a 1000 × 800 image, a wanted 1200 × 100
    // gives 1000 × 800 for both results.
    if (wanted.width >= fullSize.width || wanted.height >= fullSize.height) {
        below = atLeast = fullSize;
        return true;
    }
    const int32_t levels = m_image.getNumResolutions();
    // A wanted height of 0 or less is below every level: the coarsest serves it.
    if (wanted.height > 0) {
        // From here the height alone picks the level; the wanted width plays no part.
        const double ratio = double(fullSize.height) / wanted.height;
        // The bound of 63 keeps the shift inside a signed 64-bit value.
        for (int32_t i = 0; i < levels && i < 63; ++i) {
            const double scale = double(int64_t(1) << i);
            // Powers of two are exact in a double, so equality is a sound test: height 4096 with
            // 1024 wanted gives ratio 4 and matches level 2.
            if (scale == ratio) {
                below = atLeast = wanted;
                return true;
            }
            // The first scale past the ratio brackets the wanted size. Height 4096 with 1000
            // wanted gives ratio 4.096, so level 3 sets below to 512 and level 2 sets atLeast to
            // 1024.
            if (scale > ratio) {
                below = reducedSize(fullSize, i);
                atLeast = reducedSize(fullSize, std::max(i - 1, 0));
                return true;
            }
        }
    }
    // No level is coarse enough, so both results are the last one: with 4 levels, height 4096
    // gives 512 even when 100 is wanted.
    below = atLeast = reducedSize(fullSize, std::max(levels - 1, 0));
    return true;
}
