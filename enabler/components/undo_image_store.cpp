/*
 * Keeps image copies in a vector used as a ring: push writes at m_next and steps it round, so the
 * newest entry lies just before m_next. Key 0 marks an unused slot, which is why find refuses it
 * and newestKeyHolding can answer 0 for no match.
 */
#include "enabler/components/undo_image_store.h"

#include "enabler/components/same_picture_p.h"
#include "imaging/core/image/image.h"
#include "imaging/core/values/exceptions.h"

UndoImageStore::UndoImageStore(int capacity)
{
    resize(capacity);
}

UndoImageStore::~UndoImageStore() = default;

void UndoImageStore::resize(int capacity)
{
    m_capacity = capacity > 0 ? capacity : 0;
    m_entries.clear();
    m_entries.resize(size_t(m_capacity));
    m_next = 0;
}

void UndoImageStore::push(const Pixa::Image* image, int key)
{
    if (m_capacity < 1)
        return;
    Entry& entry = m_entries[size_t(m_next)];
    // The old copy is released first, so that the slot does not hold two pictures while the new
    // one is made.
    entry.image.reset();
    entry.image = image ? std::make_unique<Pixa::Image>(*image) : nullptr;
    entry.key = key;
    // With capacity 3, m_next runs 0, 1, 2, 0, so the fourth push replaces the first entry.
    m_next = (m_next + 1) % m_capacity;
}

int UndoImageStore::find(int key) const
{
    if (key == 0)
        return -1;
    for (size_t index = 0; index < m_entries.size(); ++index)
        if (m_entries[index].key == key)
            return int(index);
    return -1;
}

Pixa::Image* UndoImageStore::image(int index) const
{
    if (index < 0 || index >= m_capacity)
        return nullptr;
    return m_entries[size_t(index)].image.get();
}

int UndoImageStore::newestKeyHolding(const Pixa::Image* image)
{
    if (m_capacity < 1 || !image)
        return 0;
    // Adding m_capacity keeps the index from going negative: with capacity 3 and m_next 0, (0 + 3
    // - 1) % 3 gives 2, the last slot.
    Entry& newest = m_entries[size_t((m_next + m_capacity - 1) % m_capacity)];
    if (!newest.image)
        return 0;
    const enabler::PictureMatch match = enabler::comparePictures(*image, *newest.image);
    if (match == enabler::PictureMatch::differs)
        return 0;
    // Bytes written again as they were: the entry takes the image's own tiles, equal to
    // its own, so that the next look finds them shared rather than reading them all.
    if (match == enabler::PictureMatch::equalBytes)
        Pixa::catchPixa([&] { newest.image = std::make_unique<Pixa::Image>(*image); });
    return newest.key;
}

void UndoImageStore::clear()
{
    // Unlike resize, this keeps the slots and m_next.
    for (Entry& entry : m_entries) {
        entry.image.reset();
        entry.key = 0;
    }
}
