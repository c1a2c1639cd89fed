/*
 * Turns the bands of an image definition into pictures: one band as it is, one band coloured by
 * classes with optional hillshade, or up to three bands joined as red, green and blue. The maps
 * keep the band array they were given and look their bands up again when asked, while pictures are
 * made on first demand and dropped by invalidate. In the palette map the cell size is read at
 * construction, setColormap builds a data model from it, and imageCopy puts that model on the
 * copy. In the band assignment map a change of channel recomputes the common grid at once, and
 * image() paints onto it later.
 */
#include "enabler/dem/color_map_imp.h"

#include "enabler/components/image_component_array.h"
#include "enabler/custom/colormap.h"
#include "enabler/dem/dem_properties_p.h"
#include "enabler/dem/parameterization.h"
#include "enabler/dem/viz_filter.h"
#include "enabler/override/pixa_raster_image_def_imp.h"
#include "enabler/render/multi_band_to_rgb.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/internal/convex_hull.h"
#include "imaging/painter/image_transform.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

using Units = Pixa::FormatCodecCorrelation::Units;

// Null in gives null out, so callers can chain lookups and test only the last result.
Pixa::ImageRep* repOf(const Pixa::Image* image)
{
    return image ? Pixa::Image::rep(*image) : nullptr;
}

ImageComponent* bandOf(ImageComponentArray* bands, int index)
{
    return bands ? bands->component(index) : nullptr;
}

// Reads from the band's own image, not from a copy; a missing band, image or representation gives
// null.
Pixa::RowProviderInterface* readBand(ImageComponent* band, const Pixa::Offset& offset, const Pixa::Size& size,
                                     int option)
{
    Pixa::ImageRep* rep = band ? repOf(band->image()) : nullptr;
    return rep ? rep->read(size, offset, option) : nullptr;
}

// On false the outputs are left as they were. The axes are the full sides of the image in
// millimetres, whereas bandResolution answers in the band's own units.
bool bandLocation(ImageComponent* band, Pixa::Point3d& origin, Pixa::Vector2d& xAxis, Pixa::Vector2d& yAxis)
{
    if (!band)
        return false;
    const ImageLocation place = band->locationInMM();
    origin = place.origin;
    xAxis = place.u;
    yAxis = place.v;
    return true;
}

bool bandResolution(ImageComponent* band, Pixa::Vector2d& resolution, Units& units)
{
    if (!band)
        return false;
    band->resolution(resolution, units);
    return true;
}

}  // namespace

// ---- ColorMapImp --------------------------------------------------------------------------

ColorMapImp::ColorMapImp(Type type) : m_type(type) {}

ColorMapImp::~ColorMapImp() = default;

int ColorMapImp::type() const
{
    return m_type;
}

// ---- DisplayableColorMapImp ----------------------------------------------------------------

DisplayableColorMapImp::DisplayableColorMapImp(ImageComponentArray* bands, int band)
    : ColorMapImp(kDisplayable), m_band(band), m_bands(bands)
{
}

DisplayableColorMapImp::~DisplayableColorMapImp() = default;

// Pointers that image() returned earlier die with the copy.
void DisplayableColorMapImp::invalidate() { m_copy.reset(); }

Pixa::RowProviderInterface* DisplayableColorMapImp::read(const Pixa::Offset& offset, const Pixa::Size& size,
                                                         int option)
{
    return readBand(bandOf(m_bands, m_band), offset, size, option);
}

Pixa::Image* DisplayableColorMapImp::image()
{
    // The map keeps ownership of the copy. A failed copy is not remembered, so the next call tries
    // again.
    if (!m_copy)
        if (ImageComponent* band = bandOf(m_bands, m_band))
            m_copy.reset(band->imageCopy());
    return m_copy.get();
}

const Pixa::DataModel* DisplayableColorMapImp::dataModel()
{
    // Taken from the band's own image, so the model is available without making the copy.
    ImageComponent* band = bandOf(m_bands, m_band);
    Pixa::ImageRep* rep = band ? repOf(band->image()) : nullptr;
    return rep ? rep->dataModel() : nullptr;
}

Pixa::Size DisplayableColorMapImp::size()
{
    ImageComponent* band = bandOf(m_bands, m_band);
    return band ? band->size() : Pixa::Size(0, 0);
}

bool DisplayableColorMapImp::location(Pixa::Point3d& origin, Pixa::Vector2d& xAxis, Pixa::Vector2d& yAxis)
{
    return bandLocation(bandOf(m_bands, m_band), origin, xAxis, yAxis);
}

