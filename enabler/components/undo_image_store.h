#pragma once
// A ring of image copies under keys, for the host's undo of standard definitions: the
// image is copied in under a running key when the definition is written to the undo
// filer, and found again by that key when the undo reads it back.

#include "enabler/export.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixa {
class Image;
}

class VEXI_ENABLER_API UndoImageStore {
public:
    // A capacity below 1 stores nothing.
    explicit UndoImageStore(int capacity);
    UndoImageStore(const UndoImageStore&) = delete;
    UndoImageStore& operator=(const UndoImageStore&) = delete;
    ~UndoImageStore();

    // Empties the store and gives it the new capacity.
    void resize(int capacity);
    // Stores a copy of image (the caller keeps its own) under key, over the oldest entry
    // once the ring is full.
    void push(const Pixa::Image* image, int key);
    // The first index holding key; -1 for key 0 or a key not held.
    int find(int key) const;
    // The image at an index that find answered (the store keeps it); null elsewhere.
    Pixa::Image* image(int index) const;
    // The key of the newest entry when it holds the very picture image shows, else 0: an
    // undo filing that finds it there files that key again rather than another copy, so
    // that a picture nobody changed between two filings takes one entry, not two.
    int newestKeyHolding(const Pixa::Image* image);
    void clear();
    int capacity() const { return m_capacity; }

private:
    struct Entry {
        std::unique_ptr<Pixa::Image> image;
        int32_t key = 0;
    };
    std::vector<Entry> m_entries;
    int32_t m_capacity = 0;
    int32_t m_next = 0;
};
