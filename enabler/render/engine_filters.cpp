/*
 * Each constructor here fixes the output's size and pixel type with init, connects the inputs and
 * then makes the row buffer, whose length comes from bytesPerRow. After that, produceRow pulls one
 * row from each input, fills the filter's own buffer and returns it, or returns null when an input
 * gives no row. The same buffer is handed out again on the next call, so a row must be used before
 * then. The merges share one produceRow in their base class, which copies the foreground's row and
 * lets the derived class take in the background.
 */
#include "enabler/render/engine_filters.h"

#include <algorithm>
#include <cstring>

namespace {

// The 3-byte codes, whose rows travel as 32-bit pixels, so that the carried width can differ from
// the image's width.
bool isPacked(std::int32_t organization) { return organization == 7 || organization == 8; }

// Lets the constructors read a size before a null input has been ruled out.
QrSize sizeOf(const Qrf* filter) { return filter ? filter->size() : QrSize{}; }

// The filter's own row buffer; a filter without one is invalid.
std::unique_ptr<QrBuffer> rowBuffer(const QrFilter& filter)
{
    // init must have run before this, since the length is read from the filter. Null comes back
    // for an invalid filter, and the constructors turn that into markFailed.
    return std::unique_ptr<QrBuffer>(filter.isValid() ? newQrBuffer(filter.bytesPerRow(), nullptr) : nullptr);
}

}  // namespace

RasConvertRgbaToOrg::RasConvertRgbaToOrg(Qrf* input, std::int32_t organization)
    : QrFilter(1), organization_(organization), rowBytes_(0), width_(sizeOf(input).width)
{
    const QrSize in = sizeOf(input);
    rowBytes_ = 4 * width_;
    // Width 5 packs into 15 bytes, carried as (15 + 3) / 4 = 4 pixels; the 16th byte is padding
    // that produceRow does not write. The product is taken in 64 bits so that a large width cannot
    // overflow it.
    const std::int32_t width = isPacked(organization) ? std::int32_t((3 * std::int64_t(width_) + 3) / 4) : width_;
    init({width, in.height}, qrPixTypRgba, csRgb);
    // Asks for RGBA in RGB space, as the loops in produceRow count on four bytes a pixel with
    // alpha last.
    connectInput(0, input, qrPixTypRgba, &csRgb);
    output_ = rowBuffer(*this);
    if (!output_)
        markFailed();
}

RasConvertRgbaToOrg::~RasConvertRgbaToOrg() { active_ = 0; }

int RasConvertRgbaToOrg::isActive() const { return active_; }

QrBuffer* RasConvertRgbaToOrg::produceRow()
{
    const std::uint8_t* in = getNextInputRow(0);
    if (!in)
        return nullptr;
    std::uint8_t* out = output_->data();
    // An RGBA pixel 1 2 3 4 leaves as 3 2 1 4 for code 4, as 4 1 2 3 for code 5 and as 4 3 2 1 for
    // code 6.
    switch (organization_) {
    case 4:
        for (std::int32_t i = 0; i < rowBytes_; i += 4)
            out[i] = in[i + 2], out[i + 1] = in[i + 1], out[i + 2] = in[i], out[i + 3] = in[i + 3];
        break;
    case 5:
        for (std::int32_t i = 0; i < rowBytes_; i += 4)
            out[i] = in[i + 3], out[i + 1] = in[i], out[i + 2] = in[i + 1], out[i + 3] = in[i + 2];
        break;
    case 6:
        for (std::int32_t i = 0; i < rowBytes_; i += 4)
            out[i] = in[i + 3], out[i + 1] = in[i + 2], out[i + 2] = in[i + 1], out[i + 3] = in[i];
        break;
    // The packed loops count the image's pixels in width_, not the carried ones, and drop alpha: 1
    // 2 3 4, 5 6 7 8 becomes 3 2 1, 7 6 5.
    case 7:
        for (std::int32_t x = 0; x < width_; ++x, in += 4, out += 3)
            out[0] = in[2], out[1] = in[1], out[2] = in[0];
        break;
    case 8:
        for (std::int32_t x = 0; x < width_; ++x, in += 4, out += 3)
            out[0] = in[0], out[1] = in[1], out[2] = in[2];
        break;
    default: std::memcpy(out, in, size_t(rowBytes_)); break;
    }
    return output_.get();
}