bool DisplayableColorMapImp::resolution(Pixa::Vector2d& resolution, Units& units)
{
    return bandResolution(bandOf(m_bands, m_band), resolution, units);
}

// ---- PaletteColorMapImp --------------------------------------------------------------------

PaletteColorMapImp::PaletteColorMapImp(ImageComponentArray* bands, int band)
    : ColorMapImp(kPalette), m_band(band), m_bands(bands)
{
    // Has to run before setColormap, which hands the cell size to the data model. It is not
    // repeated, so a later change of the band's resolution does not reach this map.
    readCellSize();
}

PaletteColorMapImp::~PaletteColorMapImp() = default;

ImageComponent* PaletteColorMapImp::band() const
{
    return bandOf(m_bands, m_band);
}

// The slope, aspect and shade filters want the distance between cell centres in the unit
// of the elevations. A DEM says its cell size and both units; any other band has only its
// resolution.
void PaletteColorMapImp::readCellSize()
{
    using namespace VexiDemProperties;
    ImageComponent* b = band();
    if (!b)
        return;
    bool resolutionFound = false;
    Pixa::ImageRep* rep = repOf(b->image());
    Pixa::FileReadDescriptor* file = rep ? rep->readDescriptor() : nullptr;
    const Pixa::DataModel* model = rep ? rep->dataModel() : nullptr;
    // Only a generic image read by the DEM codec carries the properties used below; any other band
    // goes on to the resolution fallback.
    if (file && model && model->dataModelType() == Pixa::DataModelAttributes::kGeneric &&
        dynamic_cast<DemFormatCodec*>(file->formatCodec())) {
        // This result alone decides about the fallback: without the property, the code further
        // down replaces the cell size and the horizontal unit, but the elevation unit found here
        // stays.
        resolutionFound = point(*file, kResolution, m_cellWidth, m_cellHeight);
        switch (selection(*file, kHorizontalUnits)) {
        case 0: m_horizontalUnits = kRadians; break;
        case 1: m_horizontalUnits = kFeet; break;
        case 2: m_horizontalUnits = kMetres; break;
        case 3: m_horizontalUnits = kArcSeconds; break;
        default: m_horizontalUnits = kUnknown; break;
        }
        const int elevation = selection(*file, kElevationUnits);
        // Property value 0 becomes 1 (feet), 1 becomes 2 (metres), and anything else 0 (unknown).
        // The comparison below relies on both unit fields sharing one numbering.
        m_elevationUnits = elevation == 0 ? 1 : elevation == 1 ? 2 : 0;
        if (m_horizontalUnits != m_elevationUnits) {
            if (m_horizontalUnits == kMetres) {
                // With elevations in feet, a cell of 30 metres becomes about 98.4 feet wide, so
                // that rise and run are in the same unit.
                m_cellWidth *= kFeetPerMetre;
                m_cellHeight *= kFeetPerMetre;
            } else if (m_horizontalUnits == kFeet) {
                m_cellWidth *= kMetresPerFoot;
                m_cellHeight *= kMetresPerFoot;
            } else if (m_horizontalUnits == kArcSeconds || m_horizontalUnits == kRadians) {
                double x = 0;
                double latitude = 0;
                // Only the latitude of the corner is used. It stands for the whole band, so one
                // cell width serves all rows.
                point(*file, kSouthEastCorner, x, latitude);
                if (m_horizontalUnits == kArcSeconds) {
                    m_cellWidth *= kRadiansPerArcSecond;
                    m_cellHeight *= kRadiansPerArcSecond;
                    latitude *= kRadiansPerArcSecond;
                }
                // Arc lengths on the sphere of the Earth's mean radius, as the class
                // breaks of the same band measure them.
                const double perRadian =
                    m_elevationUnits == 2 ? kMetresPerRadian : m_elevationUnits == 1 ? kFeetPerRadian : 0.0;
                // With an unknown elevation unit the cell size stays in radians. Otherwise the
                // width shrinks with latitude: cells of one arc second at 60 degrees, with
                // elevations in metres, come out about 30.9 high and 15.4 wide.
                if (perRadian != 0) {
                    m_cellHeight *= perRadian;
                    m_cellWidth *= std::cos(latitude) * perRadian;
                }
            }
        }
    }
    if (resolutionFound)
        return;
    // Starts at 1 by 1 so that the cell size is defined even if the band supplies nothing.
    Pixa::Vector2d r(1.0, 1.0);
    b->resolutionInMM(r);
    m_cellWidth = r.x;
    m_cellHeight = r.y;
    Units units = Pixa::FormatCodecCorrelation::kNoUnits;
    Pixa::Vector2d ground(1.0, 1.0);
    b->resolution(ground, units);
    // Only metres and feet replace the millimetre size below; with radians, arc seconds or an
    // unknown unit the millimetres stay.
    switch (int(units)) {
    case 3: m_horizontalUnits = kMetres; break;
    case 6: m_horizontalUnits = kFeet; break;
    case 21: m_horizontalUnits = kRadians; break;
    case 22: m_horizontalUnits = kArcSeconds; break;
    default: m_horizontalUnits = kUnknown; break;
    }
    // A grid placed in metres or feet (an elevation GeoTIFF) says nothing of its elevations'
    // unit: they are taken to be the ground's, so the cells are as wide as the ground says,
    // not a thousand times wider in millimetres, which would shade every slope flat.
    if (m_horizontalUnits == kMetres || m_horizontalUnits == kFeet) {
        m_cellWidth = ground.x;
        m_cellHeight = ground.y;
    }
}

