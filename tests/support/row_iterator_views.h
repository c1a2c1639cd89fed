#pragma once
// The library finds what a row iterator can do by its type. These views hide the
// capabilities of an iterator above a chosen level, so that tests can drive the library's
// paths for codecs whose iterators read only whole frames or only regions.

#include "imaging/core/codec/format_codec.h"

namespace PixaTest {

enum class RowIteratorKind {
    kPlain,        // whole frames only
    kSubRegion,    // Pixa::SubRegionRowIteratorInterface
    kSubSampling,  // Pixa::SubSamplingRowIteratorInterface
};

// The iterator as seen through the kind: itself when it offers no more than that, else a
// view that owns it and forwards to it.
Pixa::RowIteratorInterface* restrictRowIterator(Pixa::SubRegionRowIteratorInterface* rows,
                                                RowIteratorKind kind);

}  // namespace PixaTest
