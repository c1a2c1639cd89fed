/*
 * Prepares one image for decoding plane by plane and hands out stores that read its planes. init
 * must succeed first: it finds the image's Planeset, borrows its packet and copies the image
 * information on which reader and index are built. Each request for a client then makes a new
 * reader over a stream, while one index, made on the first such request, serves them all. Clients
 * refer to that index, so the setup must outlive them.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_plane_store_setup.h"

#include "mrsid/nb_lib_mg3kernel/mg3_container.h"
#include "mrsid/nb_lib_mg3kernel/mg3_imagePacket_lib/mg3_planeset_packet.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_object_database.h"

namespace Nimbrel {

Mg3PlaneStoreSetup::Mg3PlaneStoreSetup(Mg3Image& image) : m_image(&image) {}

Mg3PlaneStoreSetup::~Mg3PlaneStoreSetup() = default;

Mg3Container& Mg3PlaneStoreSetup::container() const
{
    return m_image->container();
}

Mg3ObjectDatabase* Mg3PlaneStoreSetup::database() const
{
    return container().database();
}

int32_t Mg3PlaneStoreSetup::init()
{
    Mg3Container& owner = container();
    if (const int32_t status = owner.addHandler(std::make_unique<Mg3PlanesetHandler>()); status != 0)
        return status;
    if (!m_image->info())
        return Mg3Status::kNoHandler;
    const uint32_t imageNumber = m_image->imageNumber();
    std::vector<DBObjectProxy*> found;
    if (const int32_t status = owner.findAll(
            Mg3ElementDescriptor(Mg3ElementType::kPlaneset, Mg3ElementDescriptor::kAnyValue,
                                 Mg3ElementDescriptor::kAnyValue, imageNumber, 255, 255),
            found);
        status != 0)
        return status;
    if (found.empty())
        return Mg3Status::kNoHandler;
    Mg3DbObject* object = nullptr;
    if (const int32_t status = found.front()->getObject(object, false); status != 0)
        return status;
    m_packet = dynamic_cast<Mg3PlanesetPacket*>(object);
    if (!m_packet)
        return Mg3Status::kNoHandler;
    // Header plus payload: a 16-byte header and 1000 bytes of payload give 1016. Without a
    // stream-backed length it stays -1, and the stream's end is the reader's only bound.
    if (const auto* window = dynamic_cast<const DBObjectProxyImpStream*>(&found.front()->imp());
        window && window->length() >= 0)
        m_elementLength = m_packet->descriptor().headerLength + window->length();
    m_info = std::make_unique<Mg3ImageInfo>(*m_image->info());
    m_info->planesetOrder = m_packet->order();
    m_info->planesetOrderStyle = m_packet->orderStyle();
    return Mg3Status::kSuccess;
}

int32_t Mg3PlaneStoreSetup::newPlaneStoreClient(std::unique_ptr<Mg3PlaneStoreClient>& client,
                                                KernelStream* stream, bool ownsStream)
{
    client.reset();
    if (!stream) {
        auto* streamContainer = dynamic_cast<Mg3StreamContainer*>(&container());
        stream = streamContainer ? &streamContainer->stream() : nullptr;
        ownsStream = false;
    }
    // An owned stream is deleted here because no reader has taken it yet; once the reader below
    // exists, it owns the stream and later returns need no clean-up.
    if (!m_info || !m_packet || !stream) {
        if (ownsStream)
            delete stream;
        return Mg3Status::kNoHandler;
    }
    auto reader = std::make_unique<Mg3PlanesetReader>(*m_info, *m_packet, stream, ownsStream,
                                                      m_info->hasMSEs, m_info->reservedWidth,
                                                      m_elementLength);
    if (!m_index) {
        // Band by band, the walk goes on as the reads ask: a reduced level reads the
        // coarse bands at the element's start only. Other orders are walked whole here.
        m_index = std::make_unique<Mg3PlanesetIndex>(*m_info);
        m_indexStatus = Mg3PlanesetIndex::walksBandByBand(m_packet->order()) ? m_index->begin(*reader)
                                                                              : m_index->build(*reader);
    }
    // The status is kept with the index, so after a failed start each later client gets the same
    // failure without another walk.
    if (m_indexStatus != 0)
        return m_indexStatus;
    client = std::make_unique<Mg3FilePlaneStoreClient>(*m_index, *m_info, std::move(reader));
    return Mg3Status::kSuccess;
}

}  // namespace Nimbrel
