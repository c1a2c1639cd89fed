/*
 * Opens a separate library view for each frame and passes it to the frame, which closes it on
 * destruction. The band count, examined once in the frame's constructor, fixes the model, pixel
 * type and bit depth, and the bit depth later selects the row iterator. The georeference is built
 * anew from the view's information record whenever properties are asked for, with the side-file
 * correlations borrowed from the read file coming second. A frame must therefore not outlive its
 * read file.
 */
#include "formats/geospatial/ecw/ecw_read_file.h"

#include "formats/framework/correlation_set.h"
#include "formats/geospatial/ecw/ecw_properties.h"
#include "host/ncsecw/ncsecw.h"

#include <climits>

namespace {

using Attributes = Pixa::DataModelAttributes;

}  // namespace

EcwReadFile::EcwReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                         std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : CommonReadFile(codec, file, std::move(correlations))
{
    m_correlations = takeCorrelations();
}

EcwReadFile::~EcwReadFile() = default;

Pixa::ReadImageFileFrameInterface* EcwReadFile::openFrame(int)
{
    if (numFrames() == 0)
        return nullptr;
    NCSFileView* view = nullptr;
    if (NCScbmOpenFileView(PixaFormats::nativePath(fileSpecifier()).c_str(), &view, nullptr) != NCS_SUCCESS)
        return nullptr;
    NCSFileInfo* info = nullptr;
    // Sizes are ints everywhere past the codec.
    if (NCScbmGetViewFileInfo(view, &info) != NCS_SUCCESS || !info || info->width > INT_MAX ||
        info->height > INT_MAX) {
        // No frame owns the view yet, so this path has to close it itself; returning alone would
        // leak it.
        NCScbmCloseFileViewEx(view, 1);
        return nullptr;
    }
    // From here the frame owns the view. It also keeps a reference to the information record, not
    // a copy, so the record must stay valid as long as the frame.
    return new EcwReadFileFrame(view, *info, m_correlations.get());
}

EcwReadFileFrame::EcwReadFileFrame(NCSFileView* view, const NCSFileInfo& info,
                                   Pixa::FormatCodecPropertySetIterator* correlations)
    : m_correlations(correlations), m_info(info)
{
    m_view.handle = view;
    switch (info.bands) {
    case 1:
        m_dataModel = Attributes::kGrayModel;
        m_pixelType = Attributes::kEightBit;
        m_bitsPerPixel = 8;
        break;
    case 3:
        m_dataModel = Attributes::kRgbModel;
        m_pixelType = Attributes::kThirtyTwoBit;
        m_bitsPerPixel = 24;
        break;
    // Two bands, or four and more, still make a frame with size and properties, but the 64 set
    // here matches no row iterator.
    default:
        m_dataModel = Attributes::kGeneric;
        m_pixelType = Attributes::kSixtyFourBit;
        m_bitsPerPixel = 64;
        break;
    }
    // The casts cannot overflow for frames made by openFrame, which refuses sizes above INT_MAX.
    PixaFormats::readSideFiles(m_correlations, {int(info.height), int(info.width)});
}

EcwReadFileFrame::~EcwReadFileFrame()
{
    // Row iterators made by this frame read through the same view, so they must be finished with
    // before the frame is destroyed.
    NCScbmCloseFileViewEx(m_view.handle, 1);
}

int EcwReadFileFrame::frameNumber()
{
    return 0;
}

void EcwReadFileFrame::getSize(int& height, int& width)
{
    height = int(m_info.height);
    width = int(m_info.width);
}

int EcwReadFileFrame::dataModelType()
{
    return m_dataModel;
}

Pixa::DataModelAttributes::PixelType EcwReadFileFrame::pixelType()
{
    return Pixa::DataModelAttributes::PixelType(m_pixelType);
}

int EcwReadFileFrame::bitsPerPixel()
{
    return m_bitsPerPixel;
}

int EcwReadFileFrame::orientation()
{
    return 0;
}

int EcwReadFileFrame::numPaletteEntries()
{
    return 0;
}

void EcwReadFileFrame::getPalette(int, unsigned char*) {}

Pixa::RowIteratorInterface* EcwReadFileFrame::createRowIterator()
{
    if (m_bitsPerPixel == 8)
        return new EcwRowIteratorUC_8_8(m_view, int(m_info.height), int(m_info.width));
    // The 24 counts the three decoded bands, while the pixel type reported for the same frame is
    // thirty-two-bit.
    if (m_bitsPerPixel == 24)
        return new EcwRowIteratorUC_24_32(m_view, int(m_info.height), int(m_info.width));
    return nullptr;
}

bool EcwReadFileFrame::isTiled(int&, int&)
{
    return false;
}

Pixa::FormatCodecPropertySetIterator* EcwReadFileFrame::createPropertySetIterator()
{
    auto* set = new EcwPropertySetIterator;
    // Appended before the side files, so the set has the same preference as getPropertyByKind.
    if (const EcwCorrelation own(m_info); own.isValid())
        set->append(own);
    PixaFormats::appendValidCorrelations(m_correlations, *set);
    // With no valid correlation from either source the answer is null rather than an empty set, so
    // callers must test for it.
    if (set->numProperties() == 0) {
        delete set;
        return nullptr;
    }
    set->start();
    return set;
}

Pixa::FormatCodecPropertyInterface* EcwReadFileFrame::getProperty(const Pixa::StringBuffer&)
{
    return nullptr;
}

Pixa::FormatCodecPropertyInterface* EcwReadFileFrame::getPropertyByKind(int propertyId)
{
    if (propertyId != Pixa::FormatCodecPropertyInterface::kCorrelationId)
        return nullptr;
    // An invalid correlation is freed when the if ends and the side files are tried next; a valid
    // one is released to the caller, who then owns it.
    if (auto own = std::make_unique<EcwCorrelation>(m_info); own->isValid())
        return own.release();
    return PixaFormats::firstValidCorrelation(m_correlations);
}

bool EcwReadFileFrame::nearestSubSampling(const Pixa::Size& fullSize, const Pixa::Size& wanted, Pixa::Size& below,
                                          Pixa::Size& atLeast)
{
    // Both directions must shrink. For a full size of 1000 by 800, a request for 500 by 400 is
    // granted, but 500 by 800 falls back to the full size, as does a width or height below 1.
    const bool smaller = wanted.width >= 1 && wanted.height >= 1 && wanted.width < fullSize.width &&
                         wanted.height < fullSize.height;
    below = smaller ? wanted : fullSize;
    // Both answers are the same size because the library can decode the exact one asked for,
    // leaving no nearest steps to choose between.
    atLeast = below;
    return true;
}
