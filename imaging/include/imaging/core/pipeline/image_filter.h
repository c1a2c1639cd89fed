#pragma once
// The base of every filter: a row provider that pulls its rows from connected inputs.
// A filter is built, connected, initialised once, pulled, and deleted; it owns its
// inputs, so deleting the last filter of a chain deletes the whole chain.

#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixa {

class TEV_IMAGING_API ImageFilter : public RowProviderInterface {
public:
    // Codes of the ImageFilterException this class throws.
    enum Error : int32_t {
        kNotInitialised = 0,
        kNoValidInputs = 1,
        kTooManyInputs = 3,
        kAlreadyInitialised = 4,
    };

    ImageFilter();
    ImageFilter(const ImageFilter&) = delete;
    ImageFilter& operator=(const ImageFilter&) = delete;
    ~ImageFilter() override;

    // Before init appends any non-null input as it is; after init converts it to the
    // filter's own data model.
    bool connect(RowProviderInterface*& input);
    // Appends the input converted to model, replacing the caller's pointer by the
    // converting filter, which then owns the input. False, and the input neither
    // connected nor deleted, when no conversion exists.
    bool connect(RowProviderInterface*& input, const DataModel* model);
    // Output size as given, output model that of the one connected input.
    void init(const Size& size);
    void init(const Size& size, const DataModel& model);
    RowProviderInterface* input(int i) const;
    int numInputs() const;

    Size size() override;
    const DataModel* dataModel() override;
    int bytesPerRow() override;
    bool hasSpans() override;
    bool getNextSpan(int& start, int& length) override;
    void reset() override;
    int numSpans() override;
    bool isValid() override;

    // Maps a pixel value given in the input's terms to the output's terms; the base hands
    // it to the first input that is a filter.
    virtual void convertColor(ImagePixel& pixel);

protected:
    bool isInitialised() const;
    // The model of a non-null input the filter has taken over but not yet connected.
    // When asking throws, the input is connected before the exception goes on, so that
    // it is deleted with the filter.
    const DataModel* modelOfAdopted(RowProviderInterface* input);
    // Connects an input the filter has taken over, converted to model when the models
    // offer a conversion and as it is otherwise, so that it is owned either way; true
    // when its rows come converted.
    bool adopt(RowProviderInterface* input, const DataModel& model);
    // Initialises a filter that has nothing to deliver: size 0 by 0 and a generic model,
    // so that it claims no colours its rows would not have.
    void initEmpty();

private:
    void append(RowProviderInterface* input);
    bool passesThrough();

    std::vector<std::unique_ptr<RowProviderInterface>> m_inputs;
    DataModel* m_dataModel;
    Size m_size;
};

}  // namespace Pixa
