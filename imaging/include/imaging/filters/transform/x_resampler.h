#pragma once
// The horizontal pass of resampling: each input row becomes a row of the target width.

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/filters/transform/resample_filter.h"
#include "imaging/filters/transform/resampler.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixa {

class RowComposer;

// The side of a horizontal pass that a vertical pass reading it sees: rows it does not
// need can be passed over without being resampled, or even composed.
class TEV_IMAGING_API XResampler {
public:
    virtual ~XResampler();
    // Consumes one row of the source: a composer skips it, any other source delivers it
    // into scratch (or into a row of its own width when scratch is shorter).
    virtual void skipRow(DataBuffer& scratch);
    // Returns whether the source is a composer.
    virtual bool setSource(RowProviderInterface* source);

protected:
    XResampler();

private:
    RowProviderInterface* m_source = nullptr;
    RowComposer* m_composer = nullptr;  // the source, when it is a composer
};

// The horizontal pass: a table of contribution lists, one per output pixel, built once.
class TEV_IMAGING_API XResampleFilter : public ResampleFilter, public XResampler {
public:
    ~XResampleFilter() override;
    void getNextRow(DataBuffer& out) override;
    int rowsRemaining() override;
    // Passes over a row of its own source while rows remain; scratch is not needed, the
    // row goes into the pass's own input row.
    void skipRow(DataBuffer& scratch) override;

protected:
    XResampleFilter();
    // Connects the input converted to working and initialises with the target width and
    // the input height, with output as the output model (the input's when null).
    // Output pixels sample the input along line when it is given.
    void build(RowProviderInterface* input, int targetWidth, int kernelType, const DataModel& working,
               const DataModel* output, const SampleLine& line);
    virtual void resampleRow(const uint8_t* in, uint8_t* out) = 0;

    const ContributionList* lists() const { return m_lists.get(); }
    int outputWidth() const { return m_outputWidth; }
    int inputWidth() const { return m_inputWidth; }

private:
    DataBuffer m_inputRow;
    int32_t m_height = 0;
    int32_t m_rowsDone = 0;
    int32_t m_outputWidth = 0;
    int32_t m_inputWidth = 0;
    std::unique_ptr<Contribution[]> m_pool;
    std::unique_ptr<ContributionList[]> m_lists;
};

// One-bit rows, set bits (ink) counting as 0 and clear bits as 255; the output is 8-bit
// gray.
class TEV_IMAGING_API BitonalXResampler : public XResampleFilter {
public:
    BitonalXResampler(RowProviderInterface* input, int targetWidth, int kernelType, const SampleLine& line = {});
    ~BitonalXResampler() override;
    // Bitonal pixel values become the gray levels their bits are resampled as.
    void convertColor(ImagePixel& pixel) override;

protected:
    void resampleRow(const uint8_t* in, uint8_t* out) override;

private:
    std::vector<uint8_t> m_levels;
};

class TEV_IMAGING_API GrayXResampler : public XResampleFilter {
public:
    GrayXResampler(RowProviderInterface* input, int targetWidth, int kernelType, const SampleLine& line = {});
    ~GrayXResampler() override;

protected:
    void resampleRow(const uint8_t* in, uint8_t* out) override;
};

// In alpha mode (input with 32 used bits) transparent pixels follow the alpha rule.
class TEV_IMAGING_API RgbXResampler : public XResampleFilter {
public:
    RgbXResampler(RowProviderInterface* input, int targetWidth, int kernelType, const SampleLine& line = {});
    ~RgbXResampler() override;

protected:
    void resampleRow(const uint8_t* in, uint8_t* out) override;

private:
    bool m_alphaMode = false;
    ResampleRowKernel m_rowKernel;
    std::vector<uint8_t> m_runs;  // the row kernel's shared runs of taps, a flag per four lists
};

}  // namespace Pixa
