/*
 * Decodes a rectangle from top to bottom and hands it out in strips. The caller checks the
 * constructor's status, then calls configure, setRowsPerRequest, allocate and start before the
 * first readStrip. readStrip has decodeStrip fill the output buffer one or two rows at a time: the
 * synthesis writes planes, postProcess converts them, and writeSamples clamps and interleaves
 * them. Rows decoded beyond a request wait in the buffer for the next one; m_firstHeld,
 * m_lastDecoded and the two byte counts together describe what it holds.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_strip_decoder.h"

#include "mrsid/kit/byte_order.h"
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_component_transforms.h"
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_decode_base.h"
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_subband_row_cache.h"
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_wavelet_synthesis.h"
#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Nimbrel {

namespace {

bool hasRoundingAndOrder(Mg3KernelType kernel)
{
    return kernel == Mg3KernelType::k53VH || kernel == Mg3KernelType::k97VH;
}

// Only the reversible 5-3 kernels are synthesised here; 9-7 data run through them would
// decode to wrong samples.
bool isDecodableKernel(Mg3KernelType kernel)
{
    return kernel == Mg3KernelType::k53HV || kernel == Mg3KernelType::k53VH;
}

// 0 marks a type that cannot be written; start turns it into a status before sizing a buffer with
// it.
std::size_t bytesPerSampleOf(Mg3DataType type)
{
    switch (type) {
    case Mg3DataType::kUint8:
        return 1;
    case Mg3DataType::kUint16:
    case Mg3DataType::kSint16:
        return 2;
    case Mg3DataType::kUint32:
    case Mg3DataType::kSint32:
        return 4;
    default:
        return 0;
    }
}

int32_t clampSample(int32_t v, int32_t minimum, int32_t maximum)
{
    return v < minimum ? minimum : v > maximum ? maximum : v;
}

// Samples of one type, interleaved by pixel: plane c's sample (r, x) goes to index
// (r × width + x) × components + c.
template <typename Sample>
void writeInterleaved(int32_t* const* planes, uint16_t components, int32_t width, int32_t height,
                      int32_t minimum, int32_t maximum, bool swapped, uint8_t* out)
{
    Sample* samples = reinterpret_cast<Sample*>(out);
    // The planes are read as one run, so their rows must lie exactly width samples apart, as
    // decodeStrip requests them from the synthesis.
    const std::size_t count = std::size_t(width) * std::size_t(height);
    for (uint16_t c = 0; c < components; ++c) {
        const int32_t* plane = planes[c];
        Sample* to = samples + c;
        for (std::size_t i = 0; i < count; ++i, to += components) {
            // Clamping comes before the cast, which would otherwise wrap: with a range of 0 to
            // 255, 300 becomes 255 instead of 44. Swapping comes last, as swapped bytes no longer
            // compare as numbers.
            Sample value = Sample(clampSample(plane[i], minimum, maximum));
            if constexpr (sizeof(Sample) > 1) {
                if (swapped)
                    byteSwap(value);
            }
            std::memcpy(to, &value, sizeof(Sample));
        }
    }
}

}  // namespace

// Source and image info are held by reference, so the source must outlive the decoder.
Mg3StripDecoderBase::Mg3StripDecoderBase(DecodeBase& source)
    : m_source(source), m_roundingAndOrder(hasRoundingAndOrder(source.imageInfo().kernelType)),
      m_info(source.imageInfo())
{
}

Mg3StripDecoderBase::~Mg3StripDecoderBase()
{
    freeMatrix();
}

// Ownership rests on the current flags: with either one off, matrix and scratch stay the caller's.
// m_matrixOutputCount must equal the number of rows allocated, since it steers the deletes. The
// pointers are nulled so that a later call finds nothing to free twice.
void Mg3StripDecoderBase::freeMatrix()
{
    if (!(m_option4 && m_matrixOn))
        return;
    if (m_matrix) {
        for (int32_t i = 0; i < m_matrixOutputCount; ++i)
            delete[] m_matrix[i];
        delete[] m_matrix;
    }
    delete[] m_scratch;
    m_matrix = nullptr;
    m_scratch = nullptr;
}

void Mg3StripDecoderBase::configure(bool option1, bool option2, bool option3, bool option4,
                                    bool option5, int32_t minimum, int32_t maximum,
                                    Mg3DataType outputType, const int32_t* matrixOutputCount,
                                    const int32_t* matrixInputCount, float** matrix,
                                    bool matrixOn, float* scratch, bool byteSwap,
                                    bool reversibleColorTransform, bool inWaveletColorTransform,
                                    bool noPostProcessing)
{
    // Must run before the members change, as it judges by the old flags and the old row count. A
    // matrix owned since an earlier call is gone afterwards, so it must not be passed in again.
    freeMatrix();
    m_option1 = option1;
    m_option2 = option2;
    m_option3 = option3;
    m_option4 = option4;
    m_option5 = option5;
    m_minimum = minimum;
    m_maximum = maximum;
    m_outputType = outputType;
    m_matrixOutputCount = matrixOutputCount ? *matrixOutputCount : 0;
    m_matrixInputCount = matrixInputCount ? *matrixInputCount : 0;
    m_matrix = matrix;
    m_matrixOn = matrixOn;
    m_scratch = scratch;
    m_byteSwap = byteSwap;
    m_reversibleColorTransform = reversibleColorTransform;
    m_inWaveletColorTransform = inWaveletColorTransform;
    m_noPostProcessing = noPostProcessing;
}

Mg3WaveletStripDecoder::Mg3WaveletStripDecoder(const Mg3Rect& rect, int32_t levels,
                                               int32_t height, int32_t width,
                                               uint16_t components, int32_t skippedLevels,
                                               Mg3BoundaryCondition boundary,
                                               DecodeBase& source, int32_t& status)
    : Mg3StripDecoderBase(source), m_rect(rect), m_components(components)
{
    status = Mg3Status::kEngineFailure;
    if (!Mg3ComponentTransformInfo(m_info).isSupported() || !isDecodableKernel(m_info.kernelType)) {
        status = Mg3Status::kUnsupported;
        return;
    }
    // The synthesis pulls every component the source decodes.
    // The level-less synthesis is not told the rectangle: it is checked here for both.
    const bool inside = rect.xLeft >= 0 && rect.yTop >= 0 && rect.xLeft <= rect.xRight &&
                        rect.yTop <= rect.yBottom && rect.yBottom < height &&
                        (rect.xRight < width || boundary == Mg3BoundaryCondition::kPeriodic);
    // Bounds are inclusive: in an image 100 wide xRight may reach 99, and only a periodic boundary
    // lets it go further. The rows have no such exception.
    if (!inside || components != source.componentCount() || levels < 0 || skippedLevels < 0) {
        status = Mg3Status::kOutOfRange;
        return;
    }
    bool valid = false;
    if (levels > 0)
        m_synthesis = std::make_unique<Mg3WaveletSynthesis>(
            levels, height, width, int16_t(components), rect, skippedLevels, boundary, m_roundingAndOrder,
            valid);
    else
        m_synthesis = std::make_unique<Mg3WaveletSynthesis>(height, width, skippedLevels,
                                                            int16_t(components), valid);
    if (!valid) {
        m_synthesis.reset();
        status = Mg3Status::kOutOfRange;
        return;
    }
    m_rowsPerStrip = 2;
    status = 0;
}

Mg3WaveletStripDecoder::~Mg3WaveletStripDecoder() = default;

std::size_t Mg3WaveletStripDecoder::rowBytes() const
{
    // Follows the configured type, so that type must not change between start and the last
    // readStrip: start has sized the buffer by it.
    return std::size_t(m_components) * std::size_t(std::max(m_rect.width(), 0)) *
           bytesPerSampleOf(m_outputType);
}

int32_t Mg3WaveletStripDecoder::allocate()
{
    // Rows are as wide as the rectangle, never the image: a damaged header's width must not
    // size the buffers of a small window.
    const std::size_t width = std::size_t(std::max(m_rect.width(), 1));
    // One block serves all components: with 3 components and a width of 100 it holds 600 samples,
    // and the planes begin at 0, 200 and 400.
    m_planeBlock.reset(new int32_t[std::size_t(m_components) * 2 * width]);
    m_planes.assign(m_components, nullptr);
    for (uint16_t c = 0; c < m_components; ++c)
        m_planes[c] = m_planeBlock.get() + std::size_t(c) * 2 * width;
    return 0;
}

int32_t Mg3WaveletStripDecoder::start()
{
    if (!m_synthesis || m_planes.empty() || m_rowsPerRequest < 1)
        return Mg3Status::kOutOfRange;
    if (bytesPerSampleOf(m_outputType) == 0)
        return Mg3Status::kUnsupported;
    // Leaves room for rows decoded past the request. With requests of 4 rows from row 0, the first
    // read decodes up to row 5 and fills 6 of the 7 rows.
    m_bufferRows = m_rowsPerRequest + 3;
    const std::size_t width = std::size_t(std::max(m_rect.width(), 1));
    m_outputBytes = std::size_t(m_components) * width * bytesPerSampleOf(m_outputType) *
                    std::size_t(m_bufferRows);
    m_output.reset(new uint8_t[m_outputBytes]);
    m_firstHeld = m_rect.yTop;
    m_lastDecoded = m_rect.yTop - 1;
    m_bytesHandedOut = 0;
    m_bytesBeyond = 0;
    if (m_rect.yBottom < m_rect.yTop || m_rect.xRight < m_rect.xLeft)
        return 0;
    // Brings the decoding onto even rows: from top row 4 this takes rows 4 and 5, from top row 5
    // only row 5, so later strips start at an even row.
    const int32_t last = std::min((m_rect.yTop & ~1) + 1, m_rect.yBottom);
    const int32_t status =
        decodeStrip(Mg3Rect(m_rect.xLeft, m_rect.yTop, m_rect.xRight, last), 0);
    if (status == 0)
        m_lastDecoded = last;
    return status;
}

int32_t Mg3WaveletStripDecoder::readStrip(const Mg3Rect& rows, uint8_t** out)
{
    // The buffer holds one request's rows and the row pairs around it: requests come in
    // order, no longer than announced, and inside the rectangle.
    if (!m_output || rows.yTop != m_firstHeld || rows.yBottom < rows.yTop ||
        rows.yBottom > m_rect.yBottom || rows.yBottom - rows.yTop + 1 > m_rowsPerRequest)
        return Mg3Status::kOutOfRange;
    // Moves the rows left over from the last request to the start of the buffer, over the rows
    // handed out then; the caller must be done with those. The ranges can overlap, hence memmove.
    if (m_bytesBeyond > 0)
        std::memmove(m_output.get(), m_output.get() + m_bytesHandedOut, m_bytesBeyond);
    // Cleared before decoding, so that repeating a request after a failed strip does not move the
    // rows a second time.
    m_bytesHandedOut = 0;
    m_bytesBeyond = 0;
    const std::size_t sampleRow = std::size_t(m_components) * std::size_t(m_rect.width());
    // Decoding runs one row past the request, up to the rectangle's end. For rows 4 to 7, with row
    // 5 already decoded, the loop takes 6 to 7 and 8 to 9, and rows 8 and 9 are carried over.
    const int32_t target = std::min(rows.yBottom + 1, m_rect.yBottom);
    while (m_lastDecoded < target) {
        const int32_t first = m_lastDecoded + 1;
        const int32_t last = std::min(m_lastDecoded + m_rowsPerStrip, m_rect.yBottom);
        // Counted in samples, not bytes: with row 4 held first, 3 components and a width of 100,
        // row 6 starts at sample 600.
        const std::size_t offset = std::size_t(first - m_firstHeld) * sampleRow;
        if (const int32_t status =
                decodeStrip(Mg3Rect(m_rect.xLeft, first, m_rect.xRight, last), offset);
            status != 0)
            return status;
        m_lastDecoded = last;
    }
    m_bytesHandedOut = std::size_t(rows.yBottom - rows.yTop + 1) * rowBytes();
    m_bytesBeyond = std::size_t(m_lastDecoded - rows.yBottom) * rowBytes();
    m_firstHeld = rows.yBottom + 1;
    *out = m_output.get();
    return 0;
}

int32_t Mg3WaveletStripDecoder::release()
{
    // Ends the decoder's use: nothing rebuilds the synthesis, so start refuses from here on. An
    // owned matrix stays until the destructor or the next configure.
    m_synthesis.reset();
    m_planes.clear();
    m_planeBlock.reset();
    m_output.reset();
    m_outputBytes = 0;
    return 0;
}

int32_t Mg3WaveletStripDecoder::decodeStrip(const Mg3Rect& rows, std::size_t sampleOffset)
{
    const int32_t width = m_rect.width();
    const int32_t height = rows.height();
    const std::size_t bytes = bytesPerSampleOf(m_outputType);
    // The planes hold two rows per component, hence the height limit. The end of the write is
    // compared in bytes, as the offset counts samples.
    if (!m_synthesis || !m_output || height < 1 || height > 2 || rows.yTop < m_rect.yTop ||
        rows.yBottom > m_rect.yBottom ||
        (sampleOffset + std::size_t(height) * width * m_components) * bytes > m_outputBytes)
        return Mg3Status::kOutOfRange;
    const Mg3Rect strip(m_rect.xLeft, rows.yTop, m_rect.xRight, rows.yBottom);
    if (const int32_t status = m_synthesis->getRows(strip, m_planes.data(), width, m_source);
        status != 0)
        return status;
    if (!m_noPostProcessing) {
        if (const int32_t status = postProcess(width, height); status != 0)
            return status;
    }
    return writeSamples(width, height, sampleOffset);
}

// The steps work on the same planes in turn, so their order matters: the colour transforms of the
// coding are undone before the output conversions read the samples.
int32_t Mg3WaveletStripDecoder::postProcess(int32_t width, int32_t height)
{
    int32_t* const* planes = m_planes.data();
    // Each step reads the components it converts: refuse images that have fewer.
    if (m_reversibleColorTransform) {
        if (m_components < 3)
            return Mg3Status::kUnsupported;
        Mg3RoundingTables tables;
        tables.select(2);
        inverseRct(planes, width, height, width, tables);
    }
    if (m_inWaveletColorTransform) {
        if (m_components < 3)
            return Mg3Status::kUnsupported;
        // The count is passed on as a 32-bit int, so the product is tested in 64 bits: two rows of
        // 1073741824 samples give 2147483648, one above the limit.
        if (int64_t(width) * height > INT32_MAX)
            return Mg3Status::kRefused;
        applyColorTransform(Mg3TransformCode::kYiqToRgb, planes, 3, 1, width * height);
    }
    if (m_option1) {
        if ((m_outputType != Mg3DataType::kUint8 && m_outputType != Mg3DataType::kUint16) ||
            m_components < 4)
            return Mg3Status::kUnsupported;
        const int32_t maximum = m_outputType == Mg3DataType::kUint8 ? int32_t(uint8_t(m_maximum))
                                                                    : int32_t(uint16_t(m_maximum));
        cmykPostProcess(planes, width, height, width, m_minimum, maximum, m_option2);
        if (m_option5)
            cmykToRgbViaLab(planes, width, height, width);
    }
    if (m_option3) {
        if (m_components < 3)
            return Mg3Status::kUnsupported;
        labToRgb(planes, width, height, width);
    }
    if (m_option4 && m_matrixOn) {
        // The counts stand for entries of the plane table, which has m_components of them, so
        // neither may exceed that. Zero counts, from null arguments to configure, also end here.
        if (m_matrixInputCount < 1 || m_matrixOutputCount < 1 ||
            m_matrixInputCount > m_components || m_matrixOutputCount > m_components ||
            !m_matrix || !m_scratch)
            return Mg3Status::kUnsupported;
        matrixTransform(planes, width, height, m_matrixInputCount, m_matrixOutputCount, m_matrix,
                        m_scratch);
    }
    return 0;
}

int32_t Mg3WaveletStripDecoder::writeSamples(int32_t width, int32_t height, std::size_t sampleOffset)
{
    uint8_t* out = m_output.get() + sampleOffset * bytesPerSampleOf(m_outputType);
    int32_t* const* planes = m_planes.data();
    switch (m_outputType) {
    case Mg3DataType::kUint8:
        writeInterleaved<uint8_t>(planes, m_components, width, height, m_minimum, m_maximum,
                                  m_byteSwap, out);
        return 0;
    case Mg3DataType::kUint16:
    case Mg3DataType::kSint16:
        // Signed and unsigned types share one instantiation, as the cast keeps the low bits: -1
        // becomes 0xFFFF, its 16-bit pattern.
        writeInterleaved<uint16_t>(planes, m_components, width, height, m_minimum, m_maximum,
                                   m_byteSwap, out);
        return 0;
    case Mg3DataType::kUint32:
    case Mg3DataType::kSint32:
        writeInterleaved<uint32_t>(planes, m_components, width, height, m_minimum, m_maximum,
                                   m_byteSwap, out);
        return 0;
    default:
        return Mg3Status::kUnsupported;
    }
}

}  // namespace Nimbrel
