/*
 * Rows are pulled through a chain of filters: a caller asks the last one for its next row, and it
 * asks its inputs in turn. A filter must be given its size and pixel type through init before it
 * counts as valid, and it then counts down the rows left. RowFilter turns one input row into one
 * output row in a buffer it reuses. A row that cannot be made stops the filter until restore.
 */
#include <atomic>
#include <cstring>
#include <limits>
#include <new>

#include "host/qr80/qr_engine_p.h"
#include "host/qr80/qr_pixels_p.h"

namespace {

std::atomic<int> g_liveFilters{0};
std::atomic<long long> g_rowsMade{0};

}  // namespace

const QrPixel qrPixelNull{0, {0, 0, 0, 0}};
const QrPixel qrPixelZero{1, {0, 0, 0, 0}};
const QrOffset qrOffsetOrigin{0, 0};
// Both sizes are negative, which QrImg::reader takes as everything right of and below its offset.
const QrSize qrSizeFull{-1, -1};
const QrSize qrSizeAny{-2, -2};

std::int32_t qrBytesPerRow(QrPixTyp type, std::int32_t width)
{
    if (width <= 0)
        return 0;
    switch (type) {
    // A partly used last byte counts whole: width 10 gives 10 / 8 + 1 = 2 bytes.
    case qrPixTyp1: return width / 8 + (width % 8 != 0);
    case qrPixTyp8: return width;
    case qrPixTypRgb:
    // Four bytes a pixel, so a width above 536870911 would overflow; it gives 0, which init takes
    // as no usable row.
    case qrPixTypRgba: return width > std::numeric_limits<std::int32_t>::max() / 4 ? 0 : 4 * width;
    default: return 0;
    }
}

QrBuffer::QrBuffer(std::int32_t bytes, void* memory) : bytes_(bytes < 0 ? 0 : bytes)
{
    // Memory that is passed in stays the caller's: own_ is left empty, so the destructor does not
    // free it.
    if (memory) {
        data_ = static_cast<std::uint8_t*>(memory);
    } else {
        own_.reset(new std::uint8_t[size_t(bytes_ ? bytes_ : 1)]());
        data_ = own_.get();
    }
}
QrBuffer::~QrBuffer() = default;

