/*
 * Works out the colour left behind when a source colour is drawn over a destination colour. The
 * low modes mostly ask whether the source is exactly black or exactly white, while the others
 * calculate on the 16-bit values of red, green and blue separately. Nothing is kept between calls.
 */
#include "formats/raster/pict/pict_transfer_mode.h"

#include <algorithm>

namespace {

// Applies op to each of the three values.
template <class Op>
PictColor each(const PictColor& s, const PictColor& d, const PictColor& o, Op op)
{
    // The cast keeps only the low 16 bits, so op has to return 0 to 65535 itself.
    return {uint16_t(op(s.red, d.red, o.red)), uint16_t(op(s.green, d.green, o.green)),
            uint16_t(op(s.blue, d.blue, o.blue))};
}

}  // namespace

PictTransferMode::PictTransferMode(int32_t mode, PictColor operation) : m_mode(mode), m_operation(operation) {}

PictColor PictTransferMode::apply(const PictColor& s, const PictColor& d) const
{
    const bool black = s == m_black;
    const bool white = s == m_white;
    switch (m_mode) {
    case 0:
        return black ? m_black : m_white;
    case 1:
        return black ? m_black : d;
    case 2:
        // The source is inverted first: black (0) flips every destination bit, and white (0xFFFF)
        // leaves the destination alone.
        return each(s, d, m_operation, [](int sv, int dv, int) { return dv ^ (~sv & 0xFFFF); });
    case 3:
        return black ? m_white : d;
    case 4:
        return white ? m_black : black ? m_white : d;
    case 5:
        return white ? m_black : d;
    case 6:
        return each(s, d, m_operation, [](int sv, int dv, int) { return dv ^ sv; });
    case 7:
        return white ? m_white : d;
    case 32:
        // 64 bits, since 65535 * 65535 overflows an int. The weight counts in 65536ths and each
        // half rounds down: weight 32768 with source 65535 over 0 gives 32767, and weight 0 keeps
        // the destination.
        return each(s, d, m_operation, [](int64_t sv, int64_t dv, int64_t w) {
            return w * sv / 65536 + (65536 - w) * dv / 65536;
        });
    case 33:
        return each(s, d, m_operation, [](int sv, int dv, int o) { return std::min(sv + dv, o); });
    case 34:
        // Wraps instead of pinning: 40000 + 30000 gives 4464.
        return each(s, d, m_operation, [](int sv, int dv, int) { return (sv + dv) & 0xFFFF; });
    case 35:
        return each(s, d, m_operation, [](int sv, int dv, int o) { return dv - sv < o ? o : dv - sv; });
    case 36:
        return white ? d : s;
    case 37:
        return each(s, d, m_operation, [](int sv, int dv, int) { return std::max(sv, dv); });
    case 38:
        return each(s, d, m_operation, [](int sv, int dv, int) { return (dv - sv) & 0xFFFF; });
    case 39:
        return each(s, d, m_operation, [](int sv, int dv, int) { return std::min(sv, dv); });
    default:
        return black ? m_black : m_white;
    }
}
