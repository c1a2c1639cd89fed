#pragma once
// Nearest-neighbour picking of the columns of one row, per pixel width. A picker either
// picks a source column for every output column or, when the output is at least twice
// as wide, writes every source pixel as a run of output pixels.

#include "imaging/core/export.h"
#include "imaging/core/values/data_model.h"
#include "imaging/filters/transform/sample_line.h"

#include <cstdint>
#include <memory>

namespace Pixa {

class TEV_IMAGING_API RowPixel {
public:
    virtual ~RowPixel();
    virtual void setup(int sourceWidth, int targetWidth);
    // Pick mode with output pixel j taking the source pixel nearest to where the line
    // (which has a step) samples the row.
    void setupPicks(int sourceWidth, int targetWidth, const SampleLine& line);
    // The rows the next pickRow reads and writes.
    virtual void setBuffers(const unsigned char* source, unsigned char* target);
    virtual void copyPixel(int sourceIndex, int targetIndex) = 0;
    virtual void pickRow() = 0;

    // The column map: in run mode table[i] output pixels repeat source pixel i; in pick
    // mode output pixel j is source pixel table[j].
    bool runMode() const { return m_runMode; }
    int tableSize() const { return m_runMode ? m_sourceWidth : m_targetWidth; }
    const int32_t* table() const { return m_table.get(); }

protected:
    RowPixel();
    // Rebuilds the table as a run table and switches run mode on.
    void buildRunTable();

    int32_t m_sourceWidth = 0;
    int32_t m_targetWidth = 0;
    bool m_runMode = false;
    // Runs long enough to be worth a fill routine.
    bool m_longRuns = false;
    std::unique_ptr<int32_t[]> m_table;
    double m_ratio = 0;
    const unsigned char* m_source = nullptr;
    unsigned char* m_target = nullptr;
};

// A picker for a basic pixel type, or null for a type that is not one.
TEV_IMAGING_API std::unique_ptr<RowPixel> makeRowPixel(DataModelAttributes::PixelType type);

}  // namespace Pixa
