#pragma once
// Turns a rectangle of a generation 3 image into bands of pixel-interleaved samples of
// the requested type: the synthesis runs two rows at a time into 32-bit planes, the
// optional component steps post-process them, and every sample is clamped to the output
// range on its way into the decoder's own output buffer.

#include "mrsid/kit/level_geometry.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Nimbrel {

class DecodeBase;
class Mg3ImageInfo;
class Mg3WaveletSynthesis;

class Mg3StripDecoderBase {
public:
    explicit Mg3StripDecoderBase(DecodeBase& source);
    Mg3StripDecoderBase(const Mg3StripDecoderBase&) = delete;
    Mg3StripDecoderBase& operator=(const Mg3StripDecoderBase&) = delete;
    // Frees the matrix when it was handed over (option 4 and the matrix flag set).
    virtual ~Mg3StripDecoderBase();

    virtual int32_t allocate() = 0;
    // Rows y top .. y bottom of the rows rectangle, at the start of *out; 0 or a status.
    virtual int32_t readStrip(const Mg3Rect& rows, uint8_t** out) = 0;
    virtual int32_t release() = 0;
    virtual int32_t start() = 0;

    // Option 1 output colour conversion (option 2 its black flag, option 5 its follow-up
    // through CIELAB), option 3 the CIELAB conversion, option 4 the matrix step. A matrix
    // handed over with option 4 and the matrix flag set is owned from then on: its rows
    // and table made with new[], as the scratch vector.
    void configure(bool option1, bool option2, bool option3, bool option4, bool option5,
                   int32_t minimum, int32_t maximum, Mg3DataType outputType,
                   const int32_t* matrixOutputCount, const int32_t* matrixInputCount,
                   float** matrix, bool matrixOn, float* scratch, bool byteSwap,
                   bool reversibleColorTransform, bool inWaveletColorTransform,
                   bool noPostProcessing);
    void setRowsPerRequest(int32_t rows) { m_rowsPerRequest = rows; }
    int32_t rowsPerRequest() const { return m_rowsPerRequest; }
    Mg3DataType outputType() const { return m_outputType; }

protected:
    void freeMatrix();

    DecodeBase& m_source;
    bool m_option1 = false;
    bool m_option2 = false;
    bool m_option3 = false;
    bool m_option4 = false;
    bool m_option5 = false;
    int32_t m_minimum = 0;
    int32_t m_maximum = 0;
    int32_t m_rowsPerRequest = 0;
    Mg3DataType m_outputType = Mg3DataType::kNone;
    // Kernels "5-3 VH" and "9-7 VH".
    bool m_roundingAndOrder = false;
    bool m_reversibleColorTransform = false;
    bool m_inWaveletColorTransform = false;
    bool m_noPostProcessing = false;
    const Mg3ImageInfo& m_info;
    bool m_matrixOn = false;
    int32_t m_matrixOutputCount = 0;
    int32_t m_matrixInputCount = 0;
    float** m_matrix = nullptr;
    float* m_scratch = nullptr;
    bool m_byteSwap = false;
};

class Mg3WaveletStripDecoder : public Mg3StripDecoderBase {
public:
    // The rectangle is in the coordinates of the image reduced by the skipped levels,
    // whose size height × width is. Status 0, or 2009 when the synthesis refuses the
    // geometry, 2014 for an image whose colour transform or kernel has no decoder here;
    // the caller then deletes the object.
    Mg3WaveletStripDecoder(const Mg3Rect& rect, int32_t levels, int32_t height, int32_t width,
                           uint16_t components, int32_t skippedLevels,
                           Mg3BoundaryCondition boundary, DecodeBase& source, int32_t& status);
    ~Mg3WaveletStripDecoder() override;

    int32_t allocate() override;
    int32_t readStrip(const Mg3Rect& rows, uint8_t** out) override;
    int32_t release() override;
    int32_t start() override;

    // Decodes rows y top .. y bottom into the output buffer from the sample offset on.
    int32_t decodeStrip(const Mg3Rect& rows, std::size_t sampleOffset);

private:
    int32_t postProcess(int32_t width, int32_t height);
    int32_t writeSamples(int32_t width, int32_t height, std::size_t sampleOffset);
    std::size_t rowBytes() const;

    Mg3Rect m_rect;
    std::unique_ptr<Mg3WaveletSynthesis> m_synthesis;
    std::vector<int32_t*> m_planes;
    std::unique_ptr<int32_t[]> m_planeBlock;
    uint16_t m_components;
    int32_t m_rowsPerStrip = 0;
    int32_t m_bufferRows = 0;
    std::unique_ptr<uint8_t[]> m_output;
    std::size_t m_outputBytes = 0;
    int32_t m_firstHeld = 0;
    int32_t m_lastDecoded = -1;
    std::size_t m_bytesHandedOut = 0;
    std::size_t m_bytesBeyond = 0;
};

}  // namespace Nimbrel
