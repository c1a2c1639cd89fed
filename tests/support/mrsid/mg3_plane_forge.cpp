/*
 * Codes wavelet coefficients into MG3 bitplanes and packs them into a Planeset body, giving
 * decoder tests input with a known answer. forgeComponentPlanes walks a rectangle once per plane,
 * takes a context from ComponentModel's record of the neighbours and sends each decision to
 * MqEncoder, or plain bits to BitWriter for a raw plane. Contexts and cell states carry over
 * between planes, so planes are coded in rising order. forgePlaneset follows the walk of
 * forgeSubblockOrder and writes chunk headers beside the data or in a table after it.
 * expectedReconstruction gives the value a decoder should return.
 */
#include "tests/support/mrsid/mg3_plane_forge.h"

#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_subblock_iter.h"
#include "tests/support/mrsid/mq_coder_states.h"
#include "tests/support/mrsid/pipeline_order_steps.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace PixaTest {

using namespace Nimbrel;

// The probability states are the published table's, not the decoder's.
MqEncoder::MqEncoder()
{
    // forgeComponentPlanes uses contexts 0 to 8 for significance, 9 to 13 for sign and 14 to 16
    // for refinement.
    for (int context = 0; context < 19; ++context) {
        m_state[context] = context == 0 ? 4 : context == 17 ? 3 : context == 18 ? 46 : 0;
        m_mps[context] = 0;
    }
    begin();
}

void MqEncoder::setContext(int context, uint8_t state, uint8_t mps)
{
    m_state[context] = state;
    m_mps[context] = mps;
}

void MqEncoder::begin()
{
    m_a = 0x8000;
    m_c = 0;
    // Twelve shifts come before the first byte. As m_c + m_a never exceeds 0x8000 shifted up with
    // them, the first byteOut finds m_c below 0x8000000 and cannot carry into the placeholder byte
    // 0.
    m_ct = 12;
    m_bytes.assign(1, 0);
    m_bp = 0;
}

void MqEncoder::byteOut()
{
    uint8_t& b = m_bytes[m_bp];
    // After 0xFF the new byte takes bits 20 to 27, so a pending carry lands in its own top bit
    // instead of rippling back through the 0xFF. That leaves 7 fresh bits, hence m_ct of 7.
    if (b == 0xFF) {
        m_bytes.push_back(uint8_t(m_c >> 20));
        ++m_bp;
        m_c &= 0xFFFFF;
        m_ct = 7;
    } else if (m_c < 0x8000000) {
        m_bytes.push_back(uint8_t(m_c >> 19));
        ++m_bp;
        m_c &= 0x7FFFF;
        m_ct = 8;
    } else {
        // Bit 27 is a carry into the byte already written, which is below 0xFF here and cannot
        // wrap. If it becomes 0xFF, the next byte needs the 7-bit form, with the spent carry
        // masked off first.
        ++b;
        if (b == 0xFF) {
            m_c &= 0x7FFFFFF;
            m_bytes.push_back(uint8_t(m_c >> 20));
            ++m_bp;
            m_c &= 0xFFFFF;
            m_ct = 7;
        } else {
            // The cast drops bit 27, the carry that b has already taken.
            m_bytes.push_back(uint8_t(m_c >> 19));
            ++m_bp;
            m_c &= 0x7FFFF;
            m_ct = 8;
        }
    }
}

void MqEncoder::renormalise()
{
    // Callers arrive with m_a below 0x8000, so at least one shift is due before the test.
    do {
        m_a <<= 1;
        m_c <<= 1;
        if (--m_ct == 0)
            byteOut();
    } while ((m_a & 0x8000) == 0);
}

