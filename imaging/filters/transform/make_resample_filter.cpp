#include "imaging/filters/transform/make_resample_filter.h"

#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/filters/transform/resampler.h"
#include "imaging/filters/transform/scale.h"
#include "imaging/filters/transform/x_resampler.h"
#include "imaging/filters/transform/y_resampler.h"

#include <algorithm>
#include <cmath>

namespace Pixa {
namespace {

using DMA = DataModelAttributes;

// Sizes along one axis: the nearest-neighbour step (m), the resampling target (r).
struct AxisPlan {
    int32_t prescaled;
    int32_t resampled;
};

// Nearest neighbour takes over mild scales, halves or quarters extreme reductions first,
// and doubles extreme enlargements last.
AxisPlan planAxis(int input, int target, bool prescale)
{
    AxisPlan plan{input, target};
    if (!prescale)
        return plan;
    const double v = double(target) / double(input);
    if (v > 0.3 && v < 3)
        plan.prescaled = target;
    else if (v < 0.025)
        plan.prescaled = input / 2 / 2;
    else if (v < 0.1)
        plan.prescaled = input / 2;
    else if (v > 15)
        plan.resampled = target / 2;
    return plan;
}

bool needsNearestNeighbour(const Size& input, const Size& target, int kernelAcross, int kernelDown)
{
    return kernelAcross == kNearestNeighbour || kernelDown == kNearestNeighbour ||
           resamplerTapCount(input.width, target.width, kernelAcross) > input.width ||
           resamplerTapCount(input.height, target.height, kernelDown) > input.height ||
           target.width == 1 || target.height == 1;
}

// The kernel that moves a line of pixels along itself without scaling it. The smoothing
// kernels (Bell, BSpline, Mitchell) blur pixels that do not move at all: Mitchell makes a
// lone 255 a 202 where it stands. A shift interpolates, with the kernel asked for when it
// passes pixels through at whole positions, else with the triangle.
int shiftKernel(int kernelType)
{
    switch (kernelType) {
    case kNearestNeighbour:
    case kTriangleKernel:
    case kCubicKernel:
    case kLanczos3Kernel:
        return kernelType;
    default:
        return kTriangleKernel;
    }
}

// Whether the line samples each of the pixels at its own place, to within what no
// interpolating kernel's weights can tell.
bool samplesInPlace(const SampleLine& line, int pixels)
{
    constexpr double kApart = 1e-6;
    return std::fabs(line.first) <= kApart && std::fabs(line.at(std::max(pixels - 1, 0)) - (pixels - 1)) <= kApart;
}

// Rows of a generic colour model become the first standard model it converts to.
RowProviderInterface* toStandardModel(RowProviderInterface* input)
{
    const DataModel* model = input->dataModel();
    const auto* colors = dynamic_cast<const ColorModelInterface*>(model);
    if (!model || model->dataModelType() != DMA::kGeneric || !colors)
        return input;
    const BitonalModel bitonal;
    const RgbGrayModel gray;
    const RgbPaletteModel palette(RgbPaletteModel::kMaxEntries);
    const RgbModel rgb;
    for (const ColorModelInterface* target : {static_cast<const ColorModelInterface*>(&bitonal),
                                              static_cast<const ColorModelInterface*>(&gray),
                                              static_cast<const ColorModelInterface*>(&palette),
                                              static_cast<const ColorModelInterface*>(&rgb)})
        if (colors->canConvertTo(target))
            return colors->getModelConversionTo(target, input);
    return input;
}

enum class Passes { kBitonal, kGray, kRgb, kNone };

Passes passesFor(const DataModel* model, bool grayTransparencyAsRgb)
{
    if (!model)
        return Passes::kNone;
    switch (model->dataModelType()) {
    case DMA::kBitonalModel:
        return Passes::kBitonal;
    case DMA::kGrayModel:
        return grayTransparencyAsRgb && RgbGrayModel::hasTranslucentLevel(*model) ? Passes::kRgb : Passes::kGray;
    case DMA::kPaletteModel:
    case DMA::kRgbModel:
        return Passes::kRgb;
    default: {
        const DMA::PixelType basic = model->basicPixelType();
        return basic == DMA::kOneBit || basic == DMA::kEightBit ? Passes::kGray : Passes::kNone;
    }
    }
}

RowProviderInterface* horizontalPass(Passes passes, RowProviderInterface* input, int width, int kernelType,
                                     const SampleLine& line)
{
    switch (passes) {
    case Passes::kBitonal:
        return new BitonalXResampler(input, width, kernelType, line);
    case Passes::kRgb:
        return new RgbXResampler(input, width, kernelType, line);
    default:
        return new GrayXResampler(input, width, kernelType, line);
    }
}

RowProviderInterface* verticalPass(Passes passes, RowProviderInterface* input, int height, int kernelType,
                                   const SampleLine& line)
{
    if (passes == Passes::kRgb)
        return new RgbYResampler(input, height, kernelType, line);
    return new GrayYResampler(input, height, kernelType, line);
}

// A first nearest-neighbour shrink by a whole factor for a line: the pixels it keeps
// (picks) lie factor apart on the lattice of the pixel nearest to the line's first
// sample, wherever the rows begin, so that an image and a part of it keep the same pixels;
// the line goes on (after) over what it keeps.
void shrinkFirst(const SampleLine& line, int input, int pixels, SampleLine& picks, SampleLine& after)
{
    picks = after = line;
    if (!line.given())
        return;
    const double factor = std::max(1.0, std::round(double(input) / double(pixels)));
    const double start = std::floor(line.first + 0.5);
    const double phase = start - factor * std::floor(start / factor);
    picks = SampleLine{factor, phase};
    after = SampleLine{line.step / factor, (line.first - phase) / factor};
}

// A line over an output of twice fewer pixels, each standing for `factor` output pixels of
// the line (a last nearest-neighbour enlargement).
SampleLine overGrown(const SampleLine& line, int factor)
{
    if (!line.given())
        return line;
    return SampleLine{line.step * factor, line.first + (factor - 1) / 2.0 * line.step};
}

}  // namespace

RowProviderInterface* makeResampleFilter(RowProviderInterface* input, const Size& target, int kernelType,
                                         bool prescale, bool grayTransparencyAsRgb)
{
    return makeResampleFilter(input, target, kernelType, prescale, grayTransparencyAsRgb, SampleLine(),
                              SampleLine());
}

RowProviderInterface* makeResampleFilter(RowProviderInterface* input, const Size& target, int kernelType,
                                         bool prescale, bool grayTransparencyAsRgb, const SampleLine& acrossLine,
                                         const SampleLine& downLine)
{
    if (!input)
        return nullptr;
    const Size inputSize = input->size();
    // An axis that keeps its size is only shifted along its line, if at all.
    const bool shiftAcross = target.width == inputSize.width && acrossLine.given();
    const bool shiftDown = target.height == inputSize.height && downLine.given();
    const bool widthChanges =
        target.width != inputSize.width || (shiftAcross && !samplesInPlace(acrossLine, target.width));
    const bool heightChanges =
        target.height != inputSize.height || (shiftDown && !samplesInPlace(downLine, target.height));
    if (!widthChanges && !heightChanges)
        return input;
    const int kernelAcross = shiftAcross ? shiftKernel(kernelType) : kernelType;
    const int kernelDown = shiftDown ? shiftKernel(kernelType) : kernelType;
    if (needsNearestNeighbour(inputSize, target, kernelAcross, kernelDown))
        return new Scale(input, target, acrossLine, downLine);

    const AxisPlan across = planAxis(inputSize.width, target.width, prescale);
    const AxisPlan down = planAxis(inputSize.height, target.height, prescale);
    const Size prescaled(across.prescaled, down.prescaled);
    const Size resampled(across.resampled, down.resampled);

    RowProviderInterface* result = toStandardModel(input);
    if (prescaled != inputSize && prescaled == target)
        return new Scale(result, target, acrossLine, downLine);
    SampleLine lineAcross = acrossLine, lineDown = downLine;
    if (prescaled != inputSize) {
        SampleLine picksAcross, picksDown;
        shrinkFirst(acrossLine, inputSize.width, prescaled.width, picksAcross, lineAcross);
        shrinkFirst(downLine, inputSize.height, prescaled.height, picksDown, lineDown);
        result = new Scale(result, prescaled, picksAcross, picksDown);
    }
    // Wide samples without a colour model have no kernel pass: nearest neighbour, which
    // moves pixels of any width, scales them.
    const Passes passes = passesFor(result->dataModel(), grayTransparencyAsRgb);
    if (passes == Passes::kNone)
        return new Scale(result, target, lineAcross, lineDown);
    if (resampled.width != target.width)
        lineAcross = overGrown(lineAcross, target.width / std::max(resampled.width, 1));
    if (resampled.height != target.height)
        lineDown = overGrown(lineDown, target.height / std::max(resampled.height, 1));
    if (widthChanges)
        result = horizontalPass(passes, result, resampled.width, kernelAcross, lineAcross);
    if (heightChanges)
        result = verticalPass(passes, result, resampled.height, kernelDown, lineDown);
    if (resampled != target)
        result = new Scale(result, target);
    return result;
}

}  // namespace Pixa
