/*
 * Implements the parent and child links of the object tree, the descriptor each object carries,
 * and the choice of a handler by descriptor. Tree operations recurse through the child lists, and
 * each link is held on both sides, so adding, removing and destroying a node update the list and
 * the parent pointer together. A handler list turns a descriptor into a packet, and later a
 * packet's own descriptor into its reader or writer.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_packet.h"

#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <algorithm>

namespace Nimbrel {

Mg3ObjectTreeNode::~Mg3ObjectTreeNode()
{
    if (m_ownsChildren) {
        while (!m_children.empty()) {
            Mg3ObjectTreeNode* child = m_children.front();
            // Cleared before the delete, so the child's destructor does not call back into this
            // node's list.
            child->m_parent = nullptr;
            m_children.pop_front();
            delete child;
        }
    } else {
        for (Mg3ObjectTreeNode* child : m_children)
            child->m_parent = nullptr;
    }
    if (m_parent) {
        // A node deleted on its own leaves its parent's list here, so the parent keeps no dangling
        // pointer.
        m_parent->removeDescendant(this);
        m_parent = nullptr;
    }
}

// The node must have no parent yet, as an earlier parent's list is not updated here.
void Mg3ObjectTreeNode::addChild(Mg3ObjectTreeNode* child)
{
    m_children.push_back(child);
    child->m_parent = this;
}

// Searches direct children first, then each subtree in depth. The node is unlinked with its own
// children still under it and is not deleted, so the caller must take care of it.
bool Mg3ObjectTreeNode::removeDescendant(Mg3ObjectTreeNode* node)
{
    const auto found = std::find(m_children.begin(), m_children.end(), node);
    if (found != m_children.end()) {
        m_children.erase(found);
        node->m_parent = nullptr;
        return true;
    }
    for (Mg3ObjectTreeNode* child : m_children)
        if (child->removeDescendant(node))
            return true;
    return false;
}

uint32_t Mg3ObjectTreeNode::countNodes() const
{
    uint32_t count = 1;
    for (const Mg3ObjectTreeNode* child : m_children)
        count += child->countNodes();
    return count;
}

// Pre-order; the first nonzero status ends the whole walk and is returned. A visitor must not
// unlink nodes during the walk, since the loops are iterating over the child lists.
int32_t Mg3ObjectTreeNode::visit(Mg3TreeVisitor& visitor)
{
    if (const int32_t status = visitor.visit(*this))
        return status;
    for (Mg3ObjectTreeNode* child : m_children)
        if (const int32_t status = child->visit(visitor))
            return status;
    return 0;
}

std::string Mg3ObjectTreeNode::dump() const
{
    return mg3DumpLine("hasParent", m_parent != nullptr) +
           mg3DumpLine("numChildren", uint32_t(m_children.size()));
}

Mg3DbObject::Mg3DbObject(const Mg3ElementDescriptor& descriptor)
    : m_descriptor(descriptor.clone())
{
}

Mg3DbObject::~Mg3DbObject() = default;

bool Mg3DbObject::sameDescriptor(const Mg3DbObject& other) const
{
    return m_descriptor->matches(*other.m_descriptor);
}

Mg3ElementHandler::Mg3ElementHandler(Mg3ElementType type)
    : m_pattern(type, Mg3ElementDescriptor::kAnyValue, Mg3ElementDescriptor::kAnyValue,
                Mg3ElementDescriptor::kAnyValue, 255, 255)
{
}

Mg3ElementHandler::~Mg3ElementHandler() = default;

bool Mg3ElementHandler::matches(const Mg3ElementDescriptor& descriptor) const
{
    return descriptor.matches(m_pattern);
}

int32_t Mg3ElementHandlerList::add(std::unique_ptr<Mg3ElementHandler> handler)
{
    m_handlers.push_back(std::move(handler));
    return 0;
}

// The first match in the order of adding wins, so a narrower handler must be added before a
// broader one. The list keeps ownership of the result.
Mg3ElementHandler* Mg3ElementHandlerList::find(const Mg3ElementDescriptor& descriptor) const
{
    for (const auto& handler : m_handlers)
        if (handler->matches(descriptor))
            return handler.get();
    return nullptr;
}

std::unique_ptr<Mg3Packet> Mg3ElementHandlerList::createPacket(
    const Mg3ElementDescriptor& descriptor) const
{
    Mg3ElementHandler* handler = find(descriptor);
    return handler ? handler->createPacket(descriptor) : nullptr;
}

std::unique_ptr<Mg3ObjectReader> Mg3ElementHandlerList::makeReader(Mg3DbObject& packet) const
{
    Mg3ElementHandler* handler = find(packet.descriptor());
    return handler ? handler->makeReader(packet) : nullptr;
}

std::unique_ptr<Mg3ObjectWriter> Mg3ElementHandlerList::makeWriter(Mg3DbObject& packet) const
{
    Mg3ElementHandler* handler = find(packet.descriptor());
    return handler ? handler->makeWriter(packet) : nullptr;
}

int64_t mg3BytesLeft(KernelStream& stream)
{
    const int64_t position = stream.tell();
    if (position < 0 || stream.seek(0, kSeekFromEnd) != 0)
        return -1;
    const int64_t end = stream.tell();
    // The position is put back before the result is judged. At position 40 of a 100-byte stream
    // the result is 60; a failed tell at the end gives a negative end and so -1.
    if (stream.seek(position, kSeekFromStart) != 0 || end < position)
        return -1;
    return end - position;
}

}  // namespace Nimbrel
