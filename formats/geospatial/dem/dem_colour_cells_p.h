#pragma once
// The shading and colouring of a DEM colour row: each cell's shade from its window, its
// display value (elevation, slope or aspect) placed on the ramp and its red, green and
// blue scaled by the shade. The plain forms shade two cells and colour one at a time and
// are the oracles of the AVX2 twins, which shade and colour four cells at a time (the
// colouring on interpolated ramps, the display's default) and give the same bytes.

#include "platform/cpu.h"

#include <array>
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

// The shade's terms: the exaggeration k, the normal's factors ax and ay of the slopes
// across and along the profiles and its upright part nz, the unit vector towards the light.
struct DemShadeView {
    double k;
    double ax;
    double ay;
    double nz;
    std::array<double, 3> light;
};

// The shades of cells start to end of the centre row into shades[0] on: west, centre and
// east are three padded profiles (NaN outside a profile and for void cells, one cell
// before the first); the centre cell stands in for a missing neighbour.
void shadeDemCellsPlain(const DemShadeView& view, const float* west, const float* centre, const float* east,
                        int64_t start, int64_t end, double* shades);
#if VEXI_HAS_TWINS
void shadeDemCellsAvx2(const DemShadeView& view, const float* west, const float* centre, const float* east,
                       int64_t start, int64_t end, double* shades);
#endif
void shadeDemCells(bool twin, const DemShadeView& view, const float* west, const float* centre, const float* east,
                   int64_t start, int64_t end, double* shades);

// Whether colourDemCells and shadeDemCells take the twins: asked once by each row
// iterator, when it is made.
bool demColourTwinUsable();
// The plain form, or the twin where it is usable and fits the ramp mode.
void colourDemCells(bool twin, const DemRampView& ramp, int rampMode, bool shaded, const float* centre,
                    const double* values, const double* shades, int64_t count, uint8_t* rgba);

}  // namespace PixaFormats
