// The fax decoder. Rows are decoded into run lists (alternately white and black, starting
// with white) and then painted; in the two-dimensional modes the previous row's run list
// is the reference. Damaged data never ends the image: the decoder reports what it met
// on standard error, keeps what it decoded of the row and makes the rest white. After a
// bad code word nothing that follows can be trusted (a Group 4 row is coded against the
// one before, and no EOL marks where the next row starts), so every row after it up to
// the next stream is paper, and the rows calls report the damage.

#include "formats/framework/ccitt_bits_p.h"
#include "formats/framework/ccitt_codes_p.h"
#include "formats/framework/ccitt_coder.h"

#include <tiffio.h>

#include <cstdio>
#include <vector>

namespace {

using namespace PixaFormats::ccitt;

// Wider rows than any fax or drawing scan are refused rather than given run lists.
constexpr int32_t kMaxWidth = 1 << 24;
// Room in a run list beyond the width: a valid row has at most width + 2 runs, and ending
// and painting a row add up to four entries.
constexpr int32_t kRunSlack = 16;

// Diagnostics go to standard error, a line each: standard output is the caller's, and a
// message without its line's end would run into whatever the caller writes next.
void printBadCode(const char* table, int32_t a0)
{
    std::fprintf(stderr, "Bad code word in %s at scanline (x %lu)\n", table, static_cast<unsigned long>(uint32_t(a0)));
}

void reportBadLength(int32_t a0, int32_t width)
{
    std::fprintf(stderr, "BadLength: (x %lu) : %d\n", static_cast<unsigned long>(uint32_t(a0)), width);
}

void reportPrematureEnd(int32_t a0)
{
    std::fprintf(stderr, "PrematureEOF:: %d\n", a0);
}

void reportUnsupportedExtension(int32_t a0)
{
    std::fprintf(stderr, "Unsupported extentsion (x %lu)\n", static_cast<unsigned long>(uint32_t(a0)));
}

// The compressed bytes, a buffer at a time from the bound stream.
class ByteInput {
public:
    void attach(Pixa::DataStreamInterface* stream)
    {
        m_stream = stream;
        m_position = m_end = 0;
    }
    // The next byte, or -1 at the end of the data.
    int next()
    {
        if (m_position == m_end && !refill())
            return -1;
        return m_buffer[m_position++];
    }

private:
    bool refill()
    {
        if (!m_stream)
            return false;
        int count = 0;
        m_stream->read(int(sizeof m_buffer), m_buffer, count);
        if (count <= 0)
            return false;
        m_position = 0;
        m_end = std::min(count, int(sizeof m_buffer));
        return true;
    }

    Pixa::DataStreamInterface* m_stream = nullptr;
    uint8_t m_buffer[4096];
    int m_position = 0;
    int m_end = 0;
};

// The bit accumulator: the next bits of the data from bit 0 up.
struct BitReader {
    ByteInput& input;
    const uint8_t* map;
    uint32_t acc;
    int32_t bits;

    // Makes n bits (at most 13) available. At the end of the data, held bits are padded
    // with zeros; with none held the data has ended (false).
    bool need(int32_t n)
    {
        while (bits < n) {
            const int byte = input.next();
            if (byte < 0) {
                if (bits == 0)
                    return false;
                bits = n;
                return true;
            }
            acc |= uint32_t(map[byte]) << bits;
            bits += 8;
        }
        return true;
    }
    uint32_t peek(int32_t n) const { return acc & ((1u << n) - 1); }
    void drop(int32_t n)
    {
        acc >>= n;
        bits -= n;
    }
    // Looks the next code up and consumes it; false at the end of the data.
    template <size_t N>
    bool lookUp(const std::array<DecodeEntry, N>& table, int32_t width, DecodeEntry& entry)
    {
        if (!need(width))
            return false;
        entry = table[peek(width)];
        drop(entry.width);
        return true;
    }
};

// The row being decoded: its runs, the position reached and the make-up length pending.
struct RowRuns {
    int32_t* runs;
    int32_t count;
    int32_t limit;  // runs a row may take before it is damaged
    int32_t a0;
    int32_t pending;
    bool damaged = false;  // a bad code word ended the row

    void reportBadCode(const char* table)
    {
        printBadCode(table, a0);
        damaged = true;
    }

