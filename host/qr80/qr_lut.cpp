// Look-up tables of 8-bit values and of 32-bit colours.
#include <atomic>
#include <memory>

#include "host/qr80/hooks.h"
#include "host/qr80/qr_engine_p.h"
#include "host/qr80/qr_factories.h"
#include "host/qr80/qr_pixels_p.h"

namespace {

// Shared by both kinds of table filter; a row made again after a restore counts again.
std::atomic<long long> g_rowsTabled{0};

class Lut8Filter : public qr80::RowFilter {
public:
    Lut8Filter(const Qrf& input, const std::uint8_t* table, std::int32_t count)
        : RowFilter(true), from_(input.pixTyp())
    {
        // The table is copied, so the caller's may go once the filter is made. Values past count
        // map to themselves: with count 16, 200 stays 200.
        for (int v = 0; v < 256; ++v)
            table_[v] = v < count ? table[v] : std::uint8_t(v);
        // A table entry needs a whole byte, so 1-bit input comes out as 8-bit gray; other types
        // keep their type and colour space.
        if (from_ == qrPixTyp1)
            initRows(input.size(), qrPixTyp8, csGray);
        else
            initRows(input.size(), from_, input.colorSpace());
    }

private:
    void makeRow(const std::uint8_t* in, std::uint8_t* out) override
    {
        ++g_rowsTabled;
        const std::int32_t w = size().width;
        switch (from_) {
        case qrPixTyp1:
            for (std::int32_t x = 0; x < w; ++x)
                out[x] = table_[qr80::bitAt(in, x)];
            break;
        case qrPixTyp8:
            for (std::int32_t x = 0; x < w; ++x)
                out[x] = table_[in[x]];
            break;
        default:
            // One table serves the first three bytes of a pixel; the fourth is copied unchanged.
            for (std::int32_t x = 0; x < 4 * w; x += 4) {
                out[x] = table_[in[x]];
                out[x + 1] = table_[in[x + 1]];
                out[x + 2] = table_[in[x + 2]];
                out[x + 3] = in[x + 3];
            }
            break;
        }
    }

    QrPixTyp from_;
    std::uint8_t table_[256];
};

class Lut32Filter : public qr80::RowFilter {
public:
    Lut32Filter(const Qrf& input, const CsRgb8* table, std::int32_t count)
        : RowFilter(true), from_(input.pixTyp())
    {
        const CsSpace& space = input.colorSpace();
        // Fills all 256 entries, since makeRow indexes with any byte and checks no range.
        for (int v = 0; v < 256; ++v) {
            if (v < count) {
                table_[v] = table[v];
            } else if (from_ == qrPixTyp1 || from_ == qrPixTyp8) {
                // Builds a row of one pixel to learn the colour the value already has in the
                // input's space, so values past count keep their look. A 1-bit pixel 0 sits in the
                // top bit, hence the shift: v = 1 gives 0x80.
                const std::uint8_t row[1] = {std::uint8_t(from_ == qrPixTyp1 ? (v & 1) << 7 : v)};
                table_[v] = qr80::pixelColour(row, 0, from_, space);
            } else {
                // The same level in all four channels makes the entry an identity for 32-bit
                // input: 200 gives 200 whichever channel looks it up.
                const auto level = std::uint8_t(v);
                table_[v] = {level, level, level, level};
            }
        }
        // The output is RGBA in csRgb whatever the input's type and space.
        initRows(input.size(), qrPixTypRgba, csRgb);
    }

private:
    void makeRow(const std::uint8_t* in, std::uint8_t* out) override
    {
        ++g_rowsTabled;
        const std::int32_t w = size().width;
        if (from_ == qrPixTyp1 || from_ == qrPixTyp8) {
            for (std::int32_t x = 0; x < w; ++x) {
                // Here one value picks a whole colour, alpha included.
                const CsRgb8& c = table_[from_ == qrPixTyp1 ? qr80::bitAt(in, x) : in[x]];
                std::uint8_t* o = out + 4 * x;
                o[0] = c.r;
                o[1] = c.g;
                o[2] = c.b;
                o[3] = c.a;
            }
            return;
        }
        // Each channel looks itself up in its own channel of the entries.
        for (std::int32_t x = 0; x < 4 * w; x += 4) {
            // A pixel 10, 20, 30, 40 takes r of entry 10, g of entry 20, b of entry 30 and a of
            // entry 40. Unlike in Lut8Filter, the fourth byte goes through the table too.
            out[x] = table_[in[x]].r;
            out[x + 1] = table_[in[x + 1]].g;
            out[x + 2] = table_[in[x + 2]].b;
            out[x + 3] = table_[in[x + 3]].a;
        }
    }

    QrPixTyp from_;
    CsRgb8 table_[256];
};

// The upper bound matches the 256 values a byte can index; a count of 0 is refused.
bool validCount(std::int32_t count) { return count >= 1 && count <= 256; }

}  // namespace

long long hosttest::engineRowsTabled() { return g_rowsTabled; }

Qrf* newQrfLut8(Qrf* filter, const std::uint8_t* table, std::int32_t count)
{
    // These refusals return before anything touches filter, so it is not deleted here.
    if (qr80::factoryFails(hosttest::EngineFactory::lut8) || !table || !validCount(count))
        return nullptr;
    if (Qrf* invalid =
            qr80::injectedInvalidFilter(hosttest::EngineFactory::lut8, filter, qr80::sizeOf(filter)))
        return invalid;
    return qr80::adopt(filter, [&] { return std::make_unique<Lut8Filter>(*filter, table, count); });
}

Qrf* newQrfLut32(Qrf* filter, const CsRgb8* table, std::int32_t count)
{
    if (qr80::factoryFails(hosttest::EngineFactory::lut32) || !table || !validCount(count))
        return nullptr;
    if (Qrf* invalid =
            qr80::injectedInvalidFilter(hosttest::EngineFactory::lut32, filter, qr80::sizeOf(filter)))
        return invalid;
    // The filter is built inside the call, while table is still the caller's, and copies the
    // entries it needs.
    return qr80::adopt(filter, [&] { return std::make_unique<Lut32Filter>(*filter, table, count); });
}
