#pragma once
// The rows of an image that the rows themselves keep alive: an image's reader reads the
// image in place, so a reader handed to someone who may outlive the image (an engine image
// reads its filter only when its rows are first asked for) carries its own copy. Copies
// share the tiles of their source, so this costs no pixels.
#include <memory>

#include "imaging/core/image/image.h"
#include "imaging/core/pipeline/row_provider.h"

namespace enabler {

class OwnedImageRows : public Pixa::RowProviderInterface {
public:
    // A reader of the image from a row on (the whole image from row 0), over a copy of it;
    // null when the image is empty or cannot be copied or read.
    static OwnedImageRows* of(const Pixa::Image& image, int firstRow = 0);
    // A reader of the image in place from a row on; null when the image is empty or cannot
    // be read there.
    static Pixa::RowProviderInterface* readFrom(const Pixa::Image& image, int firstRow);
    ~OwnedImageRows() override;

    void getNextRow(Pixa::DataBuffer& row) override { rows_->getNextRow(row); }
    int rowsRemaining() override { return rows_->rowsRemaining(); }
    Pixa::Size size() override { return rows_->size(); }
    const Pixa::DataModel* dataModel() override { return rows_->dataModel(); }
    bool hasSpans() override { return rows_->hasSpans(); }
    bool getNextSpan(int& start, int& length) override { return rows_->getNextSpan(start, length); }
    void reset() override { rows_->reset(); }
    int numSpans() override { return rows_->numSpans(); }
    int bytesPerRow() override { return rows_->bytesPerRow(); }
    bool isValid() override { return rows_->isValid(); }

    // Rows under a generic model that knows a colour model (samples wider than a byte, shown
    // reduced) brought to the first of bitonal, gray, 256-entry palette and RGB it converts
    // to, the conversion owning rows; rows itself otherwise.
    static Pixa::RowProviderInterface* inStandardModel(Pixa::RowProviderInterface* rows);

private:
    OwnedImageRows(std::unique_ptr<Pixa::Image> image, std::unique_ptr<Pixa::RowProviderInterface> rows);
    // The rows go before the image they read.
    std::unique_ptr<Pixa::Image> image_;
    std::unique_ptr<Pixa::RowProviderInterface> rows_;
};

}  // namespace enabler
