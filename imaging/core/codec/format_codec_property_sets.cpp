/*
 * Keeps lists of codec properties in slots that own their members and may be empty. A property is
 * cloned on its way in and again when a list is copied, while the getters lend raw pointers that
 * the list still owns. The inclusive set tracks a count apart from its number of slots, and the
 * exclusive set adds a selected index on top of that. The iterator has no such count: its cursor
 * walks over all its slots, from start through step until endOfList.
 */
#include "imaging/core/codec/format_codec_property_sets.h"

#include <algorithm>

namespace Pixa {

namespace {

// Slots are matched by position: {A, empty, B} copies to clones of A and B with the gap between
// them, so an index means the same in both lists.
OwnedProperties cloneProperties(const OwnedProperties& entries)
{
    OwnedProperties copy(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i])
            copy[i].reset(entries[i]->clone());
    return copy;
}

std::unique_ptr<FormatCodecPropertyInterface> cloneOf(const FormatCodecPropertyInterface& property)
{
    return std::unique_ptr<FormatCodecPropertyInterface>(property.clone());
}

// With 3 slots the indices 0 to 2 pass, while -1 and 3 do not; with no slots every index fails.
bool inSlots(int index, size_t slots)
{
    return index >= 0 && static_cast<size_t>(index) < slots;
}

}  // namespace

FormatCodecInclusivePropertySetInterface::FormatCodecInclusivePropertySetInterface()
    : FormatCodecPropertyInterface(kCodecProperty, kInclusiveSetData, 1)
{
}

FormatCodecInclusivePropertySetInterface::FormatCodecInclusivePropertySetInterface(int slots)
    : FormatCodecInclusivePropertySetInterface()
{
    // A negative number of slots is taken as zero. The new slots are empty yet counted: a set made
    // with 4 slots reports 4 properties, and getProperty gives null for each until it is filled.
    m_entries.resize(static_cast<size_t>(std::max(slots, 0)));
    m_count = static_cast<int32_t>(m_entries.size());
}

// A copy keeps every member in its slot and the same count, empty slots included, so
// that it lists what the original lists.
FormatCodecInclusivePropertySetInterface::FormatCodecInclusivePropertySetInterface(
    const FormatCodecInclusivePropertySetInterface& other)
    : FormatCodecPropertyInterface(other),
      m_entries(cloneProperties(other.m_entries)),
      m_count(other.m_count)
{
}

FormatCodecInclusivePropertySetInterface& FormatCodecInclusivePropertySetInterface::operator=(
    const FormatCodecInclusivePropertySetInterface& other)
{
    if (this != &other) {
        // Cloned into a local first, so that a clone that throws leaves this set as it was.
        OwnedProperties entries = cloneProperties(other.m_entries);
        FormatCodecPropertyInterface::operator=(other);
        m_entries = std::move(entries);
        m_count = other.m_count;
    }
    return *this;
}

FormatCodecInclusivePropertySetInterface::~FormatCodecInclusivePropertySetInterface() = default;

int FormatCodecInclusivePropertySetInterface::getNumProperties() const
{
    return m_count;
}

FormatCodecPropertyInterface* FormatCodecInclusivePropertySetInterface::getProperty(int index)
{
    // The bound is the count, not the number of slots, so spare slots made by append stay out of
    // reach. An index within the count still gives null when its slot is empty.
    return inSlots(index, static_cast<size_t>(m_count)) ? m_entries[index].get() : nullptr;
}

// Writes to an existing slot, even one past the count, and leaves the count alone; an index
// outside the slots is ignored. The former member is destroyed, so pointers to it from getProperty
// end here.
void FormatCodecInclusivePropertySetInterface::setProperty(int index,
                                                           const FormatCodecPropertyInterface& property)
{
    if (inSlots(index, m_entries.size()))
        m_entries[index] = cloneOf(property);
}

void FormatCodecInclusivePropertySetInterface::append(const FormatCodecPropertyInterface& property)
{
    auto copy = cloneOf(property);
    // A slot past the count may hold a member put there by setProperty; it is kept.
    size_t slot = static_cast<size_t>(m_count);
    // The first append to a set with no slots makes 10 and sets the count to 1. If setProperty
    // then fills slot 1, the next append passes over it, fills slot 2 and sets the count to 3,
    // which brings slot 1 within reach of getProperty.
    while (slot < m_entries.size() && m_entries[slot])
        ++slot;
    if (slot == m_entries.size())
        m_entries.resize(slot + 10);
    m_entries[slot] = std::move(copy);
    m_count = static_cast<int32_t>(slot + 1);
}