    void append(int32_t value)
    {
        runs[count++] = pending + value;
        a0 += value;
        pending = 0;
    }
    void store(int32_t value) { runs[count++] = value; }
    bool full() const { return count >= limit; }
};

enum class RunEnd { kRun, kRowEnded, kDataEnded };

// How a one-dimensional run codes: its table and the states it accepts.
struct Colour {
    const DecodeEntry* table;
    int32_t bits;
    uint8_t terminating;
    uint8_t makeUp;
    const char* name;
};
constexpr Colour kWhiteColour = {kWhiteTable.data(), kWhiteBits, kWhiteTerminating, kWhiteMakeUp, "WhiteTable"};
constexpr Colour kBlackColour = {kBlackTable.data(), kBlackBits, kBlackTerminating, kBlackMakeUp, "BlackTable"};

class Decoder final : public CCITTDecoder {
public:
    ~Decoder() override = default;
    void init(int32_t mode, int32_t fillOrder, int32_t width) override;
    void decodeBlock(const uint8_t* block, int32_t blockLength, uint8_t* rows, int32_t rowsLength) override;
    void attachStream(Pixa::DataStreamInterface* stream) override;
    bool decodeRows(uint8_t* rows, int32_t length) override;

private:
    enum class RowEnd { kDecoded, kDataEnded, kStreamEnded, kDamaged };

    RunEnd decodeRun(BitReader& in, RowRuns& row, const Colour& colour, bool eolEndsRow);
    RowEnd decodeRow(BitReader& in, uint8_t* out);
    bool synchronise(BitReader& in);
    bool decode1D(BitReader& in, RowRuns& row);
    bool decode2D(BitReader& in, RowRuns& row);
    void endRow(RowRuns& row) const;
    void fillRuns(uint8_t* out, RowRuns& row) const;
    void swapRows(RowRuns& row);

    int32_t m_mode = 0;
    int32_t m_fillOrder = 0;
    int32_t m_width = 0;
    bool m_twoDimensional = false;