void MqEncoder::encode(int context, int decision)
{
    const MqCoderState& state = kMqCoderStates[m_state[context]];
    const uint32_t qe = state.qe;
    m_a -= qe;
    if (decision == m_mps[context]) {
        if ((m_a & 0x8000) == 0) {
            // The less probable symbol normally gets the lower part, of size qe. When the rest is
            // smaller than qe the parts are exchanged: with m_a 0x8000 and qe 0x5601 only 0x29FF
            // is left, so the MPS takes the 0x5601 at m_c.
            if (m_a < qe)
                m_a = qe;
            else
                m_c += qe;
            m_state[context] = state.nextMps;
            renormalise();
        } else {
            m_c += qe;
        }
    } else {
        if (m_a < qe)
            m_c += qe;
        else
            m_a = qe;
        if (state.switchMps)
            m_mps[context] = uint8_t(1 - m_mps[context]);
        m_state[context] = state.nextLps;
        renormalise();
    }
}

PlaneBytes MqEncoder::finish()
{
    // Picks a value inside the interval, below bound, that ends in as many one bits as possible.
    // With no decisions coded, m_c goes from 0xFFFF back to 0x7FFF and the segment comes out as FF
    // 7F.
    const uint32_t bound = m_c + m_a;
    m_c |= 0xFFFF;
    if (m_c >= bound)
        m_c -= 0x8000;
    m_c <<= m_ct;
    byteOut();
    m_c <<= m_ct;
    byteOut();
    // A closing 0xFF is dropped because an MQ decoder feeds itself ones past the end of a segment.
    const std::size_t end = m_bytes[m_bp] != 0xFF ? m_bp + 1 : m_bp;
    PlaneBytes bytes(m_bytes.begin() + 1, m_bytes.begin() + std::ptrdiff_t(end));
    begin();
    return bytes;
}

namespace {

// Significance contexts by horizontal count, vertical count and diagonal count (0, 1,
// 2 or more) for low-pass and vertically high-pass bands.
constexpr uint8_t kLowPassContexts[3][3][3] = {
    {{0, 1, 2}, {3, 3, 3}, {4, 4, 4}},
    {{5, 6, 6}, {7, 7, 7}, {7, 7, 7}},
    {{8, 8, 8}, {8, 8, 8}, {8, 8, 8}},
};
// Diagonal bands: by diagonal count (0..3 or more) and horizontal plus vertical (0..2+).
constexpr uint8_t kDiagonalContexts[4][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 7}, {8, 8, 8}};
// Sign contexts and predictions by horizontal and vertical contribution (-1, 0, 1).
constexpr uint8_t kSignContexts[3][3] = {{13, 12, 11}, {10, 9, 10}, {11, 12, 13}};
constexpr uint8_t kSignPredictions[3][3] = {{1, 1, 1}, {1, 0, 0}, {0, 0, 0}};

// State of one component, kept across planes. Cells outside the coded rectangle are never marked,
// so they count as insignificant, just like positions outside the block.
class ComponentModel {
public:
    ComponentModel(uint16_t width, uint16_t height, uint8_t subband)
        : m_width(width), m_height(height), m_cells(std::size_t(width) * height)
    {
        // Above subband 0 the bands repeat in fours. Subband 2 gets kind 1 and subband 4 kind 2,
        // while 1 and 3 stay at kind 0.
        m_kind = subband == 0 ? 0 : (subband - 1) % 4 == 1 ? 1 : (subband - 1) % 4 == 3 ? 2 : 0;
    }

    struct Cell {
        bool significant = false;
        bool negative = false;
        bool refined = false;
        bool viaRaw = false;
    };