FormatCodecExclusivePropertySetInterface::FormatCodecExclusivePropertySetInterface()
{
    m_dataType = kExclusiveSetData;
}

FormatCodecExclusivePropertySetInterface::FormatCodecExclusivePropertySetInterface(int slots)
    : FormatCodecInclusivePropertySetInterface(slots)
{
    m_dataType = kExclusiveSetData;
}

FormatCodecExclusivePropertySetInterface::FormatCodecExclusivePropertySetInterface(
    const FormatCodecExclusivePropertySetInterface& other) = default;
FormatCodecExclusivePropertySetInterface& FormatCodecExclusivePropertySetInterface::operator=(
    const FormatCodecExclusivePropertySetInterface& other) = default;
FormatCodecExclusivePropertySetInterface::~FormatCodecExclusivePropertySetInterface() = default;

int FormatCodecExclusivePropertySetInterface::getDefaultSelection() const
{
    return m_defaultSelection;
}

int FormatCodecExclusivePropertySetInterface::getSelection() const
{
    return m_selection;
}

// The index is stored as given; getProperty answers null for one outside the count.
void FormatCodecExclusivePropertySetInterface::setSelection(int index)
{
    m_selection = index;
}

FormatCodecPropertySetIterator::FormatCodecPropertySetIterator() = default;

FormatCodecPropertySetIterator::FormatCodecPropertySetIterator(int slots)
    : m_entries(static_cast<size_t>(std::max(slots, 0)))
{
}

FormatCodecPropertySetIterator::FormatCodecPropertySetIterator(
    const FormatCodecPropertySetIterator& other)
    : m_entries(cloneProperties(other.m_entries))
{
}

FormatCodecPropertySetIterator& FormatCodecPropertySetIterator::operator=(
    const FormatCodecPropertySetIterator& other)
{
    if (this != &other) {
        m_entries = cloneProperties(other.m_entries);
        // The other list's position is not taken over, and the old one could lie past the end of a
        // shorter list, so the walk begins again.
        m_index = 0;
    }
    return *this;
}

FormatCodecPropertySetIterator::~FormatCodecPropertySetIterator() = default;

void FormatCodecPropertySetIterator::start()
{
    m_index = 0;
}

// With 3 slots the index goes to 1, 2, 3 and then stays at 3. Empty slots are stepped on too, so a
// null from current does not mean the end; endOfList tells that.
int FormatCodecPropertySetIterator::step()
{
    if (!endOfList())
        ++m_index;
    return m_index;
}

bool FormatCodecPropertySetIterator::endOfList() const
{
    // Equality is enough because step stops here and the slots otherwise only grow. Growth at the
    // end reopens the walk: at index 3 of 3, an append to a full list makes this false again.
    return m_index == numProperties();
}

int FormatCodecPropertySetIterator::numProperties() const
{
    return static_cast<int>(m_entries.size());
}

// Searches from slot 0 whatever the cursor, so the first of several members with the same id wins.
FormatCodecPropertyInterface* FormatCodecPropertySetIterator::getPropertyById(int id)
{
    for (const auto& entry : m_entries)
        if (entry && entry->getId() == id)
            return entry.get();
    return nullptr;
}

FormatCodecPropertyInterface* FormatCodecPropertySetIterator::current()
{
    return inSlots(m_index, m_entries.size()) ? m_entries[m_index].get() : nullptr;
}

// Leaves the cursor and the entries alone; start is what goes back to slot 0.
void FormatCodecPropertySetIterator::reset() {}

// Slots made empty by the constructor are filled from the front: slot 0 first, then the
// one after the last filled slot; a full list grows by one.
void FormatCodecPropertySetIterator::append(const FormatCodecPropertyInterface& property)
{
    auto copy = cloneOf(property);
    if (m_entries.empty() || m_entries.back()) {
        m_entries.push_back(std::move(copy));
        return;
    }
    size_t slot = 0;
    if (m_entries[0]) {
        auto lastFilled = std::find_if(m_entries.rbegin(), m_entries.rend(),
                                       [](const auto& entry) { return entry != nullptr; });
        // The distance from rend is the index just past the last filled slot: for {A, B, empty,
        // empty} it is 2. The last slot is known to be empty here, so the index stays inside the
        // list.
        slot = static_cast<size_t>(m_entries.rend() - lastFilled);
    }
    m_entries[slot] = std::move(copy);
}

void FormatCodecPropertySetIterator::setProperty(int index, const FormatCodecPropertyInterface& property)
{
    if (inSlots(index, m_entries.size()))
        m_entries[index] = cloneOf(property);
}

}  // namespace Pixa
