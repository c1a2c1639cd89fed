#pragma once
// Inverse 9/7 wavelet of generation 2 images: the four lifting steps of the
// Cohen-Daubechies-Feauveau 9/7 pair without the scaling step (the subband gains fold
// it into the dequantisation step), whole-sample symmetric extension at both ends, one
// dimension at a time, merged bottom-up through a subband tree.

#include "mrsid/kit/process_callbacks.h"
#include "mrsid/mg2/mg2_subband.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Nimbrel {

namespace Mg2Lifting {
constexpr float kDelta = 0.44350684f;
constexpr float kGamma = 0.8829111f;
constexpr float kBeta = 0.052980117f;
constexpr float kAlpha = 1.5861344f;
}  // namespace Mg2Lifting

// Working memory of the synthesis, kept between merges so that a tree's merges, and
// the trees of successive regions, reuse it; it is never zeroed.
struct Mg2SynthesisScratch {
    // The column passes' rows of the low-pass and the high-pass columns.
    std::unique_ptr<float[]> low, high;
    size_t lowCapacity = 0, highCapacity = 0;
    // Rows of the lifting steps down the columns, one row of zeros, one signal's steps.
    std::unique_ptr<float[]> lifting, zeros, line;
    size_t liftingCapacity = 0, zerosCapacity = 0, lineCapacity = 0;
    std::vector<const float*> inputRows;
    std::vector<float*> liftedRows;
};

// Writes x[first] .. x[last] of a signal of nLow + nHigh samples to out, contiguously.
// low and high point at the stored low-pass and high-pass samples of indexes
// max(0, ceil((first - 3) / 2)) and max(0, ceil((first - 5) / 2)), stride elements apart.
void liftingSynthesis97(float* out, int32_t first, int32_t last, const float* low, const float* high, int32_t stride,
                        int32_t nLow, int32_t nHigh);

// Merges the four children of the node into its planes, columns first, then rows.
// Callbacks may be null; an interrupt asked for between columns throws Interrupt.
void merge2(Subband& node, NB_ProcessCallbacks* callbacks);
// With a destination, the node's planes go there instead, width x height samples each,
// one after another, and the node keeps none.
void merge2(Subband& node, NB_ProcessCallbacks* callbacks, Mg2SynthesisScratch& scratch,
            float* destination = nullptr);

// Synthesises the tree into its root, deleting the children as they are merged.
void synthesize(Subband& node, NB_ProcessCallbacks* callbacks);
// With a destination, a root that has children is merged into it as merge2 does.
void synthesize(Subband& node, NB_ProcessCallbacks* callbacks, Mg2SynthesisScratch& scratch,
                float* destination = nullptr);

}  // namespace Nimbrel
