/*
 * Spreads the frames of one read descriptor over components and runs undo, purge and unload across
 * all of them. load() chooses inline or heap storage, filters the frames and fills the components
 * from slot 0 upwards; m_components points at the storage in use, and only the first m_count
 * entries take part in the other operations. The undo size is kept here as well as in the
 * components, and pushUndo() brings the two into line before it saves.
 */
#include "enabler/components/image_component_array.h"

#include "imaging/core/codec/format_codec_value_properties.h"
#include "imaging/core/descriptors/file_read_descriptor.h"

#include <memory>
#include <vector>

namespace {

// The frames that make components: all but those whose association's first value is 0.
std::vector<int> countedFrames(Pixa::FileReadDescriptor& descriptor, int frames)
{
    std::vector<int> counted;
    for (int frame = 0; frame < frames; ++frame) {
        // A frame that cannot be selected is left out rather than failing the load. With
        // association values 1, 0 and none on frames 0 to 2, the result is 0 and 2.
        if (!descriptor.setFrame(frame))
            continue;
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> property(
            descriptor.getProperty(Pixa::FormatCodecPropertyInterface::kAssociationId));
        const auto* association = dynamic_cast<const Pixa::FormatCodecAssociation*>(property.get());
        if (!association || association->getFirst() != 0)
            counted.push_back(frame);
    }
    return counted;
}

}  // namespace

ImageComponentArray::ImageComponentArray() = default;

ImageComponentArray::ImageComponentArray(const ImageComponentArray& other)
    : m_width(other.m_width),
      m_height(other.m_height),
      m_count(other.m_count),
      m_undoStoreSize(other.m_undoStoreSize)
{
    // Capacity starts at the inline 15 here, so heap storage is needed only when the other array
    // has outgrown that.
    if (other.m_capacity > kInlineComponents)
        useHeap(other.m_capacity);
    for (int32_t index = 0; index < m_count; ++index)
        m_components[index] = other.m_components[index];
}

ImageComponentArray::~ImageComponentArray()
{
    delete[] m_heap;
}

void ImageComponentArray::useInline()
{
    delete[] m_heap;
    m_heap = nullptr;
    m_components = m_inline;
    m_capacity = kInlineComponents;
}

void ImageComponentArray::useHeap(int capacity)
{
    // Allocated before the old block is freed, so a failed allocation leaves the array usable.
    // Nothing is carried over: the new components are empty.
    ImageComponent* components = new ImageComponent[size_t(capacity)];
    delete[] m_heap;
    m_heap = components;
    m_components = m_heap;
    m_capacity = capacity;
}

bool ImageComponentArray::load(const Pixa::FileReadDescriptor* descriptor)
{
    if (m_heap)
        useInline();
    m_count = 0;
    if (!descriptor)
        return false;
    // Frames are tried on a copy, so the caller's descriptor stays on its frame.
    Pixa::FileReadDescriptor probe(*descriptor);
    const int frames = probe.numFrames();
    // Sized by all frames, not just the counted ones: 15 fit inline, while 16 go to the heap even
    // if some are then left out.
    if (frames > m_capacity)
        useHeap(frames);
    const std::vector<int> counted = countedFrames(probe, frames);

    bool loaded = true;
    if (counted.size() <= 1) {
        Pixa::FileSpecifier file;
        probe.getFileSpecifier(file);
        loaded = m_components[0].load(file);
        m_count = loaded ? 1 : 0;
    } else {
        for (const int frame : counted) {
            // m_count is both the next free slot and the number loaded. It grows only after a
            // success, so after a failure it covers just the components loaded before.
            if (!m_components[m_count].load(descriptor, frame)) {
                loaded = false;
                break;
            }
            ++m_count;
        }
    }
    m_width = m_components[0].size().width;
    m_height = m_components[0].size().height;
    return loaded;
}

ImageComponent* ImageComponentArray::component(int index)
{
    return index >= 0 && index < m_count ? &m_components[index] : nullptr;
}

void ImageComponentArray::setUndoStoreSize(int size)
{
    for (int32_t index = 0; index < m_count; ++index)
        m_components[index].setUndoStackElements(size);
    m_undoStoreSize = size;
}

void ImageComponentArray::pushUndo()
{
    // Components loaded after setUndoStoreSize() still have their default of 10, so the size is
    // passed on here, before uPush() creates their stacks.
    if (m_count > 0 && m_components[0].undoStackElements() != m_undoStoreSize)
        for (int32_t index = 0; index < m_count; ++index)
            m_components[index].setUndoStackElements(m_undoStoreSize);
    for (int32_t index = 0; index < m_count; ++index)
        m_components[index].uPush();
}

bool ImageComponentArray::popUndo()
{
    // Goes on after a failure so that the remaining components still step back.
    bool all = true;
    for (int32_t index = 0; index < m_count; ++index)
        if (!m_components[index].uPop())
            all = false;
    return all;
}

void ImageComponentArray::purgeUndo()
{
    for (int32_t index = 0; index < m_count; ++index)
        m_components[index].uPurge();
}

void ImageComponentArray::unload()
{
    for (int32_t index = 0; index < m_count; ++index)
        m_components[index].unload();
}
