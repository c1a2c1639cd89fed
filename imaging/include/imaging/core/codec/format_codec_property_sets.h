#pragma once
// Lists of properties. A set is itself a property whose members all apply (inclusive) or
// of which one is chosen (exclusive); the iterator is the list a frame or a descriptor
// hands out. Each stores clones of what it is given and deletes them with itself, so a
// caller keeps and deletes what it passed; members handed out stay owned by the holder.

#include "imaging/core/codec/format_codec_property.h"

#include <memory>
#include <vector>

namespace Pixa {

// Slots of owned properties; an empty slot holds null.
using OwnedProperties = std::vector<std::unique_ptr<FormatCodecPropertyInterface>>;

class TEV_IMAGING_API FormatCodecInclusivePropertySetInterface : public FormatCodecPropertyInterface {
public:
    ~FormatCodecInclusivePropertySetInterface() override;

    virtual int getNumProperties() const;
    // The member itself, owned by the set; null for an empty slot or an index outside
    // [0, getNumProperties()).
    virtual FormatCodecPropertyInterface* getProperty(int index);

    // Replaces the member of any allocated slot, counted or not; other indexes are ignored.
    void setProperty(int index, const FormatCodecPropertyInterface& property);
    // Stores after the counted members, growing by ten slots when they are all used.
    void append(const FormatCodecPropertyInterface& property);

protected:
    FormatCodecInclusivePropertySetInterface();
    explicit FormatCodecInclusivePropertySetInterface(int slots);
    FormatCodecInclusivePropertySetInterface(const FormatCodecInclusivePropertySetInterface& other);
    FormatCodecInclusivePropertySetInterface& operator=(
        const FormatCodecInclusivePropertySetInterface& other);

    OwnedProperties m_entries;  // one per allocated slot: the capacity
    int32_t m_count = 0;
};

class TEV_IMAGING_API FormatCodecExclusivePropertySetInterface
    : public FormatCodecInclusivePropertySetInterface {
public:
    ~FormatCodecExclusivePropertySetInterface() override;

    virtual int getDefaultSelection() const;
    virtual int getSelection() const;
    // The index is the caller's to keep in range.
    virtual void setSelection(int index);

protected:
    FormatCodecExclusivePropertySetInterface();
    explicit FormatCodecExclusivePropertySetInterface(int slots);
    FormatCodecExclusivePropertySetInterface(const FormatCodecExclusivePropertySetInterface& other);
    FormatCodecExclusivePropertySetInterface& operator=(
        const FormatCodecExclusivePropertySetInterface& other);

    int32_t m_defaultSelection = 0;
    int32_t m_selection = 0;
};

class TEV_IMAGING_API FormatCodecPropertySetIterator {
public:
    FormatCodecPropertySetIterator();
    explicit FormatCodecPropertySetIterator(int slots);
    // Copies start over at the first property.
    FormatCodecPropertySetIterator(const FormatCodecPropertySetIterator& other);
    FormatCodecPropertySetIterator& operator=(const FormatCodecPropertySetIterator& other);

    virtual ~FormatCodecPropertySetIterator();
    virtual void start();
    virtual int step();
    virtual bool endOfList() const;
    virtual int numProperties() const;
    // The first property of that id in slot order, owned by the iterator; null if none.
    virtual FormatCodecPropertyInterface* getPropertyById(int id);
    // The property at the position, owned by the iterator; null at the end.
    virtual FormatCodecPropertyInterface* current();
    virtual void reset();

    // Fills empty slots made by the constructor before growing by one.
    void append(const FormatCodecPropertyInterface& property);
    // Replaces the property of a slot in [0, numProperties()); other indexes are ignored.
    void setProperty(int index, const FormatCodecPropertyInterface& property);

protected:
    OwnedProperties m_entries;
    int32_t m_index = 0;
};

}  // namespace Pixa
