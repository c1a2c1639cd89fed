#pragma once
// Reconstruction kernels for resampling and the contribution tables built from them:
// for every output position, the source pixels that contribute to it and their weights.
// Both resampling passes share the table algorithm; only the horizontal pass keeps a
// whole table, the vertical pass builds one list per output row.

#include "imaging/core/export.h"
#include "imaging/filters/transform/sample_line.h"

#include <cstdint>
#include <memory>

namespace Pixa {

// Kernel type codes, the same for every caller.
enum ResampleKernel : int {
    kNearestNeighbour = 0,  // no kernel: the builder scales with Scale
    kTriangleKernel = 1,
    kCubicKernel = 2,
    kBellKernel = 3,
    kBSplineKernel = 4,
    kLanczos3Kernel = 5,
    kMitchellKernel = 6,
};

// One tap: a weight and the source pixel (or row) it applies to, already mirrored at
// the edges of the line.
struct Contribution {
    float weight;
    int32_t pixel;
};

// The taps of one output pixel, in increasing order of their unmirrored source position;
// the entries lie in a pool shared by all lists of a table.
struct ContributionList {
    Contribution* entries;
    int32_t count;
};

// The inner loops a resampler is made with (resample_rows_p.h): the horizontal pass over
// 32-bit pixels, and the vertical pass over bytes begin..end-1 of a row. The horizontal
// pass may take the lists' runs (sharedTapRuns), or null.
using ResampleRowKernel = void (*)(const uint8_t* in, const ContributionList* lists, int width, uint8_t* out,
                                   const uint8_t* runs);
using ResampleColumnsKernel = void (*)(const uint8_t* const* rows, const Contribution* taps, int count,
                                       int begin, int end, uint8_t* out);

class TEV_IMAGING_API Resampler {
public:
    virtual ~Resampler();
    // The half-width of the kernel in source pixels at scale 1.
    virtual double support() const = 0;
    virtual double weight(double x) const = 0;
    // Fills the first count lists for a line of sourceSize pixels scaled by scale,
    // packing their taps one after another into pool, which must hold
    // poolSize(scale, sourceSize, count) entries.
    virtual void buildContributions(const double& scale, int sourceSize, int count,
                                    ContributionList* lists, Contribution* pool) const;

    // An upper bound of the taps buildContributions writes for those arguments.
    int64_t poolSize(const double& scale, int sourceSize, int count) const;
    // The same for output pixels that sample the source along line (which has a step).
    void buildLineContributions(const SampleLine& line, int sourceSize, int count, ContributionList* lists,
                                Contribution* pool) const;
    int64_t linePoolSize(const SampleLine& line, int sourceSize, int count) const;

    // A new kernel for a type code 1..6; any other code gets Lanczos3, whose support the
    // tap count assumes for unknown codes.
    static std::unique_ptr<Resampler> create(int kernelType);
};

class TEV_IMAGING_API TriangleResampler : public Resampler {
public:
    double support() const override;
    double weight(double x) const override;
};

class TEV_IMAGING_API CubicResampler : public Resampler {
public:
    double support() const override;
    double weight(double x) const override;
};

class TEV_IMAGING_API BellResampler : public Resampler {
public:
    double support() const override;
    double weight(double x) const override;
};

class TEV_IMAGING_API BSplineResampler : public Resampler {
public:
    double support() const override;
    double weight(double x) const override;
};

class TEV_IMAGING_API Lanczos3Resampler : public Resampler {
public:
    double support() const override;
    double weight(double x) const override;
};

class TEV_IMAGING_API MitchellResampler : public Resampler {
public:
    double support() const override;
    double weight(double x) const override;
};

// An upper bound of the taps per output pixel when sourceSize pixels become targetSize;
// the builder refuses resampling when it exceeds the source size.
TEV_IMAGING_API int resamplerTapCount(int sourceSize, int targetSize, int kernelType);

}  // namespace Pixa
