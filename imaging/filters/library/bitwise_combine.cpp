/*
 * Combines the rows of two inputs bit by bit over the area both cover, counted from the top left.
 * The constructor takes over both inputs and brings them to the first one's model. getNextRow then
 * pulls one row from each into its own buffers and merges them in 32-bit words, with a loop chosen
 * by the operation's number.
 */
#include "imaging/filters/library/combine_filters.h"

#include "imaging/filters/library/converted_input_p.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

namespace PixaFilters {
namespace {

// For a = 1100 and b = 1010, looking at the low four bits, or-not gives 1101, and-not gives 0100
// and the default gives 1001, a one wherever the bits agree.
uint32_t combine(int operation, uint32_t a, uint32_t b)
{
    switch (operation) {
    case BitwiseCombine::kOr: return a | b;
    case BitwiseCombine::kOrNot: return a | ~b;
    case BitwiseCombine::kAnd: return a & b;
    case BitwiseCombine::kAndNot: return a & ~b;
    case BitwiseCombine::kNor: return ~(a | b);
    case BitwiseCombine::kXor: return a ^ b;
    default: return ~(a ^ b);
    }
}

// Words are moved through memcpy: a caller's row need not be aligned for them.
template <int Operation>
void combineWords(unsigned char* out, const unsigned char* first, const unsigned char* second, int count)
{
    // Operation is a constant here, so the choice made in combine need not be repeated for each
    // word.
    for (int i = 0; i < count; ++i) {
        uint32_t a, b;
        std::memcpy(&a, first + 4 * i, 4);
        std::memcpy(&b, second + 4 * i, 4);
        const uint32_t word = combine(Operation, a, b);
        std::memcpy(out + 4 * i, &word, 4);
    }
}

using CombineWords = void (*)(unsigned char*, const unsigned char*, const unsigned char*, int);
// Entry n runs operation n, so the order must follow the operation values.
constexpr CombineWords kCombiners[] = {combineWords<0>, combineWords<1>, combineWords<2>, combineWords<3>,
                                       combineWords<4>, combineWords<5>, combineWords<6>};

}  // namespace

BitwiseCombine::BitwiseCombine(Pixa::RowProviderInterface* first, Pixa::RowProviderInterface* second,
                               int operation)
    : m_operation(operation)
{
    // Both inputs are owned from here on, so an early return frees them. If either is null, the
    // filter ends up empty.
    std::unique_ptr<Pixa::RowProviderInterface> a(first), b(second);
    const Pixa::DataModel* model = a && b ? a->dataModel() : nullptr;
    if (!model) {
        initEmpty();
        return;
    }
    const Pixa::Size sizeA = a->size(), sizeB = b->size();
    m_width = std::max(0, std::min(sizeA.width, sizeB.width));
    m_height = std::max(0, std::min(sizeA.height, sizeB.height));
    init(Pixa::Size(m_width, m_height), *model);
    // The order of these two calls decides which input is number 0 and which is 1. The second is
    // made even if the first fails, so that b is handed over in either case.
    const bool firstConnected = connectConvertedOrDrop(*this, a.release(), *dataModel());
    const bool secondConnected = connectConvertedOrDrop(*this, b.release(), *dataModel());
    m_connected = firstConnected && secondConnected;
    if (!m_connected)
        return;
    m_firstRow.setSize(input(0)->bytesPerRow());
    m_secondRow.setSize(input(1)->bytesPerRow());
    m_wordsPerRow = bytesPerRow() >> 2;
    m_rowsRemaining = m_height;
}

BitwiseCombine::~BitwiseCombine() = default;

void BitwiseCombine::getNextRow(Pixa::DataBuffer& row)
{
    if (m_rowsRemaining <= 0 || !m_connected)
        return;
    input(0)->getNextRow(m_firstRow);
    input(1)->getNextRow(m_secondRow);
    // Rows are padded to whole 8-byte units, so the words cover them exactly; the
    // output's words are the fewest, those of the narrower input.
    if (m_operation >= 0 && m_operation < int(std::size(kCombiners)))
        kCombiners[m_operation](row.data(), m_firstRow.data(), m_secondRow.data(), m_wordsPerRow);
    // Counted even when the operation has no combiner: both inputs have moved on, and the caller's
    // row stays as it was.
    --m_rowsRemaining;
}

int BitwiseCombine::rowsRemaining()
{
    return m_rowsRemaining;
}

bool BitwiseCombine::isValid()
{
    return m_connected && ImageFilter::isValid();
}

}  // namespace PixaFilters
