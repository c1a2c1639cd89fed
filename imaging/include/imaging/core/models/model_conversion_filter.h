#pragma once
// The common part of the filters that deliver rows of one data model in another: one
// owned input, one input row per delivered row, pixel values converted along. A filter
// whose input is missing or not of the model it converts from is not valid, delivers
// nothing and claims no colour model.

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace Pixa {

class TEV_IMAGING_API ModelConversionFilter : public ImageFilter {
public:
    ~ModelConversionFilter() override;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() override;
    // The conversions of the inputs first, so that a chain converts step by step.
    void convertColor(ImagePixel& pixel) override;

    // This filter's own conversion of one pixel value.
    virtual void convertPixel(ImagePixel& pixel) = 0;

protected:
    ModelConversionFilter();

    static bool isOneOf(int type, std::initializer_list<int> types)
    {
        return std::find(types.begin(), types.end(), type) != types.end();
    }
    // Whether the one input delivers rows of the standard colour model of type (RGB,
    // palette, gray or bitonal, stored as that model stores them).
    bool inputIs(int type);
    // The input's model, once inputIs has accepted it.
    const DataModel& inputModel() const;
    // Initialises with the input's size and the given output model; the filter converts.
    void begin(const DataModel& output);
    // Initialises a filter that delivers nothing.
    void refuse();
    // Converts width pixels; in and out may be the same block (see pixel_rows_p.h).
    virtual void convertRow(const unsigned char* in, unsigned char* out) = 0;

    int width() const { return m_width; }

private:
    DataBuffer m_rowBuffer;
    int32_t m_width = 0;
    bool m_converts = false;
    bool m_inPlace = false;
};

}  // namespace Pixa
