#pragma once
// Rows of a DEM frame: row r is profile r (west to east), cell c of a row the grid cell c
// along it (south to north). The float iterator hands out the elevations, the thumbnail
// iterator an 8-bit gray rendering of them.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec.h"

#include <cstdint>
#include <vector>

class DemRecordModel;
class DemProfile;

class TEV_FORMATS_API DemRowIteratorBase : public Pixa::RowIteratorInterface {
public:
    ~DemRowIteratorBase() override;

    bool nextRow() override;
    int numRows() override;
    int rowLength() override;
    void start() override;
    void finish() override;

protected:
    // rows and rowLength below 1 make a 1 × 1 iterator that reads zeros.
    DemRowIteratorBase(DemRecordModel* model, int32_t rows, int32_t rowLength);

    // The current row's profile and where its first cell lies in the row; null when the
    // row reads as zeros (invalid size) or stays untouched (profile unreadable).
    const DemProfile* currentProfile(Pixa::DataBuffer& row, int64_t& firstCell);

    int32_t m_row = 0;
    int32_t m_rows;
    int32_t m_rowLength;
    bool m_invalidSize = false;
    DemRecordModel* m_model;
    double m_originY = 0;
};

// Elevations as 32-bit floats; cells without one hold the largest float.
class TEV_FORMATS_API DemRowIteratorData32 final : public DemRowIteratorBase {
public:
    DemRowIteratorData32(DemRecordModel* model, int32_t rows, int32_t rowLength);
    ~DemRowIteratorData32() override;

    int bytesPerRow() override;
    void readRow(Pixa::DataBuffer& row) override;

private:
    std::vector<float> m_cells;
};

// Gray levels: void and fill 0, the lowest elevation 50, the highest 255.
class TEV_FORMATS_API DemRowIteratorThumb final : public DemRowIteratorBase {
public:
    DemRowIteratorThumb(DemRecordModel* model, int32_t rows, int32_t rowLength);
    ~DemRowIteratorThumb() override;

    int bytesPerRow() override;
    void readRow(Pixa::DataBuffer& row) override;

    // The gray level of one elevation.
    uint8_t grayLevel(float z) const;

private:
    float m_minimum = 0;
    float m_maximum = 0;
    float m_step = 0;
};