void PaletteColorMapImp::invalidate()
{
    // The model survives, so the next copy gets the same colours. Dropping the copy is also what
    // lets setColormap take effect again.
    m_copy.reset();
}

Pixa::Image* PaletteColorMapImp::imageCopy()
{
    if (m_copy)
        return m_copy.get();
    ImageComponent* b = band();
    m_copy.reset(b ? b->imageCopy() : nullptr);
    Pixa::ImageRep* rep = repOf(m_copy.get());
    // Without a model the copy keeps the band's own one and shows uncoloured.
    if (rep && m_model)
        rep->setDataModel(*m_model);
    return m_copy.get();
}

Pixa::RowProviderInterface* PaletteColorMapImp::read(const Pixa::Offset& offset, const Pixa::Size& size, int option)
{
    // Reading goes through the copy, made here if need be, because only the copy carries the
    // colours. If the band is gone the answer is null even when a copy still exists.
    Pixa::ImageRep* rep = band() ? repOf(imageCopy()) : nullptr;
    return rep ? rep->read(size, offset, option) : nullptr;
}

Pixa::Image* PaletteColorMapImp::image()
{
    // Null until setColormap has prepared a model, unless read has already made a copy.
    if (!m_copy && !m_model)
        return nullptr;
    return imageCopy();
}

const Pixa::DataModel* PaletteColorMapImp::dataModel()
{
    // Once there is a copy its own model is the answer; before that, the one prepared by
    // setColormap, or null.
    if (Pixa::ImageRep* rep = repOf(m_copy.get()))
        return rep->dataModel();
    return m_model.get();
}

Pixa::Size PaletteColorMapImp::size()
{
    ImageComponent* b = band();
    return b ? b->size() : Pixa::Size(0, 0);
}

bool PaletteColorMapImp::location(Pixa::Point3d& origin, Pixa::Vector2d& xAxis, Pixa::Vector2d& yAxis)
{
    return bandLocation(band(), origin, xAxis, yAxis);
}

bool PaletteColorMapImp::resolution(Pixa::Vector2d& resolution, Units& units)
{
    return bandResolution(band(), resolution, units);
}

