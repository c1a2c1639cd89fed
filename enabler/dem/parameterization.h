#pragma once
// Class breaks for colouring one band of an elevation image: the statistics of what is
// shown (the elevations, their slope in percent or degrees, or their aspect in the
// host's angle settings), gathered once, and from them the data limits, equal
// intervals, standard deviations and quantiles.

#include "enabler/dem/float_stats.h"
#include "enabler/export.h"
#include "host/base/dr_array.h"
#include "host/drdb/object_id.h"
#include "imaging/core/values/geometry.h"

#include <cstdint>
#include <memory>

class ImageComponent;

namespace Pixa {
class Image;
}

class VEXI_ENABLER_API VexiColorMapParameterization {
public:
    // Any other value is treated as elevation.
    enum Mode : int32_t { kElevation = 0, kSlopePercent = 1, kSlopeDegrees = 2, kAspect = 3 };

    // The band of the custom definition that the image entity shows, found when the
    // statistics are first needed.
    VexiColorMapParameterization(Mode mode, DrDbObjectId entity, int band);
    // component: the band whose image is summarised; not owned.
    VexiColorMapParameterization(Mode mode, ImageComponent* component, int band);
    VexiColorMapParameterization(const VexiColorMapParameterization&) = delete;
    VexiColorMapParameterization& operator=(const VexiColorMapParameterization&) = delete;
    ~VexiColorMapParameterization();

    Mode mode() const { return m_mode; }

    // Each answers 0, or 3 when there are no statistics or they hold no value; the
    // outputs are then left as they were (limits) or empty (the breaks).
    int limits(double& minimum, double& maximum);
    // n classes of equal width from the minimum; the last break is the maximum.
    int equal(int n, DrArray<double>& breaks);
    // n breaks one standard deviation apart, centred on the mean.
    int stddev(int n, DrArray<double>& breaks);
    // Up to n breaks with about the same number of values in each class; the last is
    // the maximum.
    int quantile(int n, DrArray<double>& breaks);

    // The ground resolution r (millimetres) of image in the unit of its elevations, for
    // images of the DEM codec whose units it declares; r unchanged otherwise.
    static void convertResolutionForElevation(const Pixa::Image* image, Pixa::Vector2d& r);

private:
    bool getStats();
    // The band of the entity's custom definition; null when there is none.
    const ImageComponent* entityBand() const;

    std::unique_ptr<VexiFloatStats> m_stats;
    Mode m_mode;
    DrDbObjectId m_entity;
    int32_t m_band;
    const ImageComponent* m_component;
};