    int32_t m_rowBytes = 0;
    const uint8_t* m_map = nullptr;
    uint32_t m_acc = 0;
    int32_t m_bits = 0;
    int32_t m_endOfLine = 0;
    // A bad code word was met since the stream was attached: the rest is paper.
    bool m_damaged = false;
    // One-dimensional streams: whether their rows begin with EOLs (-1 not known yet).
    int32_t m_eolRows = -1;
    std::vector<int32_t> m_runStorage;
    int32_t m_listCapacity = 0;
    int32_t* m_current = nullptr;
    int32_t* m_reference = nullptr;
    int32_t m_referenceCount = 0;
    Pixa::DataStreamInterface* m_stream = nullptr;
    ByteInput m_input;
};

void Decoder::init(int32_t mode, int32_t fillOrder, int32_t width)
{
    m_mode = mode;
    m_fillOrder = fillOrder;
    m_width = width >= 1 && width <= kMaxWidth ? width : 0;
    m_twoDimensional = mode == 1 || mode == 2;
    m_rowBytes = (m_width + 7) / 8;
    m_listCapacity = m_width + kRunSlack;
    m_runStorage.assign(size_t(m_listCapacity) * (m_twoDimensional ? 2 : 1), 0);
    m_current = m_runStorage.data();
    m_reference = m_twoDimensional ? m_current + m_listCapacity : nullptr;
    m_referenceCount = 0;
}

void Decoder::attachStream(Pixa::DataStreamInterface* stream)
{
    m_acc = 0;
    m_bits = 0;
    m_endOfLine = 0;
    m_damaged = false;
    m_eolRows = -1;
    m_map = TIFFGetBitRevTable(m_fillOrder != 0);
    if (m_twoDimensional && m_reference) {
        m_reference[0] = m_width;
        m_reference[1] = 0;
        m_referenceCount = 2;
    }
    m_stream = stream;
    m_input.attach(stream);
}

void Decoder::decodeBlock(const uint8_t* block, int32_t blockLength, uint8_t* rows, int32_t rowsLength)
{
    DecodeBlockStream stream(block, blockLength);
    stream.open(Pixa::DataStreamInterface::kRead);
    attachStream(&stream);
    decodeRows(rows, rowsLength);
    stream.close();
    m_stream = nullptr;
    m_input.attach(nullptr);
}

bool Decoder::decodeRows(uint8_t* rows, int32_t length)
{
    if (m_width == 0 || !m_map || !rows || length < m_rowBytes)
        return false;
    BitReader in{m_input, m_map, m_acc, m_bits};
    bool complete = true;
    for (int32_t row = 0, count = length / m_rowBytes; row < count; ++row) {
        uint8_t* out = rows + size_t(row) * size_t(m_rowBytes);
        if (m_damaged) {
            clearRow(out, m_width);
            complete = false;
            continue;
        }
        const RowEnd end = decodeRow(in, out);
        if (end == RowEnd::kDamaged) {
            m_damaged = true;
            complete = false;
        } else if (end != RowEnd::kDecoded) {
            complete = false;
            break;
        }
    }
    m_acc = in.acc;
    m_bits = in.bits;
    return complete;
}

Decoder::RowEnd Decoder::decodeRow(BitReader& in, uint8_t* out)
{
    RowRuns row{m_current, 0, m_width + 4, 0, 0};
    bool dataLeft = true;
    if (m_mode == 2) {
        dataLeft = decode2D(in, row);
        endRow(row);
        if (m_endOfLine || !dataLeft) {
            // The end of the block: its second EOL goes with it.
            if (in.need(13))
                in.drop(13);
            else
                in.bits = 0;
            fillRuns(out, row);
            if (row.damaged)
                return RowEnd::kDamaged;
            return dataLeft ? RowEnd::kStreamEnded : RowEnd::kDataEnded;
        }
    } else {
        if (!synchronise(in))
            return RowEnd::kDataEnded;
        bool oneDimensional = true;
        if (m_mode == 1) {
            if (!in.need(1))
                return RowEnd::kDataEnded;
            oneDimensional = in.peek(1) != 0;
            in.drop(1);
        }
        dataLeft = oneDimensional ? decode1D(in, row) : decode2D(in, row);
        endRow(row);
    }
    fillRuns(out, row);
    if (!dataLeft)
        return RowEnd::kDataEnded;
    if (row.damaged)
        return RowEnd::kDamaged;
    if (m_twoDimensional)
        swapRows(row);
    return RowEnd::kDecoded;
}

bool Decoder::synchronise(BitReader& in)
{
    if (!m_endOfLine) {
        if (!in.need(11))
            return false;
        // A one-dimensional stream whose first row has no EOL carries none: its rows follow
        // one another (an EOL met later, eleven zeros no row starts with, is still taken).
        if (m_eolRows < 0)
            m_eolRows = m_mode == 1 || in.peek(11) == 0;
        if (!m_eolRows && in.peek(11) != 0)
            return true;
        for (;;) {
            if (!in.need(11))
                return false;
            if (in.peek(11) == 0)
                break;
            in.drop(1);
        }
    }
    for (;;) {
        if (!in.need(8))
            return false;
        if (in.peek(8) != 0)
            break;
        in.drop(8);
    }
    while (in.peek(1) == 0)
        in.drop(1);
    in.drop(1);
    m_endOfLine = 0;
    return true;
}

RunEnd Decoder::decodeRun(BitReader& in, RowRuns& row, const Colour& colour, bool eolEndsRow)
{
    for (;;) {
        if (!in.need(colour.bits))
            return RunEnd::kDataEnded;
        const DecodeEntry& entry = colour.table[in.peek(colour.bits)];
        in.drop(entry.width);
        if (entry.state == colour.terminating) {
            row.append(int32_t(entry.param));
            return RunEnd::kRun;
        }
        // A make-up code past the end of the row is damage, not a long run.
        if ((entry.state == colour.makeUp || entry.state == kMakeUp) && row.a0 <= m_width) {
            row.a0 += int32_t(entry.param);
            row.pending += int32_t(entry.param);
            continue;
        }
        if (entry.state == kEndOfLine && eolEndsRow) {
            m_endOfLine = 1;
            return RunEnd::kRowEnded;
        }
        row.reportBadCode(colour.name);
        return RunEnd::kRowEnded;
    }
}

bool Decoder::decode1D(BitReader& in, RowRuns& row)
{
    for (;;) {
        for (const Colour* colour : {&kWhiteColour, &kBlackColour}) {
            if (row.full()) {
                row.reportBadCode(colour->name);
                return true;
            }
            const RunEnd end = decodeRun(in, row, *colour, true);
            if (end == RunEnd::kDataEnded) {
                reportPrematureEnd(row.a0);
                return false;
            }
            if (end == RunEnd::kRowEnded || row.a0 >= m_width)
                return true;
        }
        // A white and a black run of nothing in mid-row leave no trace.
        if (row.runs[row.count - 1] == 0 && row.runs[row.count - 2] == 0)
            row.count -= 2;
    }
}

bool Decoder::decode2D(BitReader& in, RowRuns& row)
{
    const int32_t* reference = m_reference;
    const int32_t referenceCount = m_referenceCount;
    int32_t next = 0;
    // Past its end the reference reads as runs of nothing.
    const auto nextReference = [&]() -> int32_t { return next < referenceCount ? reference[next++] : 0; };
    int32_t b1 = nextReference();
    const auto checkB1 = [&] {
        if (row.count > 0)
            while (b1 <= row.a0 && b1 < m_width && next < referenceCount) {
                b1 += nextReference();
                b1 += nextReference();
            }
    };
    while (row.a0 < m_width) {
        if (row.full()) {
            row.reportBadCode("MainTable");
            return true;
        }
        DecodeEntry entry;
        if (!in.lookUp(kMainTable, kMainBits, entry)) {
            reportPrematureEnd(row.a0);
            return false;
        }
        switch (entry.state) {
        case kPass:
            checkB1();
            b1 += nextReference();
            row.pending += b1 - row.a0;
            row.a0 = b1;
            b1 += nextReference();
            break;
        case kHorizontal: {
            const bool blackFirst = row.count & 1;
            for (const Colour* colour : {blackFirst ? &kBlackColour : &kWhiteColour, blackFirst ? &kWhiteColour : &kBlackColour}) {
                const RunEnd end = decodeRun(in, row, *colour, false);
                if (end == RunEnd::kDataEnded) {
                    reportPrematureEnd(row.a0);
                    return false;
                }
                if (end == RunEnd::kRowEnded)
                    return true;
            }
            checkB1();
            break;
        }
        case kVertical0:
        case kVerticalRight:
        case kVerticalLeft: {
            checkB1();
            const int32_t offset = entry.state == kVerticalRight  ? int32_t(entry.param)
                                   : entry.state == kVerticalLeft ? -int32_t(entry.param)
                                                                  : 0;
            // A change before the position reached is damage: runs never go back.
            if (b1 - row.a0 + offset < 0) {
                row.reportBadCode("MainTable");
                return true;
            }
            row.append(b1 - row.a0 + offset);
            if (entry.state != kVerticalLeft)
                b1 += nextReference();
            else if (next > 0)
                b1 -= reference[--next];
            break;
        }
        case kExtension:
            row.store(m_width - row.a0);
            reportUnsupportedExtension(row.a0);
            row.damaged = true;
            return true;
        case kEndOfLine:
            row.store(m_width - row.a0);
            if (in.need(4)) {
                if (in.peek(4) != 0)
                    row.reportBadCode("EOL");
                in.drop(4);
            }
            m_endOfLine = 1;
            return true;
        default:
            row.reportBadCode("MainTable");
            return true;
        }
    }
    if (row.pending != 0) {
        if (row.pending + row.a0 < m_width) {
            if (!in.need(1) || in.peek(1) == 0) {
                row.reportBadCode("MainTable");
                return true;
            }
            in.drop(1);
        }
        row.append(0);
    }
    return true;
}

void Decoder::endRow(RowRuns& row) const
{
    if (row.pending != 0)
        row.append(0);
    if (row.a0 == m_width)
        return;
    reportBadLength(row.a0, m_width);
    while (row.a0 > m_width && row.count > 0)
        row.a0 -= row.runs[--row.count];
    if (row.a0 < m_width) {
        row.a0 = std::max(row.a0, 0);
        if (row.count & 1)
            row.append(0);
        row.append(m_width - row.a0);
    } else if (row.a0 > m_width) {
        row.append(m_width);
        row.append(0);
    }
}

void Decoder::fillRuns(uint8_t* out, RowRuns& row) const
{
    if (row.count & 1)
        row.store(0);
    clearRow(out, m_width);
    int32_t x = 0;
    for (int32_t i = 0; i < row.count; ++i) {
        int32_t run = row.runs[i];
        // Cut back to the row, so the list also serves as a valid reference row.
        if (run < 0 || run > m_width || x + run > m_width) {
            run = run < 0 ? 0 : m_width - x;
            row.runs[i] = run;
        }
        if (i & 1)
            setSpan(out, x, run);
        x += run;
    }
}

void Decoder::swapRows(RowRuns& row)
{
    // Terminators: a damaged next row reads no stale runs past them.
    for (int i = 0; i < 3; ++i)
        row.store(0);
    m_referenceCount = row.count;
    std::swap(m_current, m_reference);
}

}  // namespace

CCITTDecoder::~CCITTDecoder() = default;

CCITTDecoder* newCCITTDecoder()
{
    return new Decoder;
}
