/*
 * Gives palette filters access to their own output palette and spreads a pixel's quantisation
 * error to its neighbours.
 */
#include "imaging/filters/library/reduce_filter_p.h"

#include "imaging/filters/library/error_diffusion.h"

namespace PixaFilters {

Pixa::RgbPaletteModel* outputPalette(Pixa::ImageFilter& filter)
{
    // The cast yields null for any other kind of model.
    return const_cast<Pixa::RgbPaletteModel*>(dynamic_cast<const Pixa::RgbPaletteModel*>(filter.dataModel()));
}

void diffuseError(float* current, float* next, int x, int dir, int level, double error)
{
    const DiffusionWeights& w = diffusionWeights(level);
    const double q = error / w.sum;
    const double forward = w.forward * q;
    const double behind = w.behindBelow * q;
    // With dir 1 the forward share goes to cell x + 2 and the one behind to cell x; with dir -1
    // they swap, so both rows need width + 2 cells.
    current[x + 1 + dir] += float(forward);
    next[x + 1 - dir] += float(behind);
    next[x + 1] += float(error - (forward + behind));
}

}  // namespace PixaFilters