RasConvertOrgToRgba::RasConvertOrgToRgba(Qrf* input, std::int32_t organization, std::int32_t width,
                                         const CsRgb8& key)
    : QrFilter(1), organization_(organization), key_(key), rowBytes_(0), width_(0), active_(organization != 3)
{
    const QrSize in = sizeOf(input);
    // The input's width counts carried pixels when the rows are packed, so the caller has to give
    // the real width; for the other codes the argument is ignored.
    width_ = isPacked(organization) ? width : in.width;
    rowBytes_ = isPacked(organization) ? (3 * width_ + 3) / 4 * 4 : 4 * width_;
    init({width_, in.height}, qrPixTypRgba, csRgb);
    // No pixel type is asked for, because the bytes are in the host's order and have to arrive
    // unconverted.
    connectInput(0, input);
    // For code 3 the engine hands on input 0 itself. No buffer exists then, and produceRow, which
    // writes through output_, must not be called.
    if (active_) {
        output_ = rowBuffer(*this);
        if (!output_)
            markFailed();
    }
}

RasConvertOrgToRgba::~RasConvertOrgToRgba() { active_ = 0; }

int RasConvertOrgToRgba::isActive() const { return active_; }

QrBuffer* RasConvertOrgToRgba::produceRow()
{
    const std::uint8_t* in = getNextInputRow(0);
    if (!in)
        return nullptr;
    std::uint8_t* out = output_->data();
    // An input of another pixel type carries fewer bytes: only what it has is read.
    const std::int32_t have = input(0)->bytesPerRow();
    // The smaller of both lengths bounds reading and writing alike: an input row of 12 bytes
    // against an output row of 40 gives three pixels.
    const std::int32_t bytes = std::min(have, bytesPerRow());
    switch (organization_) {
    case 4:
    case 5:
    case 6:
        // Pixels the input does not reach become transparent black instead of keeping the previous
        // row's contents.
        std::memset(out, 0, size_t(bytesPerRow()));
        for (std::int32_t i = 0; i + 4 <= bytes; i += 4) {
            const std::uint8_t b0 = in[i], b1 = in[i + 1], b2 = in[i + 2], b3 = in[i + 3];
            if (organization_ == 4)
                out[i] = b2, out[i + 1] = b1, out[i + 2] = b0, out[i + 3] = b3;
            else if (organization_ == 5)
                out[i] = b1, out[i + 1] = b2, out[i + 2] = b3, out[i + 3] = b0;
            else
                out[i] = b3, out[i + 1] = b2, out[i + 2] = b1, out[i + 3] = b0;
        }
        break;
    case 7:
    case 8: {
        std::memset(out, 0, size_t(bytesPerRow()));
        // Limited by whole 3-byte pixels in the input: with width 5, a row of 16 bytes gives 5
        // pixels and its padding is ignored, while a row of 8 bytes gives 2 and leaves the other 3
        // zero.
        const std::int32_t pixels = std::min(width_, have / 3);
        // Offset of red in the 3-byte pixel; blue sits at the opposite end, 2 - red.
        const int red = organization_ == 7 ? 2 : 0;
        for (std::int32_t x = 0; x < pixels; ++x, in += 3, out += 4) {
            // The key is compared after the reordering, so it is matched as red, green, blue for
            // both codes; its alpha plays no part.
            out[0] = in[red], out[1] = in[1], out[2] = in[2 - red];
            out[3] = out[0] == key_.r && out[1] == key_.g && out[2] == key_.b ? 0 : 255;
        }
        break;
    }
    default:
        std::memcpy(out, in, size_t(bytes));
        std::memset(out + bytes, 0, size_t(bytesPerRow() - bytes));
        break;
    }
    return output_.get();
}

