#pragma once
// Between whole images and row providers. DeadmanImageRowProvider hands out the rows of
// an image it owns and deletes the image with itself, so that an image made only to be
// read once can be passed on as a plain row provider. writeRows writes a provider's rows
// into an image over a caller's pixel buffer, from the bottom up, as bottom-up bitmaps
// keep them.

#include "imaging/core/pipeline/row_provider.h"

namespace Pixa {

class Image;

class TEV_IMAGING_API DeadmanImageRowProvider : public RowProviderInterface {
public:
    // Takes image over when it can read it whole, top to bottom; otherwise the provider
    // is not valid and the image stays the caller's.
    explicit DeadmanImageRowProvider(Image* image);
    // Deletes the reader, then the image.
    ~DeadmanImageRowProvider() override;
    DeadmanImageRowProvider(const DeadmanImageRowProvider&) = delete;
    DeadmanImageRowProvider& operator=(const DeadmanImageRowProvider&) = delete;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override;
    Size size() override;
    // Null for a provider that is not valid.
    const DataModel* dataModel() override;
    bool hasSpans() override;
    bool getNextSpan(int& start, int& length) override;
    // Rows are read once: nothing is rewound.
    void reset() override;
    int numSpans() override;
    int bytesPerRow() override;
    bool isValid() override;

private:
    Image* m_image = nullptr;
    RowProviderInterface* m_reader = nullptr;
};

// Pastes the rows of source into image, a static image over a caller's buffer, the first
// row into image row height - 1 - position.y and each further one a row higher, from
// column position.x; keyTransparency makes the paste transparent. The
// paste takes source over. Nothing is written, and source stays the caller's, when the
// image is null, empty, not valid or not static, or source is not valid. The paste's
// exceptions pass. The answer is always false, written or not.
TEV_IMAGING_API bool writeRows(Image* image, RowProviderInterface* source, const Offset& position,
                               bool keyTransparency);

}  // namespace Pixa
