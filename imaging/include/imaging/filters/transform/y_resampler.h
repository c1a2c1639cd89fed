#pragma once
// The vertical pass of resampling: a sliding window of input rows becomes each row of
// the target height.

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/filters/transform/resample_filter.h"
#include "imaging/filters/transform/resampler.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixa {

class XResampler;
struct TapRule;

// The vertical pass: a window of input rows recycled as the output moves down, and the
// taps of each output row computed as it is produced.
class TEV_IMAGING_API YResampleFilter : public ResampleFilter {
public:
    ~YResampleFilter() override;
    void getNextRow(DataBuffer& out) override;
    int rowsRemaining() override;

protected:
    YResampleFilter();
    // Connects the input converted to working, initialises with the input width and the
    // target height and sizes the window; fillWindow then reads the first rows into it.
    // Output rows sample the input rows along line when it is given.
    void build(RowProviderInterface* input, int targetHeight, int kernelType, const DataModel& working,
               const SampleLine& line);
    void fillWindow();
    // One output row from the rows of the taps, in tap order; transparent tells whether
    // any of those rows holds a transparent pixel.
    virtual void resampleRow(const uint8_t* const* rows, const Contribution* taps, int count,
                             bool transparent, uint8_t* out) = 0;
    // Whether a row entering the window holds a pixel that needs the alpha rule.
    virtual bool hasTransparency(const uint8_t* row);

    int width() const { return m_width; }

    // The vertical pass's inner loop, picked when the filter is made.
    const ResampleColumnsKernel m_columnsKernel;

private:
    TapRule tapRule() const;
    double centreOf(int row) const;
    void readNextRow();
    void skipNextRow();

    int32_t m_outputHeight = 0;
    int32_t m_rowsDone = 0;
    int32_t m_sourceHeight = 0;
    int32_t m_lastRowRead = -1;
    int32_t m_width = 0;
    double m_scale = 0;
    double m_halfWidth = 0;
    double m_inverseScale = 0;
    SampleLine m_line;
    std::unique_ptr<Resampler> m_kernel;
    // Row r of the input, once read, lives in slot r % size until it is recycled.
    std::vector<std::unique_ptr<DataBuffer>> m_window;
    std::vector<bool> m_transparent;
    std::vector<const uint8_t*> m_rowPointers;
    std::vector<Contribution> m_taps;
    // The input, when it is a horizontal pass that can pass over rows.
    XResampler* m_skipper = nullptr;
};

class TEV_IMAGING_API GrayYResampler : public YResampleFilter {
public:
    GrayYResampler(RowProviderInterface* input, int targetHeight, int kernelType, const SampleLine& line = {});
    ~GrayYResampler() override;

protected:
    void resampleRow(const uint8_t* const* rows, const Contribution* taps, int count, bool transparent,
                     uint8_t* out) override;
};

class TEV_IMAGING_API RgbYResampler : public YResampleFilter {
public:
    RgbYResampler(RowProviderInterface* input, int targetHeight, int kernelType, const SampleLine& line = {});
    ~RgbYResampler() override;

protected:
    void resampleRow(const uint8_t* const* rows, const Contribution* taps, int count, bool transparent,
                     uint8_t* out) override;
    bool hasTransparency(const uint8_t* row) override;

private:
    bool m_alphaMode = false;
};

}  // namespace Pixa
