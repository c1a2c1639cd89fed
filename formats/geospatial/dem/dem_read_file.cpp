#include "formats/geospatial/dem/dem_read_file.h"

#include "formats/framework/correlation_set.h"
#include "formats/framework/property_lookup.h"
#include "formats/geospatial/dem/dem_properties.h"
#include "formats/geospatial/dem/dem_row_iterators.h"

namespace {

constexpr int kFrames = 2;
// Frame 2 is answered like the thumbnail frame 1.
constexpr int kLastFrameIndex = 2;

}  // namespace

DemReadFile::DemReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                         std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : CommonReadFile(codec, file, std::move(correlations))
{
    m_correlations = takeCorrelations();
    if (this->file().isOpen()) {
        m_model = std::make_unique<DemRecordModel>();
        m_model->attach(this->file().descriptor());
    }
}

DemReadFile::~DemReadFile()
{
    if (m_model)
        m_model->close();
}

int DemReadFile::numFrames()
{
    return file().isOpen() ? kFrames : 0;
}

Pixa::ReadImageFileFrameInterface* DemReadFile::openFrame(int index)
{
    if (numFrames() == 0 || index < 0 || index > kLastFrameIndex || !m_model ||
        formatCodec()->identifyFile(fileSpecifier(), nullptr) != Pixa::ImageFormatCodec::kIdentified)
        return nullptr;
    return new DemReadFileFrame(m_model.get(), index, m_correlations.get());
}

DemReadFileFrame::DemReadFileFrame(DemRecordModel* model, int index,
                                   Pixa::FormatCodecPropertySetIterator* correlations)
    : m_correlations(correlations), m_model(model), m_index(index)
{
}

DemReadFileFrame::~DemReadFileFrame() = default;

int DemReadFileFrame::frameNumber()
{
    return m_index;
}

void DemReadFileFrame::getSize(int& height, int& width)
{
    int32_t span = -1;
    int32_t profiles = -1;
    if (m_model)
        m_model->gridSize(span, profiles);
    if (span < 1 || profiles < 1)
        span = profiles = 1;
    height = profiles;
    width = span;
}

int DemReadFileFrame::dataModelType()
{
    return m_index == 0 ? Pixa::DataModelAttributes::kGeneric : Pixa::DataModelAttributes::kGrayModel;
}

Pixa::DataModelAttributes::PixelType DemReadFileFrame::pixelType()
{
    return m_index == 0 ? Pixa::DataModelAttributes::kThirtyTwoBit : Pixa::DataModelAttributes::kEightBit;
}

int DemReadFileFrame::bitsPerPixel()
{
    return m_index == 0 ? 32 : 8;
}

int DemReadFileFrame::orientation()
{
    return 6;
}

int DemReadFileFrame::numPaletteEntries()
{
    return 0;
}

void DemReadFileFrame::getPalette(int, unsigned char*) {}

Pixa::RowIteratorInterface* DemReadFileFrame::createRowIterator()
{
    int32_t span = -1;
    int32_t profiles = -1;
    if (m_model)
        m_model->gridSize(span, profiles);
    if (m_index >= 1)
        return new DemRowIteratorThumb(m_model, profiles, span);
    return new DemRowIteratorData32(m_model, profiles, span);
}

bool DemReadFileFrame::isTiled(int&, int&)
{
    return false;
}

Pixa::FormatCodecPropertySetIterator* DemReadFileFrame::createPropertySetIterator()
{
    if (m_correlations && !m_correlationsSized) {
        // Side files describe the grid as displayed: north up, profiles as columns.
        int height = 1;
        int width = 1;
        getSize(height, width);
        PixaFormats::readSideFiles(m_correlations, {width, height});
        m_correlationsSized = true;
    }
    DemPropertySetIterator* set = PixaFormats::buildDemPropertySet(m_model, m_index);
    PixaFormats::appendValidCorrelations(m_correlations, *set);
    set->start();
    return set;
}

Pixa::FormatCodecPropertyInterface* DemReadFileFrame::getProperty(const Pixa::StringBuffer& name)
{
    return PixaFormats::takePropertyNamed(createPropertySetIterator(), name);
}

Pixa::FormatCodecPropertyInterface* DemReadFileFrame::getPropertyByKind(int propertyId)
{
    return PixaFormats::takePropertyOfId(createPropertySetIterator(), propertyId);
}
