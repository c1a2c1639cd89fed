#pragma once
// The MFC collections the host modules use: a list of pointers and a map from 16-bit
// words to pointers, walked with POSITION values. Neither owns what its pointers point to.

#include "platform/export.h"
#include "platform/mfc/object.h"
#include "platform/win_types.h"

#include <cstddef>
#include <map>

struct __POSITION;
using POSITION = __POSITION*;

class VEXI_PLATFORM_API CPtrList : public CObject {
public:
    CPtrList() = default;
    ~CPtrList() override;
    CPtrList(const CPtrList&) = delete;
    CPtrList& operator=(const CPtrList&) = delete;

    intptr_t GetCount() const { return m_count; }
    intptr_t GetSize() const { return m_count; }
    BOOL IsEmpty() const { return m_count == 0; }

    // Head and tail of a list that is not empty.
    void*& GetHead();
    void*& GetTail();
    void* RemoveHead();
    void* RemoveTail();
    POSITION AddHead(void* value);
    POSITION AddTail(void* value);
    void AddTail(CPtrList* other);
    void RemoveAll();

    POSITION GetHeadPosition() const;
    POSITION GetTailPosition() const;
    // The element at position; position moves to the next (previous) one, null past the end.
    void*& GetNext(POSITION& position);
    void*& GetPrev(POSITION& position);
    void*& GetAt(POSITION position);
    void SetAt(POSITION position, void* value);
    void RemoveAt(POSITION position);
    POSITION InsertBefore(POSITION position, void* value);
    POSITION InsertAfter(POSITION position, void* value);
    // The first element equal to value after start (from the head when start is null).
    POSITION Find(void* value, POSITION start = nullptr) const;
    // The index-th element from the head, null when there are fewer.
    POSITION FindIndex(intptr_t index) const;

private:
    struct Node;
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    intptr_t m_count = 0;
};

class VEXI_PLATFORM_API CMapWordToPtr : public CObject {
public:
    intptr_t GetCount() const { return static_cast<intptr_t>(m_map.size()); }
    intptr_t GetSize() const { return GetCount(); }
    BOOL IsEmpty() const { return m_map.empty(); }

    BOOL Lookup(WORD key, void*& value) const;
    void SetAt(WORD key, void* value) { m_map[key] = value; }
    // The value of key, made null first when the map has none.
    void*& operator[](WORD key) { return m_map[key]; }
    BOOL RemoveKey(WORD key) { return m_map.erase(key) != 0; }
    void RemoveAll() { m_map.clear(); }

    // Walks the entries in the order of their keys; removing the entry just returned is
    // allowed during the walk.
    POSITION GetStartPosition() const;
    void GetNextAssoc(POSITION& position, WORD& key, void*& value) const;

private:
    std::map<WORD, void*> m_map;
};
