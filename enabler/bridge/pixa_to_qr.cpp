#include <algorithm>
#include <cstring>
#include <utility>

#include "enabler/bridge/row_bridges.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/values/exceptions.h"

namespace {

// The engine's side of a palette model: an indexed space over the model's entries, alpha
// kept. Null when the space cannot be made.
CsSpace* paletteSpaceOf(const Pixa::RgbPaletteModel& palette)
{
    const int count = std::clamp(palette.numEntries(), 0, Pixa::RgbPaletteModel::kMaxEntries);
    Pixa::RgbColor colours[Pixa::RgbPaletteModel::kMaxEntries];
    palette.getEntries(0, count, colours);
    CsRgb8 entries[Pixa::RgbPaletteModel::kMaxEntries];
    for (int i = 0; i < count; ++i)
        entries[i] = {colours[i].red, colours[i].green, colours[i].blue, colours[i].alpha};
    return csSpaceRepConstructor1(csRgb, count, 0, entries, 0);
}

// The engine's gray space has no alpha: a gray model with transparent levels goes over as
// an indexed space of its 256 levels, alpha kept (the way back reads such a space as gray
// again), so that the engine shows them as the enabler does. Null when every level is
// opaque.
CsSpace* graySpaceOf(const Pixa::RgbGrayModel& gray)
{
    CsRgb8 entries[256];
    bool opaque = true;
    for (int g = 0; g < 256; ++g) {
        const auto level = std::uint8_t(g);
        entries[g] = {level, level, level, gray.alpha(level)};
        opaque = opaque && gray.isOpaque(level);
    }
    return opaque ? nullptr : csSpaceRepConstructor1(csRgb, 256, 0, entries, 0);
}

}  // namespace

namespace {

Pixa::PixaExceptionPtr& lastRowFailure()
{
    thread_local Pixa::PixaExceptionPtr failure;
    return failure;
}

}  // namespace

PixatoQr::PixatoQr(Pixa::RowProviderInterface* source, Remake remake)
    : QrFilter(1), remake_(std::move(remake)), source_(source)
{
    if (!source_)
        return;
    const Pixa::DataModel* model = source_->dataModel();
    const Pixa::Size size = source_->size();
    const QrSize engineSize{size.width, size.height};
    switch (model ? model->dataModelType() : Pixa::DataModel::kGeneric) {
    case Pixa::DataModel::kRgbModel: init(engineSize, qrPixTypRgba, csRgb); break;
    case Pixa::DataModel::kPaletteModel:
        if (const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(model)) {
            // The filter keeps its own reference to the space; ours goes at once.
            std::unique_ptr<CsSpace> space(paletteSpaceOf(*palette));
            if (space)
                init(engineSize, qrPixTyp8, *space);
        }
        break;
    case Pixa::DataModel::kGrayModel: {
        const auto* gray = dynamic_cast<const Pixa::RgbGrayModel*>(model);
        const std::unique_ptr<CsSpace> space(gray ? graySpaceOf(*gray) : nullptr);
        init(engineSize, qrPixTyp8, space ? *space : csGray);
        break;
    }
    case Pixa::DataModel::kBitonalModel: init(engineSize, qrPixTyp1, csBitonal); break;
    default: break;
    }
    transfer_.setSize(source_->bytesPerRow());
    bytesPerRow_ = QrFilter::bytesPerRow();
    rowBuffer_.reset(newQrBuffer(bytesPerRow_, nullptr));
}

PixatoQr::~PixatoQr() = default;

Pixa::PixaExceptionPtr PixatoQr::takeRowFailure() { return std::move(lastRowFailure()); }

QrBuffer* PixatoQr::produceRow()
{
    if (!source_ || !rowBuffer_)
        return nullptr;
    // The engine knows nothing of the library's exceptions: a row the library cannot make
    // (a file that fails past its header) is a row the engine does not get, and the render
    // fails there.
    bool delivered = false;
    if (Pixa::PixaExceptionPtr failure = Pixa::catchPixa([&] {
            if (source_->rowsRemaining() > 0) {
                source_->getNextRow(transfer_);
                delivered = true;
            }
        })) {
        lastRowFailure() = std::move(failure);
        return nullptr;
    }
    if (!delivered)
        return nullptr;
    // The library's rows are padded to 8 bytes, so they are never shorter than the
    // engine's; the bound only guards a source that reports less than it should.
    const std::int32_t bytes = std::min(bytesPerRow_, std::int32_t(transfer_.numBytes()));
    std::memcpy(rowBuffer_->data(), transfer_.data(), size_t(std::max(bytes, 0)));
    return rowBuffer_.get();
}

int PixatoQr::processRestore()
{
    if (!source_)
        return 3;
    if (remake_)
        return remakeFrom(0) ? 0 : 3;
    if (Pixa::PixaExceptionPtr failure = Pixa::catchPixa([&] { source_->reset(); })) {
        lastRowFailure() = std::move(failure);
        return 3;
    }
    return 0;
}

bool PixatoQr::remakeFrom(std::int32_t row)
{
    Pixa::RowProviderInterface* made = nullptr;
    if (Pixa::PixaExceptionPtr failure = Pixa::catchPixa([&] { made = remake_(row); })) {
        lastRowFailure() = std::move(failure);
        return false;
    }
    std::unique_ptr<Pixa::RowProviderInterface> rows(made);
    // The rows made anew are the same rows: same width and layout, as many as remain.
    if (!rows || rows->size() != Pixa::Size(size().width, size().height - row) ||
        rows->bytesPerRow() > transfer_.numBytes())
        return false;
    source_ = std::move(rows);
    return true;
}

int PixatoQr::isActive() const { return active_; }

QrReadContext* PixatoQr::castToReadContext() { return remake_ && source_ ? this : nullptr; }

bool PixatoQr::startAtRow(std::int32_t row)
{
    return row >= 0 && row < size().height && isValid() && remakeFrom(row) && setNextRow(row);
}
