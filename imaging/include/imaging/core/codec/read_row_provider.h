#pragma once
// The row provider over a codec's row iterator: the first stage of every file pipeline.

#include "imaging/core/pipeline/row_provider.h"

#include <cstdint>
#include <memory>

namespace Pixa {

class KeptFile;
class RowIteratorInterface;

class TEV_IMAGING_API ReadRowProviderImp : public RowProviderInterface {
public:
    // Takes the iterator over and starts it; keeps a clone of model.
    ReadRowProviderImp(RowIteratorInterface* iterator, const DataModel* model);
    ReadRowProviderImp(const ReadRowProviderImp&) = delete;
    ReadRowProviderImp& operator=(const ReadRowProviderImp&) = delete;
    // Finishes the iterator and deletes it.
    ~ReadRowProviderImp() override;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override;
    Size size() override;
    const DataModel* dataModel() override;
    bool hasSpans() override;
    bool getNextSpan(int& start, int& length) override;
    void reset() override;
    int numSpans() override;
    int bytesPerRow() override;
    bool isValid() override;
    // The rows are the kept file's, whenever the iterator opens it again.
    void readFrom(std::shared_ptr<KeptFile> file) { m_kept = std::move(file); }

private:
    std::shared_ptr<KeptFile> m_kept;
    std::unique_ptr<RowIteratorInterface> m_iterator;
    std::unique_ptr<DataModel> m_dataModel;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_bytesPerRow = 0;
    int32_t m_rowsRemaining = 0;
};

}  // namespace Pixa
