#include <algorithm>
#include <cstring>

#include "enabler/bridge/row_bridges.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/values/exceptions.h"

namespace {

constexpr int kMaxEntries = Pixa::RgbPaletteModel::kMaxEntries;

// An engine palette of 256 gray entries is a gray ramp by position: level i takes the
// alpha of entry i, whatever gray the entry holds.
bool isGrayRamp(const CsRgb8* entries, int count)
{
    if (count != kMaxEntries)
        return false;
    for (int i = 0; i < count; ++i)
        if (entries[i].r != entries[i].g || entries[i].g != entries[i].b)
            return false;
    return true;
}

Pixa::DataModel* eightBitModelOf(const CsSpace& space)
{
    if (!space.isIndexed())
        return new Pixa::RgbGrayModel;
    CsRgb8 entries[kMaxEntries];
    std::fill(std::begin(entries), std::end(entries), CsRgb8{0, 0, 0, 255});
    const int count = std::clamp(space.count(), 0, kMaxEntries);
    space.entries(count, space.firstIndex(), entries);
    if (isGrayRamp(entries, count)) {
        auto* gray = new Pixa::RgbGrayModel;
        for (int i = 0; i < count; ++i)
            gray->setAlpha(std::uint8_t(i), entries[i].a);
        return gray;
    }
    Pixa::RgbColor colours[kMaxEntries];
    for (int i = 0; i < count; ++i)
        colours[i] = Pixa::RgbColor(entries[i].r, entries[i].g, entries[i].b, entries[i].a);
    return new Pixa::RgbPaletteModel(count, colours);
}

Pixa::DataModel* modelOf(const Qrf& source)
{
    switch (source.pixTyp()) {
    case qrPixTyp1: return new Pixa::BitonalModel;
    case qrPixTyp8: {
        // A counted reference keeps the space alive while its entries are read.
        const CsSpace space = source.colorSpace();
        return eightBitModelOf(space);
    }
    case qrPixTypRgb: return new Pixa::RgbModel(24);
    case qrPixTypRgba: return new Pixa::RgbModel(32);
    default: return nullptr;
    }
}

}  // namespace

QrToPixa::QrToPixa(Qrf* source) : source_(source)
{
    if (!source_)
        return;
    engineBytesPerRow_ = source_->bytesPerRow();
    const QrSize size = source_->size();
    size_ = Pixa::Size(size.width, size.height);
    model_.reset(modelOf(*source_));
}

QrToPixa::~QrToPixa() = default;

void QrToPixa::getNextRow(Pixa::DataBuffer& row)
{
    // A row the engine could not get fails as a damaged file's row does: left as it was,
    // the buffer would pass for the image's pixels.
    const std::uint8_t* engineRow = source_ ? source_->getNextRow() : nullptr;
    if (!engineRow || !row.data())
        Pixa::throwPixa<Pixa::FormatCodecException>("Corrupt image file", Pixa::kCodecCorruptImage);
    const int bytes = std::min(engineBytesPerRow_, std::int32_t(row.numBytes()));
    std::memcpy(row.data(), engineRow, size_t(std::max(bytes, 0)));
}

int QrToPixa::rowsRemaining() { return source_ ? source_->rowsRemaining() : 0; }

Pixa::Size QrToPixa::size() { return size_; }

const Pixa::DataModel* QrToPixa::dataModel() { return model_.get(); }

bool QrToPixa::hasSpans() { return false; }

bool QrToPixa::getNextSpan(int& start, int& length)
{
    start = 0;
    length = size_.width;
    return false;
}

void QrToPixa::reset() {}

int QrToPixa::numSpans() { return 1; }

int QrToPixa::bytesPerRow()
{
    return model_ ? Pixa::DataModelAttributes::bytesPerRow(size_.width, model_->basicPixelType()) : 0;
}

// An engine pixel type without a counterpart leaves no model; such a bridge is not
// usable either, so callers that test validity never read rows of unknown layout.
bool QrToPixa::isValid() { return source_ && model_ && source_->isValid(); }
