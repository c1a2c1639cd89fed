/*
 * Summarises one image band, or the slope or aspect computed from it, and turns the summary into
 * class breaks for colouring. limits and the three break methods start with getStats, which finds
 * the band if it must, reads the image through the filter the mode asks for and keeps the result
 * in m_stats. Later calls reuse that object, so a change to the image or to the host's angle
 * settings after a successful read has no effect here. limits and equal work from the exact
 * minimum and maximum, while stddev and quantile walk the bins.
 */
#include "enabler/dem/parameterization.h"

#include "enabler/components/image_component.h"
#include "enabler/custom/raster_image_def.h"
#include "enabler/dem/area_filters.h"
#include "enabler/dem/dem_properties_p.h"
#include "host/base/error_status.h"
#include "host/base/resbuf.h"
#include "host/drpxsobj/raster_image.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/values/exceptions.h"
#include "platform/modules.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Shared by all modes, in the unit of the summarised value: elevation units, percent or degrees.
// It bounds how far a value may lie from the bin value that stands for it in stddev and quantile.
constexpr float kBinWidth = 0.005f;

// These defaults stand when the main program exports no query, or when the query fails for a
// variable.
struct HostAngles {
    VexiDemAspectFilter::AngleDirection direction = VexiDemAspectFilter::kCounterclockwise;
    double baseDegrees = 0;
};

// The host's angle settings, through its variable query when its main program offers one.
HostAngles readHostAngles()
{
    HostAngles angles;
    using GetVar = int (*)(const char*, resbuf*);
    auto getVar = reinterpret_cast<GetVar>(GetProcAddress(GetModuleHandleA(nullptr), "dredGetVar"));
    if (!getVar)
        return angles;
    resbuf value{};
    if (getVar("ANGDIR", &value) == RTNORM && value.resval.rint != 0)
        angles.direction = VexiDemAspectFilter::kClockwise;
    // The buffer is cleared so that nothing of the ANGDIR answer remains in it. ANGBASE is taken
    // as radians: 1.5708 becomes 90 degrees.
    value = resbuf{};
    if (getVar("ANGBASE", &value) == RTNORM)
        angles.baseDegrees = value.resval.rreal * 180 / std::numbers::pi;
    return angles;
}

}  // namespace

VexiColorMapParameterization::VexiColorMapParameterization(Mode mode, DrDbObjectId entity, int band)
    : m_mode(mode), m_entity(entity), m_band(band), m_component(nullptr)
{
}

VexiColorMapParameterization::VexiColorMapParameterization(Mode mode, ImageComponent* component, int band)
    : m_mode(mode), m_band(band), m_component(component)
{
}

// The entity is opened only to learn its definition, and closed before the definition is opened.
// The kind check guards the cast; a definition of another class gives null and is closed all the
// same.
const ImageComponent* VexiColorMapParameterization::entityBand() const
{
    DrDbObject* object = nullptr;
    if (m_entity.isNull() || drdbOpenDrDbObject(object, m_entity, DrDbRasterImage::desc(), DrDb::kForRead) != Drft::eOk)
        return nullptr;
    const DrDbObjectId definitionId = static_cast<DrDbRasterImage*>(object)->imageDefId();
    object->close();
    if (definitionId.isNull() || drdbOpenDrDbObject(object, definitionId, DrDb::kForRead) != Drft::eOk)
        return nullptr;
    const ImageComponent* band = nullptr;
    if (object->isKindOf(VexiDbRasterImageDef::desc()))
        band = static_cast<VexiDbRasterImageDef*>(object)->component(m_band);
    object->close();
    return band;
}

VexiColorMapParameterization::~VexiColorMapParameterization() = default;

