/*
 * Decodes one wavelet-coded image strip by strip. init() reads the image info and builds the
 * decode base; setRegion() and start() turn the requested region into a rectangle at the effective
 * level, and start() builds a strip decoder for it; nextStrip() reads that rectangle a strip at a
 * time and shifts the samples to the image's type when the header asks for it; finish() releases
 * the decoder. m_regionAtLevel and m_decodeRect are in coordinates of the level, while m_relative
 * is the decoded part counted from the region's corner. The strip decoder reads through the decode
 * base, so it has to go first.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_single_image_tool.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/nb_lib_mg3kernel/mg3_container.h"
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_decode_base.h"
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_strip_decoder.h"
#include "mrsid/nb_lib_mg3kernel/mg3_imagePacket_lib/mg3_header_packet.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_plane_store_setup.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <algorithm>
#include <cstring>

namespace Nimbrel {

namespace {

constexpr const char* kToolSource = "mg3_decoderTool";
constexpr uint32_t kStripHeight = 16;
// The boundary handling init() picks from kernel and boundary condition; createStripDecoder()
// accepts only the reflective one.
constexpr int32_t kReflectiveMode = 1;
constexpr int32_t kPeriodicMode = 3;

Mg3Rect moved(const Mg3Rect& rect, int32_t dx, int32_t dy)
{
    return Mg3Rect(rect.xLeft + dx, rect.yTop + dy, rect.xRight + dx, rect.yBottom + dy);
}

// Converts in place, front to back. That works because To is no wider than From in the
// instantiations below, so a write does not reach a sample still to be read; a widening pair would
// overwrite its own input.
template <typename From, typename To>
void shiftSamples(void* samples, std::size_t count, int8_t shift)
{
    auto* in = static_cast<const From*>(samples);
    auto* out = static_cast<To*>(samples);
    for (std::size_t i = 0; i < count; ++i) {
        From value;
        std::memcpy(&value, in + i, sizeof value);
        int64_t v = int64_t(value);
        if (shift > 0) {
            // Adds half a step before shifting right, so halves round up: with shift 4, 104
            // becomes 112 >> 4 = 7, while 100 becomes 108 >> 4 = 6.
            v = (v + (int64_t(1) << (shift - 1))) >> shift;
        } else {
            // A negative shift scales up and adds an offset, which for even shifts is one less at
            // odd indexes. With shift -2, 5 becomes 5 * 4 + 2 = 22 at an even index and 21 at an
            // odd one; with shift -3 it is 5 * 8 + 2 = 42 at both. The index counts samples, not
            // pixels.
            const int up = -shift;
            v = v * (int64_t(1) << up) + (int64_t(1) << (up / 2));
            if (up % 2 == 0)
                v -= int64_t(i % 2);
        }
        const To result = To(v);
        std::memcpy(out + i, &result, sizeof result);
    }
}

}  // namespace

// A wider type is taken as soon as the maximum reaches the top of the narrower one: 8-bit unsigned
// data with maximum 255 is decoded as 16 bit, with maximum 100 it stays 8 bit. start() asks only
// when the samples will be shifted afterwards.
Mg3DataType chooseOutputDataType(Mg3DataType type, int32_t dynamicRangeMax)
{
    if (mg3IsSigned(type)) {
        if (dynamicRangeMax >= 32767)
            return Mg3DataType::kSint32;
        return dynamicRangeMax >= 127 ? Mg3DataType::kSint16 : type;
    }
    // Compared as unsigned, so a negative maximum counts as a very large one and gives 32 bit.
    if (uint32_t(dynamicRangeMax) >= 65535)
        return Mg3DataType::kUint32;
    return uint32_t(dynamicRangeMax) >= 255 ? Mg3DataType::kUint16 : type;
}

// Takes the samples from the type the strip decoder wrote to the one the image delivers, in the
// same buffer. Pairs without a conversion throw. With shift 0 nothing is touched, which fits
// start(): it then decodes straight to the image's type.
void applyOutputShift(void* samples, std::size_t count, int8_t shift, Mg3DataType decoded, Mg3DataType image)
{
    if (shift == 0)
        return;
    const bool image8 = mg3BytesPerSample(image) == 1;
    switch (decoded) {
    case Mg3DataType::kUint32:
        if (image == Mg3DataType::kUint16)
            return shiftSamples<uint32_t, uint16_t>(samples, count, shift);
        if (image == Mg3DataType::kUint8)
            return shiftSamples<uint32_t, uint8_t>(samples, count, shift);
        throw UnimplementedException(kToolSource, 897);
    case Mg3DataType::kUint16:
        if (image == Mg3DataType::kUint16)
            return shiftSamples<uint16_t, uint16_t>(samples, count, shift);
        if (image == Mg3DataType::kUint8)
            return shiftSamples<uint16_t, uint8_t>(samples, count, shift);
        throw UnimplementedException(kToolSource, 925);
    case Mg3DataType::kUint8:
        if (image8)
            return shiftSamples<uint8_t, uint8_t>(samples, count, shift);
        break;
    // Signed samples are shifted as signed values and stored through uint16_t, which keeps the low
    // 16 bits: -5 is written as 65531, the same bits as a 16-bit -5.
    case Mg3DataType::kSint32: return shiftSamples<int32_t, uint16_t>(samples, count, shift);
    case Mg3DataType::kSint16: return shiftSamples<int16_t, uint16_t>(samples, count, shift);
    default: break;
    }
    throw UnimplementedException(kToolSource, 970);
}

Mg3SingleImageTool::Mg3SingleImageTool(Mg3PlaneStoreSetup& setup)
    : Mg3StripTool(kStripHeight), Mg3PlaneStoreTool(setup)
{
}

Mg3SingleImageTool::~Mg3SingleImageTool()
{
    // The strip decoder reads through the decode base.
    m_stripDecoder.reset();
    m_decodeBase.reset();
}

Mg3Image& Mg3SingleImageTool::image() const
{
    return setup().image();
}

int32_t Mg3SingleImageTool::init()
{
    // The base class goes first: the image info and the client used below are read only once it
    // has succeeded.
    if (const int32_t status = Mg3PlaneStoreTool::init(); status != 0)
        return status;
    const Mg3ImageInfo& info = *imageInfo();
    m_multispectral = info.inputColorSpace == Mg3ColorSpace::kMultispectral;
    m_cmyk = info.inputColorSpace == Mg3ColorSpace::kCmyk;
    m_cmykProcessed = m_cmyk && info.colorTransform == Mg3ColorTransform::kCmykToYiqkProcessed;
    // The part of the image that holds pixels: the virtual support if the image has one, else the
    // whole image. Edges are inclusive, so a width of 100 ends at 99.
    m_support = info.hasVirtualImageProps
                    ? Mg3Rect(info.virtualSupport.xLeft, info.virtualSupport.yTop, info.virtualSupport.xRight,
                              info.virtualSupport.yBottom)
                    : Mg3Rect(0, 0, int32_t(info.width) - 1, int32_t(info.height) - 1);
    m_levels = info.numLevels;
    // Kernels that are not handled throw here. k97HV passes, so such an image can be initialised
    // and asked for its properties, but createStripDecoder() throws for it.
    switch (info.kernelType) {
    case Mg3KernelType::k53HV:
        m_transformMode = info.boundaryConditions == Mg3BoundaryCondition::kPeriodic ? kPeriodicMode : kReflectiveMode;
        break;
    case Mg3KernelType::k53VH: throw UnimplementedException(kToolSource, 181);
    case Mg3KernelType::k97VH: throw UnimplementedException(kToolSource, 186);
    case Mg3KernelType::k97HV: m_transformMode = kReflectiveMode; break;
    default: throw UnimplementedException(kToolSource, 190);
    }
    // Takes the callbacks set so far; later ones reach the decode base through the setters below.
    m_decodeBase = std::make_unique<DecodeBase>(info, *client(), getProgressCallback(), getInterruptCallback());
    return 0;
}

// Before init() there is no decode base and the base class alone keeps the callback, which init()
// then hands over.
void Mg3SingleImageTool::setProgressCallback(Mg3ProgressCallback* callback)
{
    Mg3PlaneStoreTool::setProgressCallback(callback);
    if (m_decodeBase)
        m_decodeBase->setProgress(callback);
}

void Mg3SingleImageTool::setInterruptCallback(Mg3InterruptCallback* callback)
{
    Mg3PlaneStoreTool::setInterruptCallback(callback);
    if (m_decodeBase)
        m_decodeBase->setInterrupt(callback);
}

int32_t Mg3SingleImageTool::mapRegion(const Mg3Rect& rect, int32_t levelShift, Mg3Rect& out)
{
    // Levels removed from a virtual image are added to the caller's: with 2 removed, level 1 of
    // the virtual image is level 3 of the full one.
    const int32_t removed = imageInfo()->hasVirtualImageProps ? imageInfo()->levelsRemoved : 0;
    const Mg3Size full(int32_t(image().fullWidth()), int32_t(image().fullHeight()));
    // The rectangle is one of the full image: it goes down to the level, clipped there.
    return mapRectToLevel(rect, levelShift + removed, full, levelShift + removed, out);
}

// The request is stored before it is checked, so a refused region is still what getRegion()
// returns, and start() computes and refuses it again.
int32_t Mg3SingleImageTool::setRegion(const Mg3Rect& region, int8_t level)
{
    m_region = region;
    m_level = level;
    return computeRegion();
}

void Mg3SingleImageTool::getRegion(Mg3Rect& region, int8_t& level) const
{
    region = m_region;
    level = m_level;
}

// Derives the level, its size, the region and the rectangle to decode from the stored request.
// m_region itself is not changed, so running it again in start() gives the same result.
int32_t Mg3SingleImageTool::computeRegion()
{
    const Mg3ImageInfo& info = *imageInfo();
    const int32_t removed = info.hasVirtualImageProps ? info.levelsRemoved : 0;
    const auto effective = int8_t(m_level + removed);
    // A negative level would magnify, and synthesise bands the image does not have: it is
    // answered like a level too deep.
    if (effective > int8_t(m_levels) || effective < 0)
        return Mg3Status::kOutOfRange;
    m_effectiveLevel = uint8_t(effective);
    const Mg3Size full(int32_t(info.width), int32_t(info.height));
    if (const int32_t status = sizeAtLevel(full, effective, m_levelSize); status != 0)
        return status;
    Mg3Rect support;
    if (const int32_t status = mapRectToLevel(m_support, effective, full, effective, support); status != 0)
        return status;
    Mg3Rect region = m_region;
    if (const int32_t status = wrapPeriodic(support, region, m_levelSize); status != 0)
        return status;
    // The region is counted from the support's upper left corner. With the support at x 100 to
    // 299, a region from -20 to 29 becomes 80 to 129 at the level.
    m_regionAtLevel = moved(region, support.xLeft, support.yTop);
    // Only what the support covers is decoded, 100 to 129 in that example; a region that misses
    // the support is refused.
    m_decodeRect = support;
    m_decodeRect.intersect(m_regionAtLevel);
    if (m_decodeRect.width() < 1 || m_decodeRect.height() < 1)
        return Mg3Status::kOutOfRange;
    return 0;
}

// Reflective images pass unchanged. For periodic ones the region is moved by whole widths until
// its left edge lies within the level, and the support is extended to the right so that the region
// may run over the seam.
int32_t Mg3SingleImageTool::wrapPeriodic(Mg3Rect& support, Mg3Rect& region, const Mg3Size& levelSize) const
{
    switch (imageInfo()->boundaryConditions) {
    case Mg3BoundaryCondition::kReflective: return 0;
    case Mg3BoundaryCondition::kPeriodic: break;
    default: return Mg3Status::kRefused;
    }
    const int64_t width = levelSize.width;
    // Also keeps the divisions below from dividing by zero.
    if (width < 1)
        return Mg3Status::kOutOfRange;
    // Doubles a support that starts at 0: 0 to 99 becomes 0 to 199.
    support.xRight = int32_t(2 * int64_t(support.xRight) + 1);
    const int64_t levelRight = width - 1;
    int64_t shift = 0;
    // With a width of 100, a left edge of -30 gives (99 + 30) / 100 * 100 = 100 and moves to 70; a
    // left edge of 250 gives -200 and moves to 50.
    if (region.xLeft < 0)
        shift = (levelRight - region.xLeft) / width * width;
    else if (region.xLeft > levelRight)
        shift = -(int64_t(region.xLeft) / width * width);
    region.xLeft = int32_t(region.xLeft + shift);
    region.xRight = int32_t(region.xRight + shift);
    // A region wider than one period would repeat columns, so it is cut to a single width.
    if (int64_t(region.xRight) - region.xLeft + 1 > width)
        region.xRight = int32_t(region.xLeft + width - 1);
    return 0;
}

// 0 without a header packet, which means no conversion. Positive values shift right, negative ones
// left.
int8_t Mg3SingleImageTool::headerShift() const
{
    const Mg3HeaderPacket* header = image().headerPacket();
    return header ? int8_t(header->shift()) : 0;
}

// The buffer pointer came from the strip decoder, so it is cleared along with it. The status of
// the release is dropped here; finish() is the one that returns it.
void Mg3SingleImageTool::dropStripDecoder()
{
    if (m_stripDecoder)
        m_stripDecoder->release();
    m_stripDecoder.reset();
    m_stripBuffer = nullptr;
}

int32_t Mg3SingleImageTool::createStripDecoder()
{
    // An earlier decode that was not finished is released before anything can fail, so after a
    // refusal no old decoder is left to read from.
    dropStripDecoder();
    const Mg3ImageInfo& info = *imageInfo();
    // Periodic boundaries have no strip decoder here; refusing the start keeps anyone from
    // reading strips that were never decoded.
    if (m_transformMode != kReflectiveMode)
        return Mg3Status::kRefused;
    if (info.kernelType == Mg3KernelType::k97HV)
        throw UnimplementedException(kToolSource, 502);
    if (m_decodeRect.width() < 1 || m_decodeRect.height() < 1)
        return Mg3Status::kOutOfRange;
    int32_t status = 0;
    // The constructor reports failure through status, so the decoder stays local until that is 0.
    // The second argument is the number of levels still to be rebuilt: 5 levels at effective level
    // 2 give 3.
    auto decoder = std::make_unique<Mg3WaveletStripDecoder>(
        m_decodeRect, int32_t(m_levels) - m_effectiveLevel, m_levelSize.height, m_levelSize.width,
        info.numComponents, m_effectiveLevel, info.boundaryConditions, *m_decodeBase, status);
    if (status != 0)
        return status;
    m_stripDecoder = std::move(decoder);
    return 0;
}

int32_t Mg3SingleImageTool::start()
{
    if (const int32_t status = reportProgress(0.0f); status != 0)
        return status;
    // Must precede createStripDecoder(), which is built from the rectangle, level and level size
    // computed here.
    if (const int32_t status = computeRegion(); status != 0)
        return status;
    if (const int32_t status = createStripDecoder(); status != 0)
        return status;
    const Mg3ImageInfo& info = *imageInfo();
    // The wider type gives room for values that are shifted afterwards. nextStrip() passes the
    // same type to applyOutputShift() as the decoded one, so the two have to agree.
    m_outputType = headerShift() != 0 ? chooseOutputDataType(info.dataType, info.dynamicRangeMax) : info.dataType;
    // Static, so the address given to the decoder stays valid after start() returns.
    static const int32_t noMatrix = 0;
    m_stripDecoder->configure(m_cmyk, m_cmykProcessed, false, m_multispectral, false, info.dynamicRangeMin,
                              info.dynamicRangeMax, m_outputType, &noMatrix, &noMatrix, nullptr, false, nullptr,
                              false, false, false, false);
    int32_t status = m_stripDecoder->allocate();
    if (status == 0) {
        // The same height nextStrip() steps by, set between allocate() and the decoder's start().
        m_stripDecoder->setRowsPerRequest(int32_t(stripHeight()));
        status = m_stripDecoder->start();
    }
    // Without a decoder nextStrip() refuses, so a failed start cannot be read from.
    if (status != 0) {
        dropStripDecoder();
        return status;
    }
    // Where the decoded part lies within the region: a region at 80 to 129 decoded from 100 gives
    // 20 to 49.
    m_relative = moved(m_decodeRect, -m_regionAtLevel.xLeft, -m_regionAtLevel.yTop);
    // Rounded up: 40 rows at 16 a strip give (40 + 15) / 16 = 3 strips of 16, 16 and 8 rows.
    m_stripCount = uint32_t((int64_t(m_relative.height()) + stripHeight() - 1) / stripHeight());
    m_stripIndex = 0;
    return 0;
}

// Hands out the next strip in coordinates of the level. The buffer is the decoder's, not a copy,
// so it must not be used after finish() or a new start().
int32_t Mg3SingleImageTool::nextStrip(Mg3Rect& rect, const uint8_t*& buffer, uint64_t& size)
{
    if (!m_stripDecoder || m_stripIndex >= m_stripCount)
        return Mg3Status::kOutOfRange;
    // Counted from the region's top: with m_relative.yTop at 5 and 16 rows a strip, strip 2 starts
    // at row 37. The last strip is cut at the bottom of the decoded part.
    const int64_t top = int64_t(m_stripIndex) * stripHeight() + m_relative.yTop;
    Mg3Rect strip(m_relative.xLeft, int32_t(top),
                  m_relative.xRight, int32_t(std::min<int64_t>(top + stripHeight() - 1, m_relative.yBottom)));
    strip.intersect(m_relative);
    if (strip.width() > 0 && strip.height() > 0) {
        // Back to coordinates of the level, which the strip decoder expects.
        m_strip = moved(strip, m_regionAtLevel.xLeft, m_regionAtLevel.yTop);
        m_strip.intersect(m_decodeRect);
        uint8_t* out = nullptr;
        // A failed read ends the decode: the decoder is dropped, and further calls are refused
        // until the next start().
        if (const int32_t status = m_stripDecoder->readStrip(m_strip, &out); status != 0) {
            dropStripDecoder();
            return status;
        }
        m_stripBuffer = out;
        // The count is in samples, all bands included. Afterwards the buffer holds the image's
        // sample type, which is what the size below is computed from.
        if (const int8_t shift = headerShift(); shift != 0)
            applyOutputShift(m_stripBuffer, std::size_t(m_strip.width()) * m_strip.height() * numBands(), shift,
                             m_outputType, imageInfo()->dataType);
    }
    rect = m_strip;
    // Progress is measured against the whole region, not the decoded part. A status from the
    // callback returns before the index moves on and before buffer and size are set.
    if (const int32_t status =
            reportProgress(float(strip.yBottom) / float(m_regionAtLevel.height()));
        status != 0)
        return status;
    ++m_stripIndex;
    buffer = m_stripBuffer;
    size = uint64_t(int64_t(rect.width()) * rect.height()) * bytesPerSample() * numBands();
    return 0;
}

// The decoder is gone afterwards whether or not its release succeeded, and completion is reported
// only when it did. Without a decoder it just reports completion.
int32_t Mg3SingleImageTool::finish()
{
    int32_t status = 0;
    if (m_stripDecoder)
        status = m_stripDecoder->release();
    m_stripDecoder.reset();
    m_stripBuffer = nullptr;
    if (status != 0)
        return status;
    return reportProgress(1.0f);
}

// The properties below come straight from the image. numBands() and bytesPerSample() also set the
// size nextStrip() reports.
uint32_t Mg3SingleImageTool::width() const { return image().width(); }
uint32_t Mg3SingleImageTool::height() const { return image().height(); }
uint8_t Mg3SingleImageTool::numLevels() const { return image().numLevels(); }
uint16_t Mg3SingleImageTool::numBands() const { return image().numComponents(); }
uint8_t Mg3SingleImageTool::bytesPerSample() const { return image().bytesPerSample(); }
bool Mg3SingleImageTool::hasGeoreference() const { return image().hasGeoData(); }
double Mg3SingleImageTool::xResolution() const { return image().xResolution(); }
double Mg3SingleImageTool::yResolution() const { return image().yResolution(); }
double Mg3SingleImageTool::xUpperLeft() const { return image().xUpperLeft(); }
double Mg3SingleImageTool::yUpperLeft() const { return image().yUpperLeft(); }
double Mg3SingleImageTool::xLowerRight() const { return image().xLowerRight(); }
double Mg3SingleImageTool::yLowerRight() const { return image().yLowerRight(); }
// Size times resolution: 1000 pixels at 0.5 give 500.
double Mg3SingleImageTool::xExtent() const { return double(width()) * xResolution(); }
double Mg3SingleImageTool::yExtent() const { return double(height()) * yResolution(); }
bool Mg3SingleImageTool::hasTransparentPixel() const { return image().hasTransparentPixel(); }
bool Mg3SingleImageTool::hasBackgroundPixel() const { return image().hasBackgroundPixel(); }

// The empty member pixel stands in when the image has none, so the reference is valid as long as
// the tool is.
const Mg3PixelValue& Mg3SingleImageTool::transparentPixel() const
{
    const Mg3PixelValue* pixel = image().transparentPixel();
    return pixel ? *pixel : m_noPixel;
}

const Mg3PixelValue& Mg3SingleImageTool::backgroundPixel() const
{
    const Mg3PixelValue* pixel = image().backgroundPixel();
    return pixel ? *pixel : m_noPixel;
}

}  // namespace Nimbrel
