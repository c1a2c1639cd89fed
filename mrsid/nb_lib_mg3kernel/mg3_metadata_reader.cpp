/*
 * Gives keyed access to a container's metadata by passing each request to an edit set that open
 * creates. Until then the edit set is null, and lookups answer false while the other requests
 * return kNotOpen. The static readGeoInfo runs the whole sequence for one image: open a reader,
 * look up the key, copy the payload to memory and parse it.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_metadata_reader.h"

#include "mrsid/nb_lib_mg3kernel/mg3_container.h"
#include "mrsid/nb_lib_mg3kernel/mg3_geo_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_kernel_streams.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

namespace Nimbrel {

namespace {

constexpr uint32_t kGeoSubType = 3;

// Every call of an unopened reader finds no key.
constexpr int32_t kNotOpen = Mg3Status::kNoSuchKey;

}  // namespace

Mg3MetadataReader::Mg3MetadataReader(Mg3Container& container) : m_container(&container) {}

Mg3MetadataReader::~Mg3MetadataReader() = default;

int32_t Mg3MetadataReader::open()
{
    // Comes first so that a second open stops here, before it replaces the database and the edit
    // set in use.
    if (const int32_t status = initialize())
        return status;
    if (const int32_t status = m_container->getDatabase(m_database))
        return status;
    m_edits = std::make_unique<Mg3MetadataEditSet>(m_container);
    // The scan has to succeed before keys can be looked up, as it is what learns them from the
    // container.
    if (const int32_t status = m_edits->scan())
        return status;
    return m_edits->markAll(true);
}

bool Mg3MetadataReader::contains(const Mg3PacketKey& key) const
{
    return m_edits && m_edits->contains(key);
}

bool Mg3MetadataReader::containsSource(const Mg3PacketKey& key) const
{
    return m_edits && m_edits->containsSource(key);
}

int32_t Mg3MetadataReader::get(const Mg3PacketKey& key, KernelStream& destination)
{
    return m_edits ? m_edits->read(key, destination) : kNotOpen;
}

int32_t Mg3MetadataReader::add(const Mg3PacketKey& key, Mg3PayloadProducer* producer)
{
    return m_edits ? m_edits->add(key, producer) : kNotOpen;
}

int32_t Mg3MetadataReader::keep(const Mg3PacketKey& key)
{
    return m_edits ? m_edits->keep(key) : kNotOpen;
}

int32_t Mg3MetadataReader::replace(const Mg3PacketKey& key, Mg3PayloadProducer* producer)
{
    return m_edits ? m_edits->replace(key, producer) : kNotOpen;
}

int32_t Mg3MetadataReader::remove(const Mg3PacketKey& key)
{
    return m_edits ? m_edits->remove(key) : kNotOpen;
}

int32_t Mg3MetadataReader::commit(Mg3ObjectDatabase* destination)
{
    return m_edits ? m_edits->commit(destination) : kNotOpen;
}

int32_t Mg3MetadataReader::readGeoInfo(Mg3Container& container, uint32_t imageNumber, bool& found,
                                       Mg3GeoInfo& record)
{
    found = false;
    Mg3MetadataReader reader(container);
    if (const int32_t status = reader.open())
        return status;
    const Mg3PacketKey key{kGeoSubType, 0, imageNumber};
    if (!reader.contains(key))
        return Mg3Status::kSuccess;
    // Set before the payload is read, so found can be true beside a failing status; the record
    // counts only when the status is 0 as well.
    found = true;
    KernelStream* body = newKernelMemoryStream();
    if (!body)
        return Mg3Status::kPositionFailure;
    int32_t status = reader.get(key, *body);
    // Writing the payload leaves the stream at its end, so it goes back to the start before the
    // record is parsed.
    if (status == 0)
        status = body->seek(0, kSeekFromStart);
    if (status == 0)
        status = record.read(*body);
    // The steps above chain on the status instead of returning early, so the stream is released
    // here whether they succeed or fail.
    deleteKernelStream(body);
    return status;
}

}  // namespace Nimbrel
