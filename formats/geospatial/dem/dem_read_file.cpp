/*
 * Serves a DEM grid as image frames that share one record model. The read file attaches the model
 * to the open file's descriptor and lends it, with the side-file correlations, to each frame by
 * raw pointer, so it must outlive its frames. A frame picks its row iterator from its index and
 * display mode; the same test decides the data model and the property list, so set the mode before
 * asking for any of them. For coloured rows, the ramp, shading and ground spacing are copied into
 * the iterator when it is created.
 */
#include "formats/geospatial/dem/dem_read_file.h"

#include "formats/framework/correlation_set.h"
#include "formats/framework/property_lookup.h"
#include "formats/geospatial/dem/dem_properties.h"
#include "formats/geospatial/dem/dem_row_iterators.h"

#include <cmath>
#include <numbers>

namespace {

constexpr int kFrames = 2;
// Frame 2 is answered like the thumbnail frame 1.
constexpr int kLastFrameIndex = 2;

constexpr double kFeetPerMetre = 3.28084;
constexpr double kMetresPerFoot = 0.3048;
// Ground distance per radian of arc on a sphere of the Earth's mean radius.
constexpr double kMetresPerRadian = 6367500.0;
constexpr double kRadiansPerArcSecond = std::numbers::pi / 648000;
// Feet and metres must have the same codes here as in the planimetric units, because groundSpacing
// compares the two directly.
enum ElevationUnits : int32_t { kElevationFeet = 1, kElevationMetres = 2 };

// The grid spacing in the units of the elevations, so slopes are true angles. A grid in
// arc-seconds or radians is measured along the Earth's surface, its west-east spacing at
// the grid's middle latitude.
void groundSpacing(DemRecordModel& model, double& dx, double& dy)
{
    const DemHeaderRecord& header = *model.header();
    dx = header.xResolution();
    dy = header.yResolution();
    const int32_t units = header.planimetricUnits();
    if (units == header.elevationUnits())
        return;
    // Only differing units get this far, so a metre grid is converted to feet and a foot grid to
    // metres: 30 m becomes 98.4252 ft.
    switch (units) {
    case DemHeaderRecord::kMeters:
        dx *= kFeetPerMetre;
        dy *= kFeetPerMetre;
        break;
    case DemHeaderRecord::kFeet:
        dx *= kMetresPerFoot;
        dy *= kMetresPerFoot;
        break;
    case DemHeaderRecord::kRadians:
    case DemHeaderRecord::kArcSeconds: {
        const double perUnit = units == DemHeaderRecord::kArcSeconds ? kRadiansPerArcSecond : 1.0;
        const double radius =
            header.elevationUnits() == kElevationFeet ? kMetresPerRadian / kMetresPerFoot : kMetresPerRadian;
        double originX = 0;
        double originY = 0;
        double width = 0;
        double height = 0;
        model.geoExtent(originX, originY, width, height);
        // The extent is in grid units, so perUnit turns the middle latitude into the radians that
        // cos needs. With elevations in metres, 3 arc-seconds give a dy of about 92.6 m; at
        // latitude 60 degrees dx is half that.
        const double latitude = (originY + height / 2) * perUnit;
        dy *= perUnit * radius;
        dx *= perUnit * radius * std::cos(latitude);
        break;
    }
    default:
        break;
    }
}

}  // namespace

DemDisplayFrame::~DemDisplayFrame() = default;

DemReadFile::DemReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                         std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : CommonReadFile(codec, file, std::move(correlations))
{
    // The base class receives the list first; it is taken back here so that this object owns what
    // its frames point to.
    m_correlations = takeCorrelations();
    if (this->file().isOpen()) {
        m_model = std::make_unique<DemRecordModel>();
        m_model->attach(this->file().descriptor());
    }
}

DemReadFile::~DemReadFile()
{
    // This body runs before the base class is destroyed, so the model closes while the file object
    // still exists.
    if (m_model)
        m_model->close();
}

int DemReadFile::numFrames()
{
    return file().isOpen() ? kFrames : 0;
}