    Cell& at(int x, int y) { return m_cells[std::size_t(y) * m_width + x]; }
    const Cell* neighbour(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return nullptr;
        const Cell& cell = m_cells[std::size_t(y) * m_width + x];
        return cell.significant ? &cell : nullptr;
    }
    int horizontal(int x, int y) const { return !!neighbour(x - 1, y) + !!neighbour(x + 1, y); }
    int vertical(int x, int y) const { return !!neighbour(x, y - 1) + !!neighbour(x, y + 1); }
    // Neighbours made significant in raw planes never told their diagonals.
    int diagonal(int x, int y) const
    {
        int count = 0;
        for (const auto& [dx, dy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}})
            if (const Cell* cell = neighbour(x + dx, y + dy); cell && !cell->viaRaw)
                ++count;
        return count;
    }
    int significanceContext(int x, int y) const
    {
        int h = horizontal(x, y);
        int v = vertical(x, y);
        const int d = diagonal(x, y);
        if (m_kind == 2)
            return kDiagonalContexts[std::min(d, 3)][std::min(h + v, 2)];
        // The table ranks horizontal neighbours above vertical ones; kind 1 needs the reverse, so
        // swapping the counts lets one table serve both.
        if (m_kind == 1)
            std::swap(h, v);
        return kLowPassContexts[h][v][std::min(d, 2)];
    }
    int refinementContext(int x, int y) const
    {
        // Still false at a cell's first refinement, because forgeComponentPlanes sets it after
        // coding the bit.
        if (at(x, y).refined)
            return 16;
        return horizontal(x, y) + vertical(x, y) + diagonal(x, y) == 0 ? 14 : 15;
    }
    // Each axis sums its two neighbours' signs and clamps. With only a negative left and a
    // positive upper neighbour, h is -1 and v is 1: context 11, prediction 1, so a negative value
    // codes decision 0.
    std::pair<int, int> signContext(int x, int y) const
    {
        const auto sign = [this](int nx, int ny) {
            const Cell* cell = neighbour(nx, ny);
            return cell ? (cell->negative ? -1 : 1) : 0;
        };
        const int h = std::clamp(sign(x - 1, y) + sign(x + 1, y), -1, 1);
        const int v = std::clamp(sign(x, y - 1) + sign(x, y + 1), -1, 1);
        return {kSignContexts[h + 1][v + 1], kSignPredictions[h + 1][v + 1]};
    }
    const Cell& at(int x, int y) const { return m_cells[std::size_t(y) * m_width + x]; }

private:
    uint16_t m_width;
    uint16_t m_height;
    int m_kind = 0;
    std::vector<Cell> m_cells;
};

// Fills each byte from the top bit down and leaves the tail zero: 1, 0, 1 gives 0xA0. With no bits
// put the result is empty.
class BitWriter {
public:
    void put(int bit)
    {
        if (m_bit == 0)
            m_bytes.push_back(0);
        if (bit)
            m_bytes.back() = uint8_t(m_bytes.back() | (0x80 >> m_bit));
        m_bit = (m_bit + 1) % 8;
    }
    PlaneBytes bytes() const { return m_bytes; }

private:
    PlaneBytes m_bytes;
    int m_bit = 0;
};

uint32_t planeMagnitudeOf(int32_t value)
{
    // Unsigned negation keeps INT32_MIN defined, giving 0x80000000.
    return value < 0 ? uint32_t(0) - uint32_t(value) : uint32_t(value);
}

}  // namespace

std::vector<ForgedPlane> forgeComponentPlanes(const std::vector<int32_t>& values, uint16_t width,
                                              uint16_t height, uint8_t subband, int32_t x0,
                                              int32_t x1, int32_t y0, int32_t y1,
                                              const PlaneCoding& coding)
{
    ComponentModel model(width, height, subband);
    // One encoder serves all planes: begin() and finish() reset its registers but not its
    // contexts, so what a coded plane teaches reaches the next coded one across any raw planes
    // between.
    MqEncoder encoder;
    std::vector<ForgedPlane> planes;
    for (int plane = coding.first; plane <= coding.last; ++plane) {
        const bool raw = std::find(coding.rawPlanes.begin(), coding.rawPlanes.end(), plane) !=
                         coding.rawPlanes.end();
        // Plane 31 is bit 0. The value -5 has magnitude 101 in binary: plane 29 makes it
        // significant and codes the sign, then planes 30 and 31 refine it with 0 and 1.
        const uint32_t bitOfPlane = 31 - plane;
        BitWriter bits;
        encoder.begin();
        // In this row-major pass the cells above and to the left already hold this plane's state,
        // those below and to the right the previous plane's. A decoder must walk the same way to
        // form the same contexts.
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const int32_t value = values[std::size_t(y) * width + x];
                const int bit = int((planeMagnitudeOf(value) >> bitOfPlane) & 1);
                auto& cell = model.at(x, y);
                if (cell.significant) {
                    if (raw)
                        bits.put(bit);
                    else
                        encoder.encode(model.refinementContext(x, y), bit);
                    cell.refined = true;
                    continue;
                }
                if (raw)
                    bits.put(bit);
                else
                    encoder.encode(model.significanceContext(x, y), bit);
                if (!bit)
                    continue;
                const auto [context, prediction] = model.signContext(x, y);
                const int negative = value < 0;
                if (raw)
                    bits.put(negative ^ prediction);
                else
                    encoder.encode(context, negative ^ prediction);
                cell.significant = true;
                cell.negative = negative;
                cell.viaRaw = raw;
            }
        }
        planes.push_back({raw ? bits.bytes() : encoder.finish(), raw});
    }
    return planes;
}

