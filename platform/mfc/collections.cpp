/*
 * Implements a doubly linked list of untyped pointers and a map from 16-bit keys, both walked
 * through opaque positions. A list position is the address of a node, so it holds until that node
 * is removed; a map position is made from a key. Insertion and removal relink the neighbours or,
 * at the ends, m_head and m_tail, and keep m_count in step. The list deletes its nodes but not
 * what the stored pointers point to.
 */
#include "platform/mfc/collections.h"

CObject::~CObject() = default;

struct CPtrList::Node {
    Node* previous;
    Node* next;
    void* value;
};

namespace {

template <typename Node>
Node* nodeOf(POSITION position)
{
    return reinterpret_cast<Node*>(position);
}

POSITION positionOf(void* node)
{
    return reinterpret_cast<POSITION>(node);
}

}  // namespace

CPtrList::~CPtrList()
{
    RemoveAll();
}

// The list must not be empty, here and in GetTail, RemoveHead and RemoveTail: each goes through
// the end node without a test.
void*& CPtrList::GetHead()
{
    return m_head->value;
}

void*& CPtrList::GetTail()
{
    return m_tail->value;
}

void* CPtrList::RemoveHead()
{
    // Read first, because RemoveAt deletes the node.
    void* value = m_head->value;
    RemoveAt(positionOf(m_head));
    return value;
}

void* CPtrList::RemoveTail()
{
    void* value = m_tail->value;
    RemoveAt(positionOf(m_tail));
    return value;
}

POSITION CPtrList::AddHead(void* value)
{
    // InsertBefore hands a null position back to this method, so an empty list must go to
    // InsertAfter, or the two would call each other without end.
    return m_head ? InsertBefore(positionOf(m_head), value) : InsertAfter(nullptr, value);
}

POSITION CPtrList::AddTail(void* value)
{
    return InsertAfter(positionOf(m_tail), value);
}

void CPtrList::AddTail(CPtrList* other)
{
    // Counted first, so a list added to itself doubles once.
    intptr_t count = other->m_count;
    for (Node* node = other->m_head; count-- > 0; node = node->next)
        AddTail(node->value);
}

void CPtrList::RemoveAll()
{
    while (m_head) {
        Node* next = m_head->next;
        delete m_head;
        m_head = next;
    }
    m_tail = nullptr;
    m_count = 0;
}

POSITION CPtrList::GetHeadPosition() const
{
    return positionOf(m_head);
}

POSITION CPtrList::GetTailPosition() const
{
    return positionOf(m_tail);
}

// position moves on before the value is returned, so a caller that kept the old position can
// remove that node and continue. After the tail, position is null.
void*& CPtrList::GetNext(POSITION& position)
{
    Node* node = nodeOf<Node>(position);
    position = positionOf(node->next);
    return node->value;
}

void*& CPtrList::GetPrev(POSITION& position)
{
    Node* node = nodeOf<Node>(position);
    position = positionOf(node->previous);
    return node->value;
}

void*& CPtrList::GetAt(POSITION position)
{
    return nodeOf<Node>(position)->value;
}

void CPtrList::SetAt(POSITION position, void* value)
{
    nodeOf<Node>(position)->value = value;
}

// Removing the only node sets both m_head and m_tail to null.
void CPtrList::RemoveAt(POSITION position)
{
    Node* node = nodeOf<Node>(position);
    (node->previous ? node->previous->next : m_head) = node->next;
    (node->next ? node->next->previous : m_tail) = node->previous;
    delete node;
    --m_count;
}

POSITION CPtrList::InsertBefore(POSITION position, void* value)
{
    Node* after = nodeOf<Node>(position);
    if (!after)
        return AddHead(value);
    Node* node = new Node{after->previous, after, value};
    (after->previous ? after->previous->next : m_head) = node;
    after->previous = node;
    ++m_count;
    return positionOf(node);
}

POSITION CPtrList::InsertAfter(POSITION position, void* value)
{
    Node* before = nodeOf<Node>(position);
    if (!before && m_tail)
        before = m_tail;  // after nothing: at the end of the list
    Node* node = new Node{before, before ? before->next : nullptr, value};
    (before ? before->next : m_head) = node;
    (node->next ? node->next->previous : m_tail) = node;
    ++m_count;
    return positionOf(node);
}

// The search begins after start, so passing the last match finds the next one.
POSITION CPtrList::Find(void* value, POSITION start) const
{
    for (Node* node = start ? nodeOf<Node>(start)->next : m_head; node; node = node->next)
        if (node->value == value)
            return positionOf(node);
    return nullptr;
}

POSITION CPtrList::FindIndex(intptr_t index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    Node* node = m_head;
    while (index-- > 0)
        node = node->next;
    return positionOf(node);
}

// A map position is the key plus one, so the null position ends the walk.
namespace {

// The sum is made in uintptr_t because key 0xFFFF gives 0x10000, which a WORD could not hold.
POSITION mapPosition(WORD key)
{
    return reinterpret_cast<POSITION>(static_cast<uintptr_t>(key) + 1);
}

}  // namespace

BOOL CMapWordToPtr::Lookup(WORD key, void*& value) const
{
    const auto found = m_map.find(key);
    if (found == m_map.end())
        return FALSE;
    value = found->second;
    return TRUE;
}

POSITION CMapWordToPtr::GetStartPosition() const
{
    return m_map.empty() ? nullptr : mapPosition(m_map.begin()->first);
}

void CMapWordToPtr::GetNextAssoc(POSITION& position, WORD& key, void*& value) const
{
    // lower_bound lets the walk survive the removal of the key it stands on: it goes on with the
    // next larger one.
    auto it = m_map.lower_bound(static_cast<WORD>(reinterpret_cast<uintptr_t>(position) - 1));
    if (it == m_map.end()) {  // the rest was removed during the walk
        position = nullptr;
        return;
    }
    key = it->first;
    value = it->second;
    ++it;
    position = it == m_map.end() ? nullptr : mapPosition(it->first);
}
