// Clipping to a polygon: pixels outside take the fill pixel.
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "host/qr80/qr_engine_p.h"
#include "host/qr80/qr_factories.h"
#include "host/qr80/qr_pixels_p.h"
#include "host/qr80/qr_polygon_p.h"

namespace {

class ClipFilter : public qr80::OneInputFilter {
public:
    ClipFilter(const Qrf& input, const double* points, std::int32_t count, const QrPixel& fill)
        : inside_(points, count)
    {
        init(input.size(), input.pixTyp(), input.colorSpace());
        if (!inside_.valid() || !qr80::storedValue(fill, pixTyp(), colorSpace(), fill_)) {
            markFailed();
            return;
        }
        buffer_.reset(newQrBuffer(bytesPerRow(), nullptr));
        if (!buffer_)
            markFailed();
    }

    QrBuffer* produceRow() override
    {
        const std::uint8_t* in = getNextInputRow(0);
        if (!in)
            return nullptr;
        const std::int32_t y = size().height - rowsRemaining();
        const std::int32_t w = size().width;
        std::uint8_t* out = buffer_->data();
        std::memcpy(out, in, size_t(bytesPerRow()));
        inside_.spans(y, w, spans_);
        std::int32_t x = 0;
        for (auto [from, to] : spans_) {
            fillRun(out, x, from);
            x = to;
        }
        fillRun(out, x, w);
        return buffer_.get();
    }

private:
    void fillRun(std::uint8_t* out, std::int32_t from, std::int32_t to) const
    {
        for (std::int32_t x = from; x < to; ++x)
            qr80::putStored(out, x, pixTyp(), fill_);
    }

    qr80::PolygonSpans inside_;
    std::uint8_t fill_[4] = {0, 0, 0, 0};
    std::unique_ptr<QrBuffer> buffer_;
    std::vector<std::pair<std::int32_t, std::int32_t>> spans_;
};

}  // namespace

Qrf* newQrfClipToPolygon(Qrf* filter, const double* points, std::int32_t count, const QrPixel& fill)
{
    if (qr80::factoryFails(hosttest::EngineFactory::clipToPolygon))
        return nullptr;
    return qr80::adopt(filter, [&] { return std::make_unique<ClipFilter>(*filter, points, count, fill); });
}