void PaletteColorMapImp::setColormap(const VexiDbColormap* colormap)
{
    // An existing copy already carries its model, so a new colormap is ignored until invalidate
    // has been called.
    if (m_copy || !colormap)
        return;
    const int post = colormap->postProcess();
    // Post-process 1 is shading, 2 interpolation, 3 both; other values turn both off.
    const bool hillshade = post == 1 || post == 3;
    const bool interpolate = post == 2 || post == 3;

    Pixa::RgbColor colors[VexiDbColormap::kMaxColors];
    // The clamp keeps the loop below inside the fixed array, whatever count comes back.
    int n = std::clamp(colormap->getColors(colors), 0, VexiDbColormap::kMaxColors);
    // A hidden class stays in the list with alpha 0; leaving it out would shift the later colours
    // against their breaks.
    for (int k = 0; k < n; ++k)
        colors[k].alpha = colormap->isVisible(k) ? 255 : 0;

    // The first stored range is the lower limit of the first class; the others close the
    // classes. Without a range for every class the band's own values place the breaks.
    const int interpretation = colormap->interpretation();
    const int distribution = colormap->distribution();
    const DrArray<double>& ranges = colormap->ranges();
    // Four colours need five ranges: 10, 20, 30, 40, 50 give the breaks 20, 30, 40 and 50, with 10
    // only the lower limit.
    const bool stored = ranges.length() == n + 1;
    std::vector<double> breaks;
    if (stored) {
        breaks.assign(ranges.asArrayPtr() + 1, ranges.asArrayPtr() + n + 1);
    } else if (band()) {
        using P = VexiColorMapParameterization;
        // Interpretations other than 1 to 3, among them 5 and 6, are measured as elevations.
        const P::Mode mode = interpretation == 1   ? P::kSlopeDegrees
                             : interpretation == 2 ? P::kSlopePercent
                             : interpretation == 3 ? P::kAspect
                                                   : P::kElevation;
        P parameterization(mode, band(), m_band);
        DrArray<double> computed;
        // Distribution 3 also ends up at equal classes when its stored ranges do not match the
        // number of colours.
        switch (distribution) {
        case 1: parameterization.stddev(n, computed); break;
        case 2: parameterization.quantile(n, computed); break;
        default: parameterization.equal(n, computed); break;
        }
        breaks.assign(computed.asArrayPtr(), computed.asArrayPtr() + computed.length());
        // Fewer breaks than colours may come back; the surplus colours are dropped so that each
        // class has a break to read.
        n = std::min(n, int(breaks.size()));
    }
    const int displayMode = interpretation >= 1 && interpretation <= 3 ? interpretation : 0;
    m_verticalExaggeration = float(colormap->verticalExaggeration());
    // The old model goes before the band is checked, so a failure below leaves no model instead of
    // outdated colours.
    m_model.reset();

    // Stored breaks may be in the other unit of elevation than the DEM's (interpretation 5:
    // breaks in feet, 6: in metres); computed ones are in the DEM's own.
    if (stored && distribution == 3 && m_elevationUnits != 0) {
        // A stored break of 100 feet on a DEM in metres becomes about 30.5; when both are in the
        // same unit the factor stays 1.
        double factor = 1.0;
        if (m_elevationUnits == 1 && interpretation == 6)
            factor = VexiDemProperties::kFeetPerMetre;
        else if (m_elevationUnits == 2 && interpretation == 5)
            factor = VexiDemProperties::kMetresPerFoot;
        for (double& b : breaks)
            b *= factor;
    }

    ImageComponent* b = band();
    Pixa::ImageRep* rep = b ? repOf(b->image()) : nullptr;
    const Pixa::DataModel* source = rep ? rep->dataModel() : nullptr;
    // This also covers a missing band, for which no breaks were computed although n may still
    // count colours.
    if (!source)
        return;
    m_model = std::make_unique<VexiDemDataModel>(hillshade, interpolate, displayMode, n, colors, breaks.data(), *source);
    m_model->setZFactor(m_verticalExaggeration);
    m_model->setCellWidth(m_cellWidth);
    m_model->setCellHeight(m_cellHeight);
}

// ---- BandAssignmentColorMapImp -------------------------------------------------------------

BandAssignmentColorMapImp::BandAssignmentColorMapImp(ImageComponentArray* bands)
    : ColorMapImp(kBandAssignment), m_bands(bands)
{
}

BandAssignmentColorMapImp::~BandAssignmentColorMapImp() = default;

void BandAssignmentColorMapImp::setBand(int channel, int band)
{
    // Other channel numbers are ignored, since they would index past the three-element arrays.
    if (channel < kRed || channel > kBlue)
        return;
    m_channelBand[channel] = band;
    // Naming a band also switches its channel on; setChannelFlag can switch it off again without
    // losing the band number.
    m_channelUsed[channel] = true;
    changeChannels();
}

void BandAssignmentColorMapImp::setChannelFlag(int channel, bool used)
{
    if (channel < kRed || channel > kBlue)
        return;
    m_channelUsed[channel] = used;
    changeChannels();
}

// An image built for the channels as they were shows the wrong bands on the wrong grid.
void BandAssignmentColorMapImp::changeChannels()
{
    invalidate();
    // Must be cleared before the call below, because computeGeometry returns at once while the
    // geometry counts as valid.
    m_geometryValid = false;
    computeGeometry();
}

// A channel takes part when it is used and names a band the definition holds.
void BandAssignmentColorMapImp::takenBands(ImageComponent* taken[3]) const
{
    for (int c = 0; c < 3; ++c)
        taken[c] = m_channelUsed[c] && m_channelBand[c] >= 0 ? bandOf(m_bands, m_channelBand[c]) : nullptr;
}