int32_t expectedReconstruction(int32_t value, uint8_t last, uint32_t position)
{
    uint32_t magnitude = planeMagnitudeOf(value);
    // With last 29 the two low bits go and half is 2: 13 is cut to 12 and returns as 13 at an even
    // position, 14 at an odd one. A magnitude cut to 0 stays 0, since its sign was never coded.
    if (last < 31) {
        magnitude &= ~((uint32_t(1) << (31 - last)) - 1);
        if (magnitude != 0) {
            const uint32_t half = uint32_t(1) << (30 - last);
            magnitude += position % 2 == 0 ? half - 1 : half;
        }
    }
    return value < 0 ? int32_t(0u - magnitude) : int32_t(magnitude);
}

bool PlaneKeyLess::operator()(const Mg3PlaneKey& a, const Mg3PlaneKey& b) const
{
    // All four fields take part, since chunks that compared equal would share one map entry.
    // forgePlaneset only looks keys up, so this order does not shape the stream.
    return std::tie(a.subband, a.subblock, a.component, a.plane) <
           std::tie(b.subband, b.subblock, b.component, b.plane);
}

std::vector<std::pair<uint8_t, uint32_t>> forgeSubblockOrder(const Mg3ImageInfo& info,
                                                             Mg3PipelineOrder order)
{
    std::vector<std::pair<uint8_t, uint32_t>> walk;
    const auto& bands = info.subbands();
    const auto blocksOf = [&](std::size_t s) { return uint32_t(bands[s].blocksAcross) * bands[s].blocksDown; };
    if (order == Mg3PipelineOrder::kSbcp || order == Mg3PipelineOrder::kNopipe) {
        for (std::size_t i = 0; i < bands.size(); ++i) {
            // kNopipe takes the bands from last to first, but the blocks within a band still count
            // upwards.
            const std::size_t s = order == Mg3PipelineOrder::kSbcp ? i : bands.size() - 1 - i;
            for (uint32_t b = 0; b < blocksOf(s); ++b)
                walk.emplace_back(uint8_t(s), b);
        }
        return walk;
    }
    if (order != Mg3PipelineOrder::kPipelined)
        throw std::invalid_argument("the forge writes orders 5, 2 and 1");
    // Every subblock at the position the order's own steps give it, not the decoder's map.
    const PipelineOrderSteps steps(info.subblockSize, info.numLevels, info.height, info.width);
    std::vector<std::pair<int64_t, std::pair<uint8_t, uint32_t>>> placed;
    for (std::size_t s = 0; s < bands.size(); ++s)
        for (uint32_t b = 0; b < blocksOf(s); ++b)
            placed.push_back({steps.positionOf(int(s), b / bands[s].blocksAcross, b % bands[s].blocksAcross),
                              {uint8_t(s), b}});
    // Once sorted, the positions must read 0, 1, 2 and so on; a gap or repeat would misplace the
    // chunks after it.
    std::sort(placed.begin(), placed.end());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (placed[i].first != int64_t(i))
            throw std::logic_error("the pipelined order has a hole or a repeated position");
        walk.push_back(placed[i].second);
    }
    return walk;
}