RasKeyColorTransparency::RasKeyColorTransparency(Qrf* input, std::int32_t mode, const CsRgb8& key)
    : QrFilter(1), width_(sizeOf(input).width), mode_(mode), key_(key), replacement_(key)
{
    // Stepping towards the middle cannot wrap: 255 becomes 254 and 0 becomes 1. The result always
    // differs from the key, in blue alone.
    replacement_.b = std::uint8_t(key.b > 127 ? key.b - 1 : key.b + 1);
    init(sizeOf(input), qrPixTypRgba, csRgb);
    connectInput(0, input, qrPixTypRgba, &csRgb);
    output_ = rowBuffer(*this);
    if (!output_)
        markFailed();
}

RasKeyColorTransparency::~RasKeyColorTransparency() { active_ = 0; }

int RasKeyColorTransparency::isActive() const { return active_; }

QrBuffer* RasKeyColorTransparency::produceRow()
{
    const std::uint8_t* in = getNextInputRow(0);
    if (!in)
        return nullptr;
    std::uint8_t* out = output_->data();
    // Both patterns carry the key's alpha, so a replaced pixel loses its own.
    const std::uint8_t key[4] = {key_.r, key_.g, key_.b, key_.a};
    const std::uint8_t nudged[4] = {replacement_.r, replacement_.g, replacement_.b, replacement_.a};
    for (std::int32_t x = 0; x < width_; ++x, in += 4, out += 4) {
        // Transparency is tested first, so a transparent pixel that already has the key's colour
        // stays the key and is not nudged. With mode 0 alpha is ignored and every pixel of the
        // key's colour is nudged.
        if (mode_ != 0 && in[3] == 0)
            std::memcpy(out, key, 4);
        else if (in[0] == key[0] && in[1] == key[1] && in[2] == key[2])
            std::memcpy(out, nudged, 4);
        else
            std::memcpy(out, in, 4);
    }
    return output_.get();
}

// The merges. The engine hands on input 0 (the background) for a filter that calls itself
// inactive, while a merge that cannot merge must hand on the foreground: so the merges
// always make their rows, and their active field only says whether they merge.

RasTransparentMerge::RasTransparentMerge(Qrf* background, Qrf* foreground) : QrFilter(2)
{
    // The derived constructors still run after this, which is why they check for null again.
    if (!background || !foreground)
        markFailed();
}

RasTransparentMerge::~RasTransparentMerge() = default;

void RasTransparentMerge::passForeground(Qrf* background, Qrf* foreground)
{
    init(sizeOf(foreground), foreground ? foreground->pixTyp() : qrPixTypAny,
         foreground ? foreground->colorSpace() : csNone);
    // The background stays connected although its pixels are not used, since produceRow pulls a
    // row from both inputs and stops when either has none.
    connectInput(0, background);
    connectInput(1, foreground);
}

void RasTransparentMerge::makeRowBuffer()
{
    // Cannot be done in the base constructor: the row length is known only after the derived one
    // has called init.
    output_ = rowBuffer(*this);
    if (!output_)
        markFailed();
}

QrBuffer* RasTransparentMerge::produceRow()
{
    // Both rows are fetched before either is tested, which keeps the inputs in step.
    const std::uint8_t* back = getNextInputRow(0);
    const std::uint8_t* fore = getNextInputRow(1);
    if (!back || !fore)
        return nullptr;
    std::uint8_t* out = output_->data();
    // With the foreground in place first, merge writes only where the background shows, and an
    // inactive merge is already finished.
    std::memcpy(out, fore, size_t(bytesPerRow()));
    if (active_)
        merge(back, fore, out);
    return output_.get();
}

RasTransparentMerge32Bit::RasTransparentMerge32Bit(Qrf* background, Qrf* foreground)
    : RasTransparentMerge(background, foreground)
{
    const QrPixTyp type = background ? background->pixTyp() : qrPixTypAny;
    const QrSize size = sizeOf(background);
    // The output takes the background's type and colour space; the foreground is asked for as RGBA
    // because merge reads its alpha.
    if ((type == qrPixTypRgb || type == qrPixTypRgba) && size == sizeOf(foreground)) {
        init(size, type, background->colorSpace());
        connectInput(0, background);
        connectInput(1, foreground, qrPixTypRgba);
        width_ = size.width;
        active_ = 1;
    } else {
        passForeground(background, foreground);
    }
    makeRowBuffer();
}

