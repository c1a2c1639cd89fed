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

// Passes rows on at their own size and pixel type, with the pixels outside a polygon replaced by
// one fill value. The constructor turns the fill into its stored form once; each row is then
// copied whole, and the gaps between the polygon's spans on it are painted over.
class ClipFilter : public qr80::RowFilter {
public:
    ClipFilter(const Qrf& input, const double* points, std::int32_t count, const QrPixel& fill)
        : inside_(points, count)
    {
        // Comes first, because preparing the fill below reads the pixel type and colour space set
        // here.
        initRows(input.size(), input.pixTyp(), input.colorSpace());
        if (!inside_.valid() || !qr80::storedValue(fill, pixTyp(), colorSpace(), fill_))
            markFailed();
    }

private:
    void makeRow(const std::uint8_t* in, std::uint8_t* out) override
    {
        const std::int32_t w = size().width;
        std::memcpy(out, in, size_t(bytesPerRow()));
        inside_.spans(rowIndex(), w, spans_);
        std::int32_t x = 0;
        for (auto [from, to] : spans_) {
            // x is the end of the previous span, so spans must come from left to right. With width
            // 10 and spans 2 to 5 and 7 to 9, pixels 0, 1, 5, 6 and 9 are filled.
            fillRun(out, x, from);
            x = to;
        }
        fillRun(out, x, w);
    }

    void fillRun(std::uint8_t* out, std::int32_t from, std::int32_t to) const
    {
        for (std::int32_t x = from; x < to; ++x)
            qr80::putStored(out, x, pixTyp(), fill_);
    }

    qr80::PolygonSpans inside_;
    std::uint8_t fill_[4] = {0, 0, 0, 0};
    std::vector<std::pair<std::int32_t, std::int32_t>> spans_;
};

}  // namespace

Qrf* newQrfClipToPolygon(Qrf* filter, const double* points, std::int32_t count, const QrPixel& fill)
{
    if (qr80::factoryFails(hosttest::EngineFactory::clipToPolygon))
        return nullptr;
    if (Qrf* invalid =
            qr80::injectedInvalidFilter(hosttest::EngineFactory::clipToPolygon, filter, qr80::sizeOf(filter)))
        return invalid;
    return qr80::adopt(filter, [&] { return std::make_unique<ClipFilter>(*filter, points, count, fill); });
}
