#pragma once
// Two consumers of one row provider, each reading at its own pace: the root buffers a
// window of the input's rows, and each branch copies the rows it asks for out of that
// window. The input is read once, top to bottom; a branch that falls more than the
// window's rows behind the one that reads furthest ahead gets no more rows.

#include "enabler/export.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"

#include <cstdint>
#include <memory>
#include <vector>

class VEXI_ENABLER_API VexiDemSplitFilterRoot : public Pixa::ImageFilter {
public:
    // Owns input; buffers its first capacity rows (at most its height).
    VexiDemSplitFilterRoot(Pixa::RowProviderInterface* input, uint32_t capacity);
    ~VexiDemSplitFilterRoot() override;

    // Read through the branches only.
    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    Pixa::Size size() override;
    const Pixa::DataModel* dataModel() override;
    bool getNextSpan(int& start, int& length) override;
    int bytesPerRow() override;
    bool isValid() override;
    void convertColor(Pixa::ImagePixel& pixel) override;

    void addRef() { ++m_references; }
    // The count left.
    int release() { return --m_references; }
    // Row r into buffer; false when r has left the window, lies past the input, or the
    // buffer is too small for it.
    bool getRow(int r, Pixa::DataBuffer& buffer);
    void advance();
    // Input rows read so far.
    int rowsRead() const { return m_rowsRead; }

private:
    uint32_t m_capacity = 0;
    int32_t m_references = 0;
    int32_t m_firstBuffered = 0;
    std::vector<std::unique_ptr<Pixa::DataBuffer>> m_rows;
    int32_t m_height = 0;
    int32_t m_rowsRead = 0;
};

class VEXI_ENABLER_API VexiDemSplitFilter : public Pixa::RowProviderInterface {
public:
    // A new root over input (owned by it) with that capacity, and its first branch.
    VexiDemSplitFilter(Pixa::RowProviderInterface* input, uint32_t capacity);
    // A second branch on other's root, starting at other's next row.
    VexiDemSplitFilter(const VexiDemSplitFilter& other);
    VexiDemSplitFilter& operator=(const VexiDemSplitFilter&) = delete;
    ~VexiDemSplitFilter() override;

    // A branch that has fallen out of the root's window leaves row as it was.
    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    Pixa::Size size() override;
    const Pixa::DataModel* dataModel() override;
    bool hasSpans() override;
    bool getNextSpan(int& start, int& length) override;
    void reset() override;
    int numSpans() override;
    int bytesPerRow() override;
    bool isValid() override;
    // The root is valid and the last row asked for was delivered.
    bool isRowValid();
    // Leaves the root; the last branch to leave deletes it.
    void detach();

    VexiDemSplitFilterRoot* root() const { return m_root; }

private:
    VexiDemSplitFilterRoot* m_root = nullptr;
    int32_t m_nextRow = 0;
    bool m_lastRowValid = false;
};
