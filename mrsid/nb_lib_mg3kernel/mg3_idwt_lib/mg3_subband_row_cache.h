#pragma once
// Decoded subband rows for the line-based synthesis, which asks for one row at a time:
// each subband keeps one window one subblock row high, so a subblock is decoded once per
// row of subblocks and column range, and rows are handed out as pointers into it. A
// fresh window is finished here: the coarsest band gets the DC shift back and every band
// the in-wavelet colour transform's inverse.

#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_component_transforms.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Nimbrel {

class DecodeBase;
class Mg3ImageInfo;

// What the encoder took off the coarsest band of an image of that dynamic range: 0 for
// signed data, else minus the largest power of two not above the maximum (-1 below 2).
int32_t dcShiftFor(int32_t minimum, int32_t maximum);

// How decoded windows are finished.
struct Mg3ComponentTransformInfo {
    // From the image's colour transform: the decoding counterpart to run (254 when there
    // is none) and the DC shift to add to the coarsest band.
    explicit Mg3ComponentTransformInfo(const Mg3ImageInfo& info);

    // False when a colour transform is due that no in-wavelet routine inverts.
    bool isSupported() const { return !applies || code != kNoRoutine; }

    static constexpr int32_t kNoRoutine = Mg3TransformCode::kNoRoutine;
    int32_t code = 1;
    bool applies = false;
    int32_t dcShift = 0;
    bool skipChrominance = false;
};

// One subband's decoded rows: every component's plane of rows × columns samples, rows
// one after another, in one allocation.
class Mg3RowWindow {
public:
    Mg3RowWindow(uint16_t components, int32_t firstColumn, int32_t lastColumn, int32_t firstRow,
                 int32_t lastRow);

    // The same columns for other rows; the storage grows only when the window does.
    void moveTo(int32_t firstRow, int32_t lastRow);

    int32_t columns() const { return m_lastColumn - m_firstColumn + 1; }
    int32_t rows() const { return m_lastRow - m_firstRow + 1; }
    int32_t firstColumn() const { return m_firstColumn; }
    int32_t lastColumn() const { return m_lastColumn; }
    int32_t firstRow() const { return m_firstRow; }
    int32_t lastRow() const { return m_lastRow; }
    int32_t* const* planes() { return m_planes.data(); }

private:
    // Samples between one plane and the next (see place).
    static constexpr std::size_t kPlaneGap = 24;

    void place();

    uint16_t m_components;
    int32_t m_firstColumn;
    int32_t m_lastColumn;
    int32_t m_firstRow;
    int32_t m_lastRow;
    std::size_t m_rowsAllocated = 0;
    std::unique_ptr<int32_t[]> m_samples;
    std::vector<int32_t*> m_planes;
};

class Mg3SubbandRowCache {
public:
    // The component list is accepted and not consulted: components 0 .. count - 1 are
    // cached.
    Mg3SubbandRowCache(const Mg3ImageInfo& info, const int32_t* componentList,
                       uint16_t components);
    Mg3SubbandRowCache(const Mg3SubbandRowCache&) = delete;
    Mg3SubbandRowCache& operator=(const Mg3SubbandRowCache&) = delete;
    ~Mg3SubbandRowCache();

    // Makes the subband's window hold the row for exactly these columns, decoding through
    // the engine when it does not, and points rows[k] at sample (row, first column) of
    // component k. `count` is not used. 0, or the decode's status.
    int32_t getRowPointers(DecodeBase& engine, const int32_t** rows, uint32_t count, uint32_t subband,
                           int32_t row, int32_t firstColumn, int32_t lastColumn);

    const Mg3ComponentTransformInfo& transformInfo() const { return m_transform; }

private:
    int32_t decodeWindow(DecodeBase& engine, uint32_t subband, Mg3RowWindow& window);
    void finishWindow(DecodeBase& engine, uint32_t subband, Mg3RowWindow& window);

    uint16_t m_components;
    Mg3ComponentTransformInfo m_transform;
    const Mg3ImageInfo& m_info;
    uint16_t m_subblockSize;
    uint16_t m_subbandCount;
    std::vector<std::unique_ptr<Mg3RowWindow>> m_windows;
};

}  // namespace Nimbrel
