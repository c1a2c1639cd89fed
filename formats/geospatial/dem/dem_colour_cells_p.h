#pragma once
// The colouring of a DEM colour row: each cell's display value (elevation, slope or aspect)
// placed on the ramp and its red, green and blue scaled by the cell's shade. The plain
// form colours a cell at a time and is the oracle of the AVX2 twin, which colours four
// cells at a time on interpolated ramps, the display's default, and gives the same bytes.

#include "platform/cpu.h"

#include <cstdint>

namespace PixaFormats {

// The ramp and its bounds as a row's colouring needs them, held in locals: written bytes
// may alias any member, so a loop over members would reload them at every cell.
struct DemRampView {
    const uint8_t* c;  // colours 0 to last, 4 bytes each
    int last;
    double lower;
    double step;
};

// Colours count cells into rgba, 4 bytes each, by the ramp mode (the display frame's
// stepped, interpolated and shade gradient). centre[i + 1] is cell i's elevation, NaN
// where it is void; values[i] is its display value and, when shaded, shades[i] its shade
// (unread otherwise). Void cells are left as they are; a cell whose value or shade cannot
// be had, or which the ramp cannot place, takes colour 0.
void colourDemCellsPlain(const DemRampView& ramp, int rampMode, bool shaded, const float* centre,
                         const double* values, const double* shades, int64_t count, uint8_t* rgba);
#if VEXI_HAS_TWINS
// The same for interpolated ramps only.
void colourDemInterpolatedCellsAvx2(const DemRampView& ramp, bool shaded, const float* centre, const double* values,
                                    const double* shades, int64_t count, uint8_t* rgba);
#endif

// Whether colourDemCells takes the twin: asked once by each row iterator, when it is made.
bool demColourTwinUsable();
// The plain form, or the twin where it is usable and fits the ramp mode.
void colourDemCells(bool twin, const DemRampView& ramp, int rampMode, bool shaded, const float* centre,
                    const double* values, const double* shades, int64_t count, uint8_t* rgba);

}  // namespace PixaFormats