QrBuffer* newQrBuffer(std::int32_t bytes, void* memory)
{
    if (bytes < 0)
        return nullptr;
    try {
        return new QrBuffer(bytes, memory);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

QrFilter::QrFilter(int inputCount) : inputs_(size_t(inputCount > 0 ? inputCount : 0), nullptr) { ++g_liveFilters; }

// A filter owns its inputs, so deleting the last one of a chain deletes the whole chain.
QrFilter::~QrFilter()
{
    for (QrFilter* in : inputs_)
        delete in;
    --g_liveFilters;
}

void QrFilter::init(const QrSize& size, QrPixTyp type, const CsSpace& space)
{
    size_ = size;
    type_ = type;
    space_ = space;
    bytesPerRow_ = qrBytesPerRow(type, size.width);
    remaining_ = size.height > 0 ? size.height : 0;
    initialised_ = bytesPerRow_ > 0 && size.height > 0;
}

QrSize QrFilter::size() const { return size_; }
QrPixTyp QrFilter::pixTyp() const { return type_; }
const CsSpace& QrFilter::colorSpace() const { return space_; }
void QrFilter::setColorSpace(const CsSpace& space) { space_ = space; }
std::int32_t QrFilter::bytesPerRow() const { return bytesPerRow_; }
std::int32_t QrFilter::rowsRemaining() const { return remaining_; }
QrReadContext* QrFilter::castToReadContext() { return nullptr; }
int QrFilter::processRestore() { return 0; }
int QrFilter::isActive() const { return 1; }

bool QrFilter::isValid() const
{
    if (!initialised_ || failed_)
        return false;
    for (const QrFilter* in : inputs_)
        if (in && !in->isValid())
            return false;
    return true;
}

// The row returned lies in a filter's own buffer and may be overwritten by the next call, so
// callers copy what they keep.
const std::uint8_t* QrFilter::getNextRow()
{
    if (remaining_ <= 0 || failed_)
        return nullptr;
    const std::uint8_t* row = nullptr;
    // An inactive filter passes on the row of input 0 as it is, without a copy.
    if (!isActive()) {
        row = getNextInputRow(0);
    } else if (QrBuffer* buffer = produceRow()) {
        row = buffer->data();
    }
    if (!row) {
        failed_ = true;
        return nullptr;
    }
    // Counted only after the row is made, so during produceRow the height less rowsRemaining() is
    // the number of the row at hand: 10 - 10 = 0 for the first.
    --remaining_;
    ++g_rowsMade;
    return row;
}

// Moves only this filter's count, not its inputs: row 3 of 10 leaves 7.
bool QrFilter::setNextRow(std::int32_t row)
{
    if (!initialised_ || row < 0 || row >= size_.height)
        return false;
    remaining_ = size_.height - row;
    return true;
}

int QrFilter::restore()
{
    // Inputs rewind first; if one fails, this filter's own count and failure mark stay as they
    // were.
    for (QrFilter* in : inputs_)
        if (in && in->restore() != 0)
            return 3;
    remaining_ = initialised_ ? size_.height : 0;
    failed_ = false;
    return processRestore();
}

// Takes ownership of in whatever the outcome: on failure it is deleted here, so the caller must
// not use it again.
bool QrFilter::connectInput(int index, QrFilter* in, QrPixTyp type, const CsSpace* space)
{
    if (index < 0 || index >= inputCount() || !in) {
        delete in;
        return false;
    }
    // qrPixTypAny and a null space ask for nothing, so they cause no conversion.
    const bool typeDiffers = type != qrPixTypAny && type != in->pixTyp();
    const bool spaceDiffers = space && !space->sameAs(in->colorSpace());
    if (typeDiffers || spaceDiffers) {
        Qrf* converted =
            qr80::makeConversion(in, space ? *space : in->colorSpace(), type != qrPixTypAny ? type : in->pixTyp());
        if (!converted) {
            delete in;
            return false;
        }
        in = converted;
    }
    delete inputs_[size_t(index)];
    inputs_[size_t(index)] = in;
    return true;
}

const std::uint8_t* QrFilter::getNextInputRow(int index)
{
    QrFilter* in = input(index);
    return in ? in->getNextRow() : nullptr;
}

QrFilter* QrFilter::input(int index) const
{
    return index >= 0 && index < inputCount() ? inputs_[size_t(index)] : nullptr;
}

int hosttest::liveEngineFilters() { return g_liveFilters; }
long long hosttest::engineRowsMade() { return g_rowsMade; }

void qr80::RowFilter::initRows(const QrSize& size, QrPixTyp type, const CsSpace& space)
{
    init(size, type, space);
    buffer_.reset(newQrBuffer(bytesPerRow(), nullptr));
    if (!buffer_)
        markFailed();
}

QrReadContext* qr80::RowFilter::castToReadContext()
{
    // Starting anywhere needs every link: one input that cannot do it rules out the filters after
    // it.
    QrFilter* in = input(0);
    return standAlone_ && in && in->castToReadContext() ? this : nullptr;
}

bool qr80::RowFilter::startAtRow(std::int32_t row)
{
    QrFilter* in = input(0);
    QrReadContext* context = standAlone_ && in ? in->castToReadContext() : nullptr;
    // The input moves first and the count follows, so both stand at the same row.
    return context && context->startAtRow(row) && setNextRow(row);
}

QrBuffer* qr80::RowFilter::produceRow()
{
    const std::uint8_t* in = getNextInputRow(0);
    if (!in)
        return nullptr;
    makeRow(in, buffer_->data());
    return buffer_.get();
}