void BandAssignmentColorMapImp::computeGeometry()
{
    if (m_geometryValid || !(m_channelUsed[0] || m_channelUsed[1] || m_channelUsed[2]))
        return;
    m_width = 0;
    m_height = 0;
    m_location = ImageLocation();
    m_resolution = Pixa::Vector2d(0, 0);
    ImageComponent* taken[3];
    takenBands(taken);

    // The finest resolution of all in both directions, in square pixels.
    Pixa::Vector2d finest(0, 0);
    bool first = true;
    InternalFilters::ConvexHull hull;
    for (ImageComponent* band : taken) {
        if (!band)
            continue;
        Pixa::Vector2d r(0, 0);
        band->resolutionInMM(r);
        if (first) {
            // The first band that takes part, in the order red, green, blue, also decides the
            // units in which the resolution is reported.
            finest = r;
            Pixa::Vector2d ignored(0, 0);
            band->resolution(ignored, m_units);
            first = false;
        } else {
            finest.x = std::min(finest.x, r.x);
            finest.y = std::min(finest.y, r.y);
        }
        const ImageLocation place = band->locationInMM();
        hull.addCorners(Pixa::Point2d(place.origin.x, place.origin.y), place.u, place.v);
    }
    // Bands of 30 by 30 and 10 by 15 give a finest pair of 10 and 15, hence square pixels of 10.
    const double m = std::min(finest.x, finest.y);
    // No band took part, or the pixel size is unusable as a divisor. The geometry stays invalid,
    // which build, location and resolution check.
    if (first || !std::isfinite(m) || !(m > 0))
        return;

    Pixa::Point2d origin(0, 0);
    Pixa::Vector2d side1(0, 0);
    Pixa::Vector2d side2(0, 0);
    hull.enclosingRectangle(origin, side1, side2);
    // A partly covered pixel counts as a whole one: a side of 1005 with pixels of 10 gives 101
    // columns.
    const double width = std::ceil(side1.length() / m);
    const double height = std::ceil(side2.length() / m);
    // A grid that does not fit the image's 32-bit sizes is no grid.
    if (!(width >= 1 && width <= INT32_MAX && height >= 1 && height <= INT32_MAX))
        return;
    m_width = int32_t(width);
    m_height = int32_t(height);
    m_location.origin = Pixa::Point3d{origin.x, origin.y, 0};
    // The side is stretched to whole pixels, in that example from 1005 to 1010; otherwise the
    // pixels would no longer be exactly m wide.
    m_location.u = side1.normalize() * (m_width * m);
    m_location.v = side2.normalize() * (m_height * m);
    m_resolution = Pixa::Vector2d(m, m);
    if (m_units != Pixa::FormatCodecCorrelation::kMillimeters) {
        m_resolution.x = ImageComponent::convertValue(m, Pixa::FormatCodecCorrelation::kMillimeters, m_units);
        m_resolution.y = m_resolution.x;
    }
    // Set only at the very end, so that each early return above leaves the geometry invalid.
    m_geometryValid = true;
}

namespace {

// Long work shows progress while it runs.
class BuildProgress {
public:
    explicit BuildProgress(double amount) : m_started(VexiPixaRasterImageDefImp::processingProgressHandler(true, amount))
    {
    }
    ~BuildProgress()
    {
        // Ends the progress only if the start was accepted. Being in the destructor, it runs on
        // each way out of build, including the return after a failed join.
        if (m_started)
            VexiPixaRasterImageDefImp::processingProgressHandler(false, -1.0);
    }
    // A copy would end the same progress twice.
    BuildProgress(const BuildProgress&) = delete;
    BuildProgress& operator=(const BuildProgress&) = delete;

private:
    bool m_started;
};

}  // namespace

