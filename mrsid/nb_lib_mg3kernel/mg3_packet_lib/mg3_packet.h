#pragma once
// The in-memory side of one container element: the object tree every database entry and
// packet belongs to, the packet bases, the readers and writers that move a packet's
// payload, and the element-kind handlers that choose a packet class by descriptor.

#include "mrsid/kit/kernel_stream.h"
#include "mrsid/nb_lib_mg3kernel/mg3_element_descriptor.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Nimbrel {

class Mg3ObjectTreeNode;

class Mg3TreeVisitor {
public:
    virtual ~Mg3TreeVisitor() = default;
    // 0 goes on; anything else ends the walk with that status.
    virtual int32_t visit(Mg3ObjectTreeNode& node) = 0;
};

class Mg3ObjectTreeNode {
public:
    Mg3ObjectTreeNode() = default;
    Mg3ObjectTreeNode(const Mg3ObjectTreeNode&) = delete;
    Mg3ObjectTreeNode& operator=(const Mg3ObjectTreeNode&) = delete;
    // Deletes the children when it owns them, else lets them go with no parent; leaves
    // its own parent's list.
    virtual ~Mg3ObjectTreeNode();

    void addChild(Mg3ObjectTreeNode* child);
    // Takes the node out of this subtree without deleting it; false when not found.
    bool removeDescendant(Mg3ObjectTreeNode* node);
    // This node and all below it.
    uint32_t countNodes() const;
    // Pre-order.
    int32_t visit(Mg3TreeVisitor& visitor);
    // "hasParent" and "numChildren"; derived kinds add their own lines.
    virtual std::string dump() const;

    bool ownsChildren() const { return m_ownsChildren; }
    void setOwnsChildren(bool owns) { m_ownsChildren = owns; }
    const std::list<Mg3ObjectTreeNode*>& children() const { return m_children; }
    Mg3ObjectTreeNode* parent() const { return m_parent; }

private:
    bool m_ownsChildren = true;
    std::list<Mg3ObjectTreeNode*> m_children;
    Mg3ObjectTreeNode* m_parent = nullptr;
};

// A tree node that carries its own copy of an element descriptor.
class Mg3DbObject : public Mg3ObjectTreeNode {
public:
    explicit Mg3DbObject(const Mg3ElementDescriptor& descriptor);
    ~Mg3DbObject() override;

    virtual bool sameDescriptor(const Mg3DbObject& other) const;
    virtual std::unique_ptr<Mg3DbObject> clone() const = 0;
    virtual bool hasChildPackets() const = 0;

    const Mg3ElementDescriptor& descriptor() const { return *m_descriptor; }

private:
    std::unique_ptr<Mg3ElementDescriptor> m_descriptor;
};

class Mg3Packet : public Mg3DbObject {
public:
    using Mg3DbObject::Mg3DbObject;

    bool hasChildPackets() const override { return false; }
    // A packet of the same kind with equal contents.
    virtual bool isEqual(const Mg3DbObject& other) const = 0;

    Mg3ElementType type() const { return descriptor().type; }
    uint8_t versionMajor() const { return descriptor().versionMajor; }
    uint8_t versionMinor() const { return descriptor().versionMinor; }
};

// Reads one object's payload from the stream's position; a length of -1 runs to the
// stream's end. Used once, then deleted.
class Mg3ObjectReader {
public:
    virtual ~Mg3ObjectReader() = default;
    virtual int32_t read(KernelStream& stream, int64_t length) = 0;
};

class Mg3PacketReader : public Mg3ObjectReader {};

// Writes one object's payload at the stream's position.
class Mg3ObjectWriter {
public:
    virtual ~Mg3ObjectWriter() = default;
    virtual int32_t write(KernelStream& stream) = 0;
};

class Mg3PacketWriter : public Mg3ObjectWriter {};

// A reader or writer made for one packet of a known class.
template <typename Packet>
class Mg3BoundPacketReader : public Mg3PacketReader {
public:
    explicit Mg3BoundPacketReader(Packet& packet) : m_packet(packet) {}

protected:
    Packet& m_packet;
};

template <typename Packet>
class Mg3BoundPacketWriter : public Mg3PacketWriter {
public:
    explicit Mg3BoundPacketWriter(Packet& packet) : m_packet(packet) {}

protected:
    Packet& m_packet;
};

class Mg3ElementHandler {
public:
    // The pattern: the type with every other field a wildcard and versions 255.
    explicit Mg3ElementHandler(Mg3ElementType type);
    virtual ~Mg3ElementHandler();

    // Type, subtypes and image number equal, or -1 on either side.
    virtual bool matches(const Mg3ElementDescriptor& descriptor) const;
    // An empty packet of the handler's class carrying a copy of the descriptor.
    virtual std::unique_ptr<Mg3Packet> createPacket(const Mg3ElementDescriptor& descriptor) = 0;
    // Null when the packet is not of the handler's class.
    virtual std::unique_ptr<Mg3ObjectReader> makeReader(Mg3DbObject& packet) = 0;
    virtual std::unique_ptr<Mg3ObjectWriter> makeWriter(Mg3DbObject& packet) = 0;

    const Mg3ElementDescriptor& pattern() const { return m_pattern; }

private:
    Mg3ElementDescriptor m_pattern;
};

// A handler whose packet, reader and writer are plain classes: the reader and writer are
// constructed on the packet.
template <Mg3ElementType Type, typename Packet, typename Reader, typename Writer>
class Mg3PacketHandler : public Mg3ElementHandler {
public:
    Mg3PacketHandler() : Mg3ElementHandler(Type) {}

    std::unique_ptr<Mg3Packet> createPacket(const Mg3ElementDescriptor& descriptor) override
    {
        return std::make_unique<Packet>(descriptor);
    }
    std::unique_ptr<Mg3ObjectReader> makeReader(Mg3DbObject& packet) override
    {
        auto* typed = dynamic_cast<Packet*>(&packet);
        return typed ? std::make_unique<Reader>(*typed) : nullptr;
    }
    std::unique_ptr<Mg3ObjectWriter> makeWriter(Mg3DbObject& packet) override
    {
        auto* typed = dynamic_cast<Packet*>(&packet);
        return typed ? std::make_unique<Writer>(*typed) : nullptr;
    }
};

// The handlers of one database, first registered first asked; owns them.
class Mg3ElementHandlerList {
public:
    Mg3ElementHandlerList() = default;
    Mg3ElementHandlerList(const Mg3ElementHandlerList&) = delete;
    Mg3ElementHandlerList& operator=(const Mg3ElementHandlerList&) = delete;

    int32_t add(std::unique_ptr<Mg3ElementHandler> handler);
    Mg3ElementHandler* find(const Mg3ElementDescriptor& descriptor) const;
    std::unique_ptr<Mg3Packet> createPacket(const Mg3ElementDescriptor& descriptor) const;
    std::unique_ptr<Mg3ObjectReader> makeReader(Mg3DbObject& packet) const;
    std::unique_ptr<Mg3ObjectWriter> makeWriter(Mg3DbObject& packet) const;

private:
    std::vector<std::unique_ptr<Mg3ElementHandler>> m_handlers;
};

// The bytes a stream holds from its position to its end, or -1 when the stream cannot
// tell; the position stays. Readers bound what they allocate by it.
int64_t mg3BytesLeft(KernelStream& stream);

}  // namespace Nimbrel