void RasTransparentMerge32Bit::merge(const std::uint8_t* back, const std::uint8_t* fore, std::uint8_t* out) const
{
    // Runs of transparent pixels are copied from the background in one go; a partly
    // transparent pixel is blended over the background by its alpha, as a host that has
    // rows with alpha lays it over its picture (kept whole, it would show a translucent
    // image opaque where the host's rows carry no alpha).
    for (std::int32_t x = 0; x < width_;) {
        const unsigned a = fore[4 * x + 3];
        // An opaque pixel is already in the output row.
        if (a == 255) {
            ++x;
            continue;
        }
        if (a != 0) {
            const std::uint8_t* b = back + 4 * x;
            std::uint8_t* o = out + 4 * x;
            // The output still holds the foreground here, and 127 rounds to the nearest level:
            // alpha 128 with 200 over 100 gives (25600 + 12700 + 127) / 255 = 150.
            for (int c = 0; c < 3; ++c)
                o[c] = std::uint8_t((o[c] * a + b[c] * (255 - a) + 127) / 255);
            // Coverage adds up: alpha 128 over an opaque background gives 128 + 127 = 255, over an
            // empty one it stays 128.
            o[3] = std::uint8_t(a + (b[3] * (255 - a) + 127) / 255);
            ++x;
            continue;
        }
        std::int32_t end = x + 1;
        while (end < width_ && fore[4 * end + 3] == 0)
            ++end;
        std::memcpy(out + 4 * x, back + 4 * x, size_t(4 * (end - x)));
        x = end;
    }
}

RasTransparentMerge8Bit::RasTransparentMerge8Bit(Qrf* background, Qrf* foreground, std::uint8_t keyIndex)
    : RasTransparentMerge(background, foreground), keyIndex_(keyIndex)
{
    const QrPixTyp fore = foreground ? foreground->pixTyp() : qrPixTypAny;
    // Indices are compared and copied as plain bytes, and the output keeps the background's colour
    // space.
    if (background && background->pixTyp() == qrPixTyp8 && fore != qrPixTypRgb && fore != qrPixTypRgba &&
        sizeOf(background) == sizeOf(foreground)) {
        init(background->size(), qrPixTyp8, background->colorSpace());
        connectInput(0, background);
        connectInput(1, foreground, qrPixTyp8);
        width_ = background->size().width;
        active_ = 1;
    } else {
        passForeground(background, foreground);
    }
    makeRowBuffer();
}

void RasTransparentMerge8Bit::merge(const std::uint8_t* back, const std::uint8_t* fore, std::uint8_t* out) const
{
    // With key 7, foreground 3 7 7 5 over background 9 9 1 2 gives 3 9 1 5.
    for (std::int32_t x = 0; x < width_; ++x)
        if (fore[x] == keyIndex_)
            out[x] = back[x];
}

RasTransparentMerge1Bit::RasTransparentMerge1Bit(Qrf* background, Qrf* foreground)
    : RasTransparentMerge(background, foreground)
{
    if (background && foreground && background->pixTyp() == qrPixTyp1 && foreground->pixTyp() == qrPixTyp1 &&
        background->size() == foreground->size()) {
        init(background->size(), qrPixTyp1, background->colorSpace());
        // Read once here because merge decides by the alpha of entry 0.
        foreground->colorSpace().entries(2, 0, entries_);
        connectInput(0, background);
        connectInput(1, foreground);
        rowBytes_ = bytesPerRow();
        active_ = 1;
    } else {
        passForeground(background, foreground);
    }
    makeRowBuffer();
}

void RasTransparentMerge1Bit::merge(const std::uint8_t* back, const std::uint8_t* fore, std::uint8_t* out) const
{
    // Every byte of the row, the last partial word too: the background's ink shows through
    // all of the foreground's transparent paper.
    if (entries_[0].a == 0)
        for (std::int32_t i = 0; i < rowBytes_; ++i)
            out[i] = std::uint8_t(fore[i] | back[i]);
}