void VexiColorMapParameterization::convertResolutionForElevation(const Pixa::Image* image, Pixa::Vector2d& r)
{
    Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    Pixa::FileReadDescriptor* file = rep ? rep->readDescriptor() : nullptr;
    const Pixa::DataModel* model = rep ? rep->dataModel() : nullptr;
    if (!file || !model || model->dataModelType() != Pixa::DataModelAttributes::kGeneric ||
        !dynamic_cast<DemFormatCodec*>(file->formatCodec()))
        return;
    using namespace VexiDemProperties;
    const int elevation = selection(*file, kElevationUnits) + 1;  // 1 feet, 2 metres, 0 unknown
    const int horizontal = selection(*file, kHorizontalUnits);    // radians, feet, metres, arc-seconds
    if (horizontal == 1 || horizontal == 2) {
        // r arrives in millimetres and leaves in the elevation unit: a 30 m cell is 30000, which
        // becomes 30 for metres or 98.4252 for feet. An unknown elevation unit leaves r as it is.
        const double factor = elevation == 1 ? 0.00328084 : elevation == 2 ? 0.001 : 1.0;
        r.x *= factor;
        r.y *= factor;
    } else if (horizontal == 0 || horizontal == 3) {
        // The latitude of this one corner stands for the whole image; x is read only because the
        // call returns both coordinates.
        double latitude = 0;
        double x = 0;
        point(*file, kSouthEastCorner, x, latitude);
        if (horizontal == 3) {
            r.x *= kRadiansPerArcSecond;
            r.y *= kRadiansPerArcSecond;
            latitude *= kRadiansPerArcSecond;
        }
        const double perRadian = elevation == 2 ? kMetresPerRadian : elevation == 1 ? kFeetPerRadian : 0.0;
        if (perRadian != 0) {
            // An angle in radians times the length of one radian is a ground distance. Meridians
            // converge towards the poles, so x also shrinks by the cosine of the latitude: a
            // corner at 216000 arc-seconds lies at 60 degrees, where a cell of equal angles is
            // half as wide as it is high.
            r.y *= perRadian;
            r.x *= std::cos(latitude) * perRadian;
        }
    }
}

bool VexiColorMapParameterization::getStats()
{
    if (m_stats)
        return true;
    const HostAngles angles = readHostAngles();
    if (!m_component)
        m_component = entityBand();
    if (!m_component)
        return false;
    std::unique_ptr<Pixa::RowProviderInterface> rows;
    // An image that cannot be read gives no statistics; the next call tries again.
    const Pixa::PixaExceptionPtr unread = Pixa::catchPixa([&] {
        const Pixa::Image* image = m_component->image();
        Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
        if (!rep)
            return;
        rows.reset(rep->read(rep->size(), Pixa::Offset(0, 0)));
        Pixa::Vector2d r(1.0, 1.0);
        m_component->resolutionInMM(r);
        convertResolutionForElevation(image, r);
        switch (m_mode) {
        case kSlopePercent:
            // release gives up the reader first, so that reset does not delete what the new filter
            // reads from.
            rows.reset(new VexiDemSlopeFilter(rows.release(), r.x, r.y, VexiDemSlopeFilter::kPercent));
            break;
        case kSlopeDegrees:
            rows.reset(new VexiDemSlopeFilter(rows.release(), r.x, r.y, VexiDemSlopeFilter::kDegrees));
            break;
        case kAspect:
            rows.reset(new VexiDemAspectFilter(rows.release(), r.x, r.y, angles.baseDegrees, angles.direction));
            break;
        default:
            break;
        }
        // The constructor reads rows to their end, so they may go when this function returns. Null
        // rows give statistics that are not valid, and m_stats then stays empty.
        auto stats = std::make_unique<VexiFloatStats>(rows.get(), kBinWidth);
        if (stats->isValid())
            m_stats = std::move(stats);
    });
    return m_stats != nullptr;
}

int VexiColorMapParameterization::limits(double& minimum, double& maximum)
{
    if (!getStats() || m_stats->count() == 0)
        return Drft::eInvalidInput;
    minimum = m_stats->minValue();
    maximum = m_stats->maxValue();
    return Drft::eOk;
}

// From 0 to 100 with n = 4 the breaks are 25, 50, 75 and 100. The last is the stored maximum and
// not another sum, so rounding in the additions cannot leave the highest value outside its class.
int VexiColorMapParameterization::equal(int n, DrArray<double>& breaks)
{
    breaks.removeAll();
    if (!getStats() || m_stats->count() == 0 || n < 1)
        return Drft::eInvalidInput;
    const double minimum = m_stats->minValue();
    const double maximum = m_stats->maxValue();
    const double step = n == 1 ? 0.0 : (maximum - minimum) / n;
    double value = minimum;
    for (int i = 0; i < n - 1; ++i) {
        value += step;
        breaks.append(value);
    }
    breaks.append(maximum);
    return Drft::eOk;
}

