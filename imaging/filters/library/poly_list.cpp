/*
 * Implements a doubly linked list whose links live in the nodes themselves, between two fixed
 * sentinels. Since a real node has a neighbour on both sides, inserting and unlinking need no
 * special case for the ends. The list deletes the nodes it still holds when it is destroyed, while
 * a popped node belongs to the caller.
 */
#include "imaging/filters/library/polygonal_clip.h"

namespace PixaFilters {

// A real node has neighbours on both sides; the head sentinel has no prev, the tail no
// next.
PolyNode::~PolyNode()
{
    unlink();
}

void PolyNode::linkBetween(PolyNode* before, PolyNode* after)
{
    unlink();
    m_list = before->m_list;
    m_prev = before;
    m_next = after;
    before->m_next = this;
    after->m_prev = this;
    if (m_list)
        ++m_list->m_count;
}

void PolyNode::insertAfter(PolyNode& other)
{
    if (&other == this || !other.m_next)
        return;  // nothing follows the tail
    linkBetween(&other, other.m_next);
}

void PolyNode::insertBefore(PolyNode& other)
{
    if (&other == this || !other.m_prev)
        return;  // nothing precedes the head
    linkBetween(other.m_prev, &other);
}

void PolyNode::unlink()
{
    // Sentinels and nodes outside a list stop here, so destroying them changes no links and no
    // count.
    if (!m_list || !m_next || !m_prev)
        return;
    m_prev->m_next = m_next;
    m_next->m_prev = m_prev;
    --m_list->m_count;
    m_list = nullptr;
    m_next = m_prev = nullptr;
}

PolyNode* PolyNode::next() const
{
    // A neighbour without a successor is the tail sentinel, which callers see as null.
    return m_next && m_next->m_next ? m_next : nullptr;
}

PolyNode* PolyNode::prev() const
{
    return m_prev && m_prev->m_prev ? m_prev : nullptr;
}

PolyList::PolyList()
{
    // The sentinels carry the list pointer because linkBetween() takes it from the node before;
    // they are not counted themselves.
    m_head.m_list = m_tail.m_list = this;
    m_head.m_next = &m_tail;
    m_tail.m_prev = &m_head;
}

PolyList::~PolyList()
{
    while (PolyNode* node = popBack())
        delete node;
}

void PolyList::pushFront(PolyNode& node)
{
    node.insertAfter(m_head);
}

void PolyList::pushBack(PolyNode& node)
{
    node.insertBefore(m_tail);
}

PolyNode* PolyList::first() const
{
    return m_head.next();
}

PolyNode* PolyList::last() const
{
    return m_tail.prev();
}

PolyNode* PolyList::popFront()
{
    PolyNode* node = first();
    if (node)
        node->unlink();
    return node;
}

PolyNode* PolyList::popBack()
{
    PolyNode* node = last();
    if (node)
        node->unlink();
    return node;
}

}  // namespace PixaFilters