PlaneBytes forgeChunkHeader(bool present, bool raw, uint64_t value, bool longForm)
{
    PlaneBytes bytes;
    // The first byte holds the flags and 5 value bits; the rest follows in 7-bit groups, lowest
    // first. A present, non-raw chunk of 300 bytes has 12 in the low bits and 9 left over, giving
    // AC 09.
    uint64_t rest = value >> 5;
    bytes.push_back(uint8_t((present ? 0x80 : 0) | (raw ? 0x40 : 0) | (rest ? 0x20 : 0) | (value & 0x1F)));
    while (rest) {
        // The fourth short-form byte has no continuation bit and takes 8 value bits: 5 + 7 + 7 + 8
        // makes 27.
        if (!longForm && bytes.size() == 3) {
            if (rest > 0xFF)
                throw std::invalid_argument("a short chunk header holds 27 bits");
            bytes.push_back(uint8_t(rest));
            return bytes;
        }
        if (longForm && bytes.size() == 8)
            throw std::invalid_argument("a long chunk header holds 54 bits");
        const uint8_t group = uint8_t(rest & 0x7F);
        rest >>= 7;
        bytes.push_back(uint8_t(group | (rest ? 0x80 : 0)));
    }
    return bytes;
}

namespace {

void appendNumber(PlaneBytes& bytes, uint64_t value, int width)
{
    // Highest byte first. Width 0 writes nothing, which is how a reservedWidth of 0 leaves the
    // field out.
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(value >> shift));
}

}  // namespace

PlaneBytes forgePlaneset(const Mg3ImageInfo& info, const PlanesetLayout& layout,
                         const ForgedChunks& chunks)
{
    const bool longForm = layout.versionMinor != 0;
    const bool dataFirst = layout.style == Mg3OrderStyle::kDataFirst;
    PlaneBytes headers;
    PlaneBytes bodies;
    // In the interleaved style headers go straight into bodies, each ahead of its own data, and
    // the headers vector stays empty.
    PlaneBytes& headerOut = dataFirst ? headers : bodies;
    uint64_t absent = 0;
    const auto flushAbsent = [&] {
        // longestAbsentRun must be at least 1, or absent would never shrink. Ten absent positions
        // with a limit of 4 give headers of 4, 4 and 2.
        while (absent > 0) {
            const uint64_t run = std::min(absent, layout.longestAbsentRun);
            const PlaneBytes header = forgeChunkHeader(false, false, run, longForm);
            headerOut.insert(headerOut.end(), header.begin(), header.end());
            absent -= run;
        }
    };
    for (const auto& [subband, subblock] : forgeSubblockOrder(info, layout.order)) {
        for (uint16_t component = 0; component < info.numComponents; ++component) {
            for (uint8_t plane = 0; plane < info.numPlanes; ++plane) {
                const auto found = chunks.find(Mg3PlaneKey{subblock, component, subband, plane});
                if (found == chunks.end()) {
                    ++absent;
                    continue;
                }
                // The gap must be reported before this chunk's header, or a reader would place the
                // chunk too early.
                flushAbsent();
                const ForgedChunk& chunk = found->second;
                const PlaneBytes header = forgeChunkHeader(true, chunk.raw, chunk.data.size(), longForm);
                headerOut.insert(headerOut.end(), header.begin(), header.end());
                if (layout.hasMSEs)
                    appendNumber(bodies, chunk.value16, 2);
                appendNumber(bodies, chunk.reserved, layout.reservedWidth);
                bodies.insert(bodies.end(), chunk.data.begin(), chunk.data.end());
            }
        }
    }
    flushAbsent();

    PlaneBytes element;
    element.push_back(uint8_t(layout.order));
    element.push_back(uint8_t(layout.style));
    appendNumber(element, info.numPlanes, 8);
    if (dataFirst) {
        // One byte of order, one of style, eight of plane count and the offset itself, 4 or 8
        // bytes. Bodies of 100 bytes put the table at 114 or 118; only the 4-byte offset also
        // counts the element header.
        const uint64_t fixed = layout.versionMinor == 0 ? 14 : 18;
        const uint64_t table = fixed + bodies.size();
        if (layout.versionMinor == 0)
            appendNumber(element, layout.elementHeaderSize + table, 4);
        else
            appendNumber(element, table, 8);
    }
    element.insert(element.end(), bodies.begin(), bodies.end());
    element.insert(element.end(), headers.begin(), headers.end());
    return element;
}

}  // namespace PixaTest
