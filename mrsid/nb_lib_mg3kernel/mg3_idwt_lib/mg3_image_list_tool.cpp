/*
 * Lists a container's images and edits them in a private copy of its database. init fetches the
 * copy and fills the list; copyImage, collectImage and removeImage refuse to run without that
 * copy. Packets pass between databases as proxies: adding one only records where its payload lies,
 * and the bytes are read when the receiving database is written. An edit changes the packets first
 * and the list entry last.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_image_list_tool.h"

#include "mrsid/nb_lib_mg3kernel/mg3_container.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_packet_database.h"

#include <algorithm>

namespace Nimbrel {

namespace {

// The payload of another database's element, written through its proxy, which must
// outlive every write.
class ProxyPayloadSource : public Mg3PayloadSource {
public:
    explicit ProxyPayloadSource(DBObjectProxy& proxy) : m_proxy(&proxy) {}
    int32_t writeTo(KernelStream& stream) override
    {
        return m_proxy->imp().writePayload(stream, hasElementStart ? elementStart : 0);
    }

private:
    DBObjectProxy* m_proxy;
};

// Leaves the type and both subtypes open, so one search returns packets of different kinds,
// Contents among them; callers that must leave Contents out skip it themselves.
Mg3ElementDescriptor imagePattern(uint32_t imageNumber)
{
    return Mg3ElementDescriptor(Mg3ElementType::kAny, Mg3ElementDescriptor::kAnyValue,
                                Mg3ElementDescriptor::kAnyValue, imageNumber, 255, 255);
}

// A null version counts as a mismatch, so callers need no check of their own.
bool isVersion3026q(const Mg3FileVersion* version)
{
    return version && version->isVersion3026q();
}

}  // namespace

Mg3ImageListTool::Mg3ImageListTool(Mg3Container& container) : m_container(&container) {}

// Defined here because the header only forward-declares Mg3PacketDatabase, and the unique_ptr
// needs the complete type to delete it.
Mg3ImageListTool::~Mg3ImageListTool() = default;

int32_t Mg3ImageListTool::init()
{
    if (const int32_t status = initialize())
        return status;
    if (!isVersion3026q(m_container->getVersion()))
        return Mg3Status::kInvalidData;
    if (const int32_t status = m_container->getDatabase(m_database))
        return status;
    if (!m_database->version().isVersion3026q())
        return Mg3Status::kInvalidData;
    for (const Mg3ImageEntry& entry : m_container->imageList()) {
        const Mg3ElementType type =
            entry.kind == Mg3ContentKind::kMg2Image ? Mg3ElementType::kMg2Image : Mg3ElementType::kHeader;
        std::vector<DBObjectProxy*> found;
        const Mg3ElementDescriptor pattern(type, Mg3ElementDescriptor::kAnyValue, Mg3ElementDescriptor::kAnyValue,
                                           entry.imageNumber, 255, 255);
        if (const int32_t status = m_database->findAll(pattern, found))
            return status;
        // An image without a matching element is skipped without an error, so this list can be
        // shorter than the container's. With several matches the first stands for the image.
        if (!found.empty())
            m_images.push_back(std::make_unique<Mg3ElementDescriptor>(found.front()->descriptor()));
    }
    return Mg3Status::kSuccess;
}

bool Mg3ImageListTool::find(uint32_t imageNumber, Mg3ElementDescriptor& descriptor) const
{
    // On a miss the caller's descriptor keeps its old value.
    for (const auto& listed : m_images) {
        if (listed->imageNumber == imageNumber) {
            descriptor = *listed;
            return true;
        }
    }
    return false;
}

int32_t Mg3ImageListTool::copyImage(Mg3Container& source, uint32_t sourceImage,
                                    const Mg3ElementDescriptor& descriptor, uint32_t sequence)
{
    // The refusals all come before the first change, so a refused copy leaves database and list as
    // they were.
    if (!m_database)
        return Mg3Status::kNoHandler;
    Mg3ElementDescriptor listed;
    if (find(descriptor.imageNumber, listed))
        return Mg3Status::kNoSuchKey;
    if (!isVersion3026q(source.getVersion()))
        return Mg3Status::kInvalidData;
    std::vector<DBObjectProxy*> packets;
    if (const int32_t status = source.findAll(imagePattern(sourceImage), packets))
        return status;
    for (DBObjectProxy* packet : packets) {
        const Mg3ElementDescriptor& original = packet->descriptor();
        // Only the image number changes: packets of image 3 copied under a descriptor numbered 7
        // keep their type, subtypes and version.
        Mg3ElementDescriptor renumbered(original.type, original.subType, original.subSubType,
                                        descriptor.imageNumber, original.versionMajor, original.versionMinor);
        m_database->addIndirectStream(nullptr, renumbered, std::make_unique<ProxyPayloadSource>(*packet));
    }
    auto entry = std::make_unique<Mg3ElementDescriptor>(descriptor);
    // The sequence number goes to the list entry alone, not to the packets added above.
    entry->sequenceNumber = sequence;
    m_images.push_back(std::move(entry));
    return Mg3Status::kSuccess;
}

int32_t Mg3ImageListTool::collectImage(uint32_t imageNumber, KernelStream& destination)
{
    Mg3ElementDescriptor listed;
    if (!m_database || !find(imageNumber, listed))
        return Mg3Status::kReadFailure;
    Mg3PacketDatabase collected;
    if (const int32_t status = collected.init())
        return status;
    std::vector<DBObjectProxy*> packets;
    if (const int32_t status = m_database->findAll(imagePattern(imageNumber), packets))
        return status;
    for (DBObjectProxy* packet : packets) {
        if (packet->descriptor().type == Mg3ElementType::kContents)
            continue;
        // The proxies point into m_database, which stays unchanged until the write below has read
        // them.
        collected.addIndirectStream(nullptr, packet->descriptor(), std::make_unique<ProxyPayloadSource>(*packet));
    }
    return collected.write(destination);
}

int32_t Mg3ImageListTool::removeImage(uint32_t imageNumber)
{
    if (!m_database)
        return Mg3Status::kNoHandler;
    std::vector<DBObjectProxy*> packets;
    if (const int32_t status = m_database->findAll(imagePattern(imageNumber), packets))
        return status;
    // Last first: a pre-order list names children after their parents, and deleting a
    // parent deletes its children.
    for (auto it = packets.rbegin(); it != packets.rend(); ++it) {
        DBObjectProxy* packet = *it;
        if (packet->descriptor().type == Mg3ElementType::kContents)
            continue;
        // After a successful remove the proxy is this loop's to delete. A failure returns at once:
        // packets already deleted stay gone and the image stays listed.
        if (!m_database->remove(packet))
            return Mg3Status::kNoSuchKey;
        delete packet;
    }
    std::erase_if(m_images, [&](const auto& listed) { return listed->imageNumber == imageNumber; });
    return Mg3Status::kSuccess;
}

}  // namespace Nimbrel
