#include "imaging/filters/internal/morphology.h"

#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <cstring>

namespace InternalFilters {
namespace {

// Rows are bit planes, pixels packed most significant bit first. The plane of the left
// neighbours holds at each pixel the bit of the pixel before it, the plane of the right
// neighbours the bit of the pixel after it; the guard bytes supply the bits beyond the
// row's ends.
inline uint8_t leftNeighbours(const uint8_t* row, int i)
{
    return uint8_t(row[i] >> 1 | row[i - 1] << 7);
}

inline uint8_t rightNeighbours(const uint8_t* row, int i)
{
    return uint8_t(row[i] << 1 | row[i + 1] >> 7);
}

// The eight neighbour planes of byte i, in the element's bit order.
struct Neighbours {
    uint8_t plane[8];

    Neighbours(const uint8_t* previous, const uint8_t* current, const uint8_t* next, int i)
        : plane{leftNeighbours(previous, i), previous[i],          rightNeighbours(previous, i),
                rightNeighbours(current, i), rightNeighbours(next, i), next[i],
                leftNeighbours(next, i),     leftNeighbours(current, i)}
    {
    }
};

// For each neighbour bit, a byte of all ones when the element names it.
struct ElementMasks {
    uint8_t named[8];

    explicit ElementMasks(uint8_t element)
    {
        for (int b = 0; b < 8; ++b)
            named[b] = (element >> b & 1) ? 0xFF : 0x00;
    }
};

uint64_t load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

MorphologyFilter::MorphologyFilter(Pixa::RowProviderInterface* input, unsigned char element, bool outsideSet)
    : m_element(element), m_outside(outsideSet ? 0xFF : 0x00)
{
    if (!input) {
        initEmpty();
        return;
    }
    m_valid = adopt(input, Pixa::BitonalModel());
    if (!m_valid) {
        initEmpty();  // the input is owned, never read
        return;
    }
    Pixa::RowProviderInterface* source = this->input(0);
    const Pixa::Size size = source->size();
    init(size);
    m_width = std::max(size.width, 0);
    m_height = std::max(size.height, 0);
    m_bytesPerRow = bytesPerRow();
    m_usedBytes = (m_width + 7) / 8;
    const size_t stride = size_t(m_bytesPerRow) + 2;
    m_block = std::make_unique<uint8_t[]>(3 * stride);
    std::memset(m_block.get(), 0, 3 * stride);
    m_inputRow = std::make_unique<Pixa::DataBuffer>(std::max(m_bytesPerRow, source->bytesPerRow()));
}

MorphologyFilter::~MorphologyFilter() = default;

int MorphologyFilter::rowsRemaining()
{
    return m_valid ? m_height - m_rowIndex : 0;
}

bool MorphologyFilter::isValid()
{
    return m_valid;
}

// The one of the three rows that is neither the previous nor the current row.
uint8_t* MorphologyFilter::freeRow()
{
    const size_t stride = size_t(m_bytesPerRow) + 2;
    for (int k = 0; k < 3; ++k) {
        uint8_t* row = m_block.get() + k * stride + 1;
        if (row != m_previous && row != m_current)
            return row;
    }
    return nullptr;  // not reached: two pointers cannot cover three rows
}

// Copies the input's next row in and gives the pixels beyond the row's ends (the unused
// bits of the last byte, the padding and the guards) the outside value.
void MorphologyFilter::pull(uint8_t* row)
{
    Pixa::RowProviderInterface* source = input(0);
    if (source->rowsRemaining() > 0) {
        source->getNextRow(*m_inputRow);
        std::memcpy(row, m_inputRow->data(), size_t(m_bytesPerRow));
    } else {
        std::memset(row, 0, size_t(m_bytesPerRow));
    }
    row[-1] = m_outside;
    row[m_bytesPerRow] = m_outside;
    std::memset(row + m_usedBytes, m_outside, size_t(m_bytesPerRow - m_usedBytes));
    if (m_width % 8) {
        const uint8_t beyond = uint8_t(0xFF >> (m_width % 8));
        row[m_usedBytes - 1] = uint8_t(m_outside ? row[m_usedBytes - 1] | beyond : row[m_usedBytes - 1] & ~beyond);
    }
}

void MorphologyFilter::getNextRow(Pixa::DataBuffer& row)
{
    if (!m_valid || m_rowIndex >= m_height)
        return;
    if (m_rowIndex == 0) {
        m_current = freeRow();
        pull(m_current);
        m_previous = m_current;
    }
    if (input(0)->rowsRemaining() > 0) {
        m_next = freeRow();
        pull(m_next);
    } else {
        m_next = m_current;
    }
    uint8_t* out = row.data();
    std::memset(out, 0, size_t(std::min(m_bytesPerRow, row.numBytes())));
    if (m_usedBytes > 0) {
        computeBytes(m_previous, m_current, m_next, out, 0, m_usedBytes - 1);
        if (m_width % 8)
            out[m_usedBytes - 1] &= uint8_t(0xFF00 >> (m_width % 8));
    }
    m_previous = m_current;
    m_current = m_next;
    ++m_rowIndex;
}

// Bytes first..last of an erosion (every named neighbour set) or a dilation (any named
// neighbour set), in one plain loop the compiler runs many bytes at a time.
template <bool erode>
void combineBytes(const uint8_t* previous, const uint8_t* current, const uint8_t* next, uint8_t* out, int first,
                  int last, const ElementMasks& masks)
{
    for (int i = first; i <= last; ++i) {
        const Neighbours n(previous, current, next, i);
        uint8_t result = current[i];
        for (int b = 0; b < 8; ++b) {
            if (erode)
                result &= uint8_t(n.plane[b] | ~masks.named[b]);
            else
                result |= uint8_t(n.plane[b] & masks.named[b]);
        }
        out[i] = result;
    }
}

Erode::Erode(Pixa::RowProviderInterface* input, unsigned char element) : MorphologyFilter(input, element, true) {}

Erode::~Erode() = default;

void Erode::computeBytes(const uint8_t* previous, const uint8_t* current, const uint8_t* next, uint8_t* out,
                         int first, int last)
{
    combineBytes<true>(previous, current, next, out, first, last, ElementMasks(m_element));
}

Dilate::Dilate(Pixa::RowProviderInterface* input, unsigned char element) : MorphologyFilter(input, element, false) {}

Dilate::~Dilate() = default;

void Dilate::computeBytes(const uint8_t* previous, const uint8_t* current, const uint8_t* next, uint8_t* out,
                          int first, int last)
{
    const ElementMasks masks(m_element);
    // Eight bytes whose rows and neighbouring bytes are all empty stay empty (the caller
    // cleared them); the guards make the bytes either side readable.
    const int end = last + 1;
    auto empty = [&](int i) {
        return i + 8 <= end && (load64(previous + i) | load64(current + i) | load64(next + i)) == 0 &&
               (previous[i - 1] | current[i - 1] | next[i - 1] | previous[i + 8] | current[i + 8] | next[i + 8]) == 0;
    };
    int i = first;
    while (i < end) {
        if (empty(i)) {
            i += 8;
            continue;
        }
        int stretch = i + 8;
        while (stretch < end && !empty(stretch))
            stretch += 8;
        stretch = std::min(stretch, end);
        combineBytes<false>(previous, current, next, out, i, stretch - 1, masks);
        i = stretch;
    }
}

Pixa::RowProviderInterface* buildMorphology(Pixa::RowProviderInterface* source, int operation,
                                            unsigned char element, int count)
{
    if (operation < 0 || operation > 3 || count < 1)
        return source;
    auto erode = [&](Pixa::RowProviderInterface* in) -> Pixa::RowProviderInterface* {
        for (int i = 0; i < count; ++i)
            in = new Erode(in, element);
        return in;
    };
    auto dilate = [&](Pixa::RowProviderInterface* in) -> Pixa::RowProviderInterface* {
        for (int i = 0; i < count; ++i)
            in = new Dilate(in, element);
        return in;
    };
    switch (operation) {
    case 0: return erode(source);
    case 1: return dilate(source);
    case 2: return dilate(erode(source));
    default: return erode(dilate(source));
    }
}

}  // namespace InternalFilters