// Each band is painted onto the combined grid by nearest neighbour, its first row at
// its upper edge as the host places image rows, so that the combined rows run from the
// grid's upper edge down as well.
void BandAssignmentColorMapImp::build()
{
    m_image.reset();
    m_built = false;
    if (!(m_channelUsed[0] || m_channelUsed[1] || m_channelUsed[2]))
        return;
    computeGeometry();
    if (!m_geometryValid)
        return;
    const Pixa::Size size(m_width, m_height);
    // The location's origin is the lower corner; adding v reaches the upper one. With origin (0,
    // 0) and v (0, 100) the top is (0, 100), which the matrix maps to pixel (0, 0), and -v then
    // points down the rows.
    const Pixa::Point2d top(m_location.origin.x + m_location.v.x, m_location.origin.y + m_location.v.y);
    const Pixa::Matrix2d toGrid = Pixa::Matrix2d::alignCoordSys(
        top, m_location.u, -m_location.v, Pixa::Point2d(0, 0), Pixa::Vector2d(m_width, 0), Pixa::Vector2d(0, m_height));

    ImageComponent* taken[3];
    takenBands(taken);
    std::unique_ptr<Pixa::RowProviderInterface> channel[3];
    bool anyValid = false;
    for (int c = 0; c < 3; ++c) {
        Pixa::Image* image = nullptr;
        // A channel without a band, or whose image cannot be opened, stays null, and the others
        // are still painted.
        if (!taken[c] || !taken[c]->imageEdit(image))
            continue;
        const ImageLocation place = taken[c]->locationInMM();
        // The band's upper corner, matching the grid's, so that its first row is painted at its
        // upper edge.
        Pixa::Point2d origin(place.origin.x + place.v.x, place.origin.y + place.v.y);
        origin.transformBy(toGrid);
        Pixa::Vector2d xAxis = place.u;
        xAxis.transformBy(toGrid);
        Pixa::Vector2d yAxis = -place.v;
        yAxis.transformBy(toGrid);
        // Each channel is drawn at the size of the whole grid, so the three rows to be joined have
        // equal length.
        Pixa::ImageTransform painter(image, size);
        painter.setAxes(origin, xAxis, yAxis);
        // Grid pixels outside this band get 0, in the band's own pixel type.
        painter.setFillColor(Pixa::ImagePixel(taken[c]->dataAttributes().pixelType(), 0));
        channel[c].reset(painter.draw(0, false, false));
        // One valid channel is enough for a picture.
        anyValid = anyValid || (channel[c] && channel[c]->isValid());
    }
    if (!anyValid)
        return;

    BuildProgress progress(double(m_width) * double(m_height));
    std::unique_ptr<MultiBandToRGB> rgb;
    // Bands that cannot be shown as gray leave nothing to join: no image.
    if (Pixa::catchPixa([&] {
            // release passes the readers on, so channel no longer holds them afterwards.
            rgb = std::make_unique<MultiBandToRGB>(channel[0].release(), channel[1].release(), channel[2].release(),
                                                   Pixa::ImagePixel(Pixa::DataModelAttributes::kThirtyTwoBit, 0));
        }))
        return;
    m_image = std::make_unique<Pixa::Image>(rgb.release(), Pixa::DataModelAttributes::kTileDefault);
    Pixa::ImageRep* rep = repOf(m_image.get());
    // m_built is set only for a valid picture. An invalid one is dropped, so image() returns null
    // and tries again at its next call.
    m_built = rep && rep->isValid();
    if (!m_built)
        m_image.reset();
}

void BandAssignmentColorMapImp::invalidate()
{
    // The grid is kept: size, location and resolution still answer, and only the pixels have to be
    // made again.
    m_image.reset();
    m_built = false;
}

Pixa::RowProviderInterface* BandAssignmentColorMapImp::read(const Pixa::Offset&, const Pixa::Size&, int)
{
    // This map offers no direct row reading; its pixels are reached through image().
    return nullptr;
}

Pixa::Image* BandAssignmentColorMapImp::image()
{
    if (!m_built)
        build();
    return m_image.get();
}

const Pixa::DataModel* BandAssignmentColorMapImp::dataModel()
{
    // A member of the map itself, so it is there before any picture is built and does not depend
    // on the channels.
    return &m_model;
}

Pixa::Size BandAssignmentColorMapImp::size()
{
    return Pixa::Size(m_width, m_height);
}

bool BandAssignmentColorMapImp::location(Pixa::Point3d& origin, Pixa::Vector2d& xAxis, Pixa::Vector2d& yAxis)
{
    if (!m_geometryValid)
        return false;
    origin = m_location.origin;
    xAxis = m_location.u;
    yAxis = m_location.v;
    return true;
}

bool BandAssignmentColorMapImp::resolution(Pixa::Vector2d& resolution, Units& units)
{
    if (!m_geometryValid)
        return false;
    // In the units of the first band that takes part, while location answers in millimetres.
    resolution = m_resolution;
    units = m_units;
    return true;
}