Pixa::ReadImageFileFrameInterface* DemReadFile::openFrame(int index)
{
    // The cheap tests come first, so the codec identifies the file only for an acceptable index.
    // Index 2 passes although numFrames reports 2.
    if (numFrames() == 0 || index < 0 || index > kLastFrameIndex || !m_model ||
        formatCodec()->identifyFile(fileSpecifier(), nullptr) != Pixa::ImageFormatCodec::kIdentified)
        return nullptr;
    return new DemReadFileFrame(m_model.get(), index, m_correlations.get());
}

DemReadFileFrame::DemReadFileFrame(DemRecordModel* model, int index,
                                   Pixa::FormatCodecPropertySetIterator* correlations)
    : m_correlations(correlations), m_model(model), m_index(index), m_displayMode(index == 0 ? kRawData : kElevation)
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
    // Without a model both values are still -1, so that case ends as 1 × 1 too.
    if (span < 1 || profiles < 1)
        span = profiles = 1;
    height = profiles;
    width = span;
}

int DemReadFileFrame::dataModelType()
{
    if (m_index != 0)
        return Pixa::DataModelAttributes::kGrayModel;
    return coloured() ? Pixa::DataModelAttributes::kRgbModel : Pixa::DataModelAttributes::kGeneric;
}

Pixa::DataModelAttributes::PixelType DemReadFileFrame::pixelType()
{
    // Frame 0 keeps 32 bits in either mode: one float, or four 8-bit RGBA channels.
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
    if (coloured())
        return createVizIterator(profiles, span);
    return new DemRowIteratorData32(m_model, profiles, span);
}

Pixa::RowIteratorInterface* DemReadFileFrame::createVizIterator(int32_t profiles, int32_t span)
{
    auto* rows = new DemVizRowIterator(m_model, profiles, span);
    // An unknown ramp mode falls back to kStepped, not to the frame's initial kInterpolated; an
    // unknown display mode falls back to kElevation.
    rows->setRampMode(m_rampMode == kInterpolated || m_rampMode == kShadeGradient ? m_rampMode : kStepped);
    rows->setDisplayMode(m_displayMode == kSlope || m_displayMode == kAspect ? m_displayMode : kElevation);
    rows->setVerticalExaggeration(m_exaggeration);
    rows->setHillShading(m_hillShading);
    rows->setRampTable(numRampColors(), m_rampColors.data());
    // groundSpacing dereferences the header, so the spacing and light azimuth are set only when
    // there is one.
    if (m_model && m_model->header() && span > 0) {
        rows->setLightAzimuth(m_model->header()->angle());
        double dx = 0;
        double dy = 0;
        groundSpacing(*m_model, dx, dy);
        rows->setDx(dx);
        rows->setDy(dy);
    }
    return rows;
}

void DemReadFileFrame::getRampColors(uint8_t* rgba) const
{
    // The caller must provide room for 4 × numRampColors() bytes.
    std::copy(m_rampColors.begin(), m_rampColors.end(), rgba);
}

void DemReadFileFrame::setRampColors(int count, const uint8_t* rgba)
{
    if (count < 1 || !rgba)
        m_rampColors.clear();
    else
        m_rampColors.assign(rgba, rgba + size_t(count) * 4);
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
        // For 400 profiles of 300 cells, getSize gives height 400 and width 300, and the call
        // receives {300, 400}, the row span first.
        PixaFormats::readSideFiles(m_correlations, {width, height});
        m_correlationsSized = true;
    }
    DemPropertySetIterator* set = PixaFormats::buildDemPropertySet(m_model, m_index, coloured());
    // Side-file correlations follow the one built from the header, so a search from the front
    // meets the header's first.
    PixaFormats::appendValidCorrelations(m_correlations, *set);
    set->start();
    return set;
}

Pixa::FormatCodecPropertyInterface* DemReadFileFrame::getProperty(const Pixa::StringBuffer& name)
{
    // Each lookup builds a complete new list and hands it to the helper; the frame keeps no
    // pointer to it.
    return PixaFormats::takePropertyNamed(createPropertySetIterator(), name);
}

Pixa::FormatCodecPropertyInterface* DemReadFileFrame::getPropertyByKind(int propertyId)
{
    return PixaFormats::takePropertyOfId(createPropertySetIterator(), propertyId);
}
