#pragma once
// The components of one multi-file, multi-band image definition: up to 15 kept in place,
// more on the heap. Loaded from one read descriptor (a component per counted frame, or
// the whole file as one component), and undone or redone together when the definition is
// written to or read back from the host's undo filer.

#include "enabler/components/image_component.h"
#include "enabler/export.h"

#include <cstdint>

class VEXI_ENABLER_API ImageComponentArray {
public:
    static constexpr int kInlineComponents = 15;

    ImageComponentArray();
    ImageComponentArray(const ImageComponentArray& other);
    ImageComponentArray& operator=(const ImageComponentArray&) = delete;
    ~ImageComponentArray();

    // One component per frame that belongs to the image (a frame whose association says
    // otherwise, such as a reduced copy, is left out), or the whole file as one component
    // when at most one frame counts. False when a component could not be loaded; the
    // ones loaded before stay. The imaging library's exceptions from a frame reach the
    // caller.
    bool load(const Pixa::FileReadDescriptor* descriptor);
    Pixa::Size size() const { return Pixa::Size(m_width, m_height); }
    int count() const { return m_count; }
    // Null outside 0 to count() - 1.
    ImageComponent* component(int index);
    void setUndoStoreSize(int size);
    int undoStoreSize() const { return m_undoStoreSize; }

    void pushUndo();
    // True only when every component took back its previous image.
    bool popUndo();
    void purgeUndo();
    void unload();

private:
    void useInline();
    void useHeap(int capacity);

    int32_t m_width = 0;
    int32_t m_height = 0;
    ImageComponent m_inline[kInlineComponents];
    ImageComponent* m_heap = nullptr;  // owned; null while the inline ones are in use
    ImageComponent* m_components = m_inline;
    int32_t m_capacity = kInlineComponents;
    int32_t m_count = 0;
    int32_t m_undoStoreSize = 10;
};
