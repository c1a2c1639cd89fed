/*
 * Lets several readers go through the rows of one input that is read only once. The root holds the
 * input and a sliding window of its latest rows; each filter keeps its own position and asks the
 * root for rows by number, which moves the window on as needed. A row that has left the window
 * cannot be had again, so the readers must stay within the window's capacity of each other. The
 * filters count references to the root, and the last to detach deletes it.
 */
#include "enabler/dem/split_filter.h"

#include <algorithm>
#include <cstring>
#include <new>

VexiDemSplitFilterRoot::VexiDemSplitFilterRoot(Pixa::RowProviderInterface* input, uint32_t capacity)
{
    // Holds the input until the window is allocated, so that each early return deletes it.
    std::unique_ptr<Pixa::RowProviderInterface> owned(input);
    if (!input || !input->isValid())
        return;
    const Pixa::Size size = input->size();
    const int height = std::max(size.height, 0);
    if (height >= 1)
        capacity = std::min<uint32_t>(capacity, uint32_t(height));
    const int rowBytes = input->bytesPerRow();
    try {
        m_rows.reserve(capacity);
        for (uint32_t k = 0; k < capacity; ++k)
            m_rows.push_back(std::make_unique<Pixa::DataBuffer>(rowBytes));
    } catch (const std::bad_alloc&) {
        // Without its window the root has nothing to give: no input, no size.
        m_rows.clear();
        m_capacity = 0;
        return;
    }
    m_capacity = capacity;
    m_height = height;
    Pixa::RowProviderInterface* in = owned.release();
    connect(in);
    init(size, *in->dataModel());
    for (uint32_t k = 0; k < capacity && in->rowsRemaining() > 0; ++k) {
        in->getNextRow(*m_rows[k]);
        ++m_rowsRead;
    }
}

VexiDemSplitFilterRoot::~VexiDemSplitFilterRoot() = default;

void VexiDemSplitFilterRoot::getNextRow(Pixa::DataBuffer&) {}

// Counts what the input has left, not what a reader has left; each filter works that out from its
// own position.
int VexiDemSplitFilterRoot::rowsRemaining()
{
    return numInputs() ? input(0)->rowsRemaining() : 0;
}

Pixa::Size VexiDemSplitFilterRoot::size()
{
    return numInputs() ? input(0)->size() : Pixa::Size(0, 0);
}

const Pixa::DataModel* VexiDemSplitFilterRoot::dataModel()
{
    return numInputs() ? input(0)->dataModel() : nullptr;
}

bool VexiDemSplitFilterRoot::getNextSpan(int&, int&)
{
    return false;
}

int VexiDemSplitFilterRoot::bytesPerRow()
{
    return numInputs() ? input(0)->bytesPerRow() : 0;
}

bool VexiDemSplitFilterRoot::isValid()
{
    return numInputs() && input(0)->isValid();
}

void VexiDemSplitFilterRoot::convertColor(Pixa::ImagePixel&) {}

// Copies row r, moving the window forward first if r lies beyond it: with capacity 3 and rows 0 to
// 2 held, row 4 takes two advances and is then the last of rows 2 to 4. On failure buffer is left
// untouched.
bool VexiDemSplitFilterRoot::getRow(int r, Pixa::DataBuffer& buffer)
{
    if (m_capacity == 0 || r < m_firstBuffered || r >= m_height)
        return false;
    const int rowBytes = m_rows[0]->numBytes();
    if (!buffer.data() || buffer.numBytes() < rowBytes)
        return false;
    while (int64_t(r) >= int64_t(m_firstBuffered) + m_capacity) {
        const int before = m_firstBuffered;
        advance();
        if (m_firstBuffered == before)
            return false;  // the input ended before the row
    }
    std::memcpy(buffer.data(), m_rows[size_t(r - m_firstBuffered)]->data(), size_t(rowBytes));
    return true;
}

// The oldest buffer takes the next input row and moves to the end of the window.
void VexiDemSplitFilterRoot::advance()
{
    if (m_capacity == 0 || input(0)->rowsRemaining() <= 0)
        return;
    // Only the pointers rotate; no row bytes are copied and no buffer is allocated.
    std::rotate(m_rows.begin(), m_rows.begin() + 1, m_rows.end());
    input(0)->getNextRow(*m_rows.back());
    ++m_rowsRead;
    ++m_firstBuffered;
}

VexiDemSplitFilter::VexiDemSplitFilter(Pixa::RowProviderInterface* input, uint32_t capacity)
    : m_root(new VexiDemSplitFilterRoot(input, capacity))
{
    m_root->addRef();
}

// The copy shares the root and starts at the other's next row; from there the two positions move
// independently.
VexiDemSplitFilter::VexiDemSplitFilter(const VexiDemSplitFilter& other)
    : Pixa::RowProviderInterface(), m_root(other.m_root), m_nextRow(other.m_nextRow)
{
    if (m_root)
        m_root->addRef();
}

VexiDemSplitFilter::~VexiDemSplitFilter()
{
    detach();
}

void VexiDemSplitFilter::detach()
{
    if (m_root && m_root->release() < 1)
        delete m_root;
    // With the pointer cleared, a second call does nothing, and the filter reports size 0 by 0.
    m_root = nullptr;
}

void VexiDemSplitFilter::getNextRow(Pixa::DataBuffer& row)
{
    if (m_root)
        m_lastRowValid = m_root->getRow(m_nextRow, row);
    // The position moves on even when the row could not be had, so a loop on rowsRemaining still
    // ends; isRowValid tells whether the latest row was delivered.
    ++m_nextRow;
}

int VexiDemSplitFilter::rowsRemaining()
{
    return std::max(0, size().height - m_nextRow);
}

Pixa::Size VexiDemSplitFilter::size()
{
    return m_root ? m_root->size() : Pixa::Size(0, 0);
}

const Pixa::DataModel* VexiDemSplitFilter::dataModel()
{
    return m_root ? m_root->dataModel() : nullptr;
}

bool VexiDemSplitFilter::hasSpans()
{
    return false;
}

bool VexiDemSplitFilter::getNextSpan(int&, int&)
{
    return false;
}

// Does not rewind: the next row stays where it was.
void VexiDemSplitFilter::reset() {}

int VexiDemSplitFilter::numSpans()
{
    return 0;
}

int VexiDemSplitFilter::bytesPerRow()
{
    return m_root ? m_root->bytesPerRow() : 0;
}

bool VexiDemSplitFilter::isValid()
{
    return m_root && m_root->isValid();
}

bool VexiDemSplitFilter::isRowValid()
{
    return isValid() && m_lastRowValid;
}