// Mean and deviation come from the bins, each bin value weighted by its count. The breaks are not
// clamped to the data, so the outer ones may lie below the minimum or above the maximum.
int VexiColorMapParameterization::stddev(int n, DrArray<double>& breaks)
{
    breaks.removeAll();
    if (!getStats() || m_stats->count() == 0 || n < 1)
        return Drft::eInvalidInput;
    const double total = double(m_stats->count());
    double sum = 0;
    for (m_stats->reset(); m_stats->nextBin();)
        sum += double(m_stats->binCount()) * m_stats->binValue();
    const double mean = sum / total;
    double squares = 0;
    for (m_stats->reset(); m_stats->nextBin();) {
        const double d = m_stats->binValue() - mean;
        squares += double(m_stats->binCount()) * d * d;
    }
    // The squares are divided by the full count, not by the count less one.
    const double sd = std::sqrt(squares / total);
    std::vector<double> values(static_cast<size_t>(n));
    int below;  // the lowest centre element
    int above;  // the highest
    if (n % 2 == 1) {
        below = above = (n - 1) / 2;
        values[size_t(below)] = mean;
    } else {
        // An even n has no centre element, so the mean falls halfway between two breaks: mean 100
        // and deviation 10 give 85, 95, 105, 115 for n = 4, but 90, 100, 110 for n = 3.
        below = (n - 2) / 2;
        above = n / 2;
        values[size_t(below)] = mean - sd / 2;
        values[size_t(above)] = mean + sd / 2;
    }
    for (int i = below - 1; i >= 0; --i)
        values[size_t(i)] = values[size_t(i + 1)] - sd;
    for (int i = above + 1; i < n; ++i)
        values[size_t(i)] = values[size_t(i - 1)] + sd;
    for (double v : values)
        breaks.append(v);
    return Drft::eOk;
}

// Walks the bins in ascending order and closes a class whenever it holds about per values. Counts
// 4, 4, 1, 1 at 10, 20, 30, 40 with n = 3 give per = 5 and the breaks 10 and 40.
int VexiColorMapParameterization::quantile(int n, DrArray<double>& breaks)
{
    breaks.removeAll();
    if (!getStats() || m_stats->count() == 0)
        return Drft::eInvalidInput;
    const double maximum = m_stats->maxValue();
    if (n <= 1) {
        breaks.append(maximum);
        return Drft::eOk;
    }
    struct Bin {
        double value;
        uint64_t count;
    };
    // The count is above 0 here, so there is at least one bin and bins.size() - 1 below cannot
    // wrap.
    std::vector<Bin> bins;
    bins.reserve(m_stats->numBins());
    for (m_stats->reset(); m_stats->nextBin();)
        bins.push_back(Bin{m_stats->binValue(), m_stats->binCount()});
    const uint64_t total = m_stats->count();
    // Rounds to the nearest, then steps back if the classes would need more values than there are:
    // 11 values with n = 4 round to 4, but 3 * 4 exceeds 11, so per is 3.
    uint64_t per = uint64_t(double(total) / (n - 1) + 0.5);
    if (uint64_t(n - 1) * per > total)
        --per;
    // The last bin is never taken into a class: reaching it ends the walk, and the
    // maximum closes the last class instead.
    const size_t end = bins.size() - 1;
    size_t at = 0;
    uint64_t acc = 0;
    double last = m_stats->minValue();
    int written = 0;
    while (written < n && at < end) {
        enum { kFilled, kDeferred, kBigBin } closed = kFilled;
        double bigValue = 0;
        while (acc < per && at < end) {
            const uint64_t c = bins[at].count;
            const double v = bins[at].value;
            if (c >= per) {
                closed = kBigBin;
                bigValue = v;
                ++at;
                break;
            }
            if (acc + c <= per) {
                last = v;
                acc += c;
                ++at;
                continue;
            }
            // The bin would overfill the class. It joins only if that misses per by no more than
            // stopping short does: with per 5 and 3 values held, a bin of 4 is 2 over against 2
            // under and is taken.
            const uint64_t over = acc + c - per;
            const uint64_t under = per - acc;
            if (under < over) {
                closed = kDeferred;  // the bin opens the next class
            } else {
                last = v;
                ++at;
            }
            break;
        }
        if (closed == kBigBin) {
            // A bin that fills a class alone gets its own break, so the values gathered before it
            // are closed first.
            if (acc > 0) {
                breaks.append(last);
                ++written;
            }
            if (written < n) {
                breaks.append(bigValue);
                ++written;
            }
        } else {
            breaks.append(last);
            ++written;
            if (closed == kDeferred)
                last = bins[at].value;
        }
        acc = 0;
    }
    // The final break is raised to the maximum to cover the bins not walked. With a single bin
    // nothing was written, and there is no last element to replace.
    if (written > 0)
        breaks.last() = maximum;
    return Drft::eOk;
}
