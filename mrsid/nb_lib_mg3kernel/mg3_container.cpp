/*
 * Opens a packet database, lists the images found in it and derives each image's size and ground
 * extent. Opening fills the database through readObjects and then builds the list from its root
 * objects; searches and new handlers are refused until the database exists, and they run under the
 * container's lock. An image's init depends on an opened container: it fetches the header packet,
 * copies its image information and then sizes itself, either as a single image or as a mosaic
 * spanning every listed image.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_container.h"

#include "mrsid/nb_lib_mg3kernel/mg3_imagePacket_lib/mg3_header_packet.h"
#include "mrsid/nb_lib_mg3kernel/mg3_metadata_reader.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_basic_packets.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_metadata_database.h"

#include <algorithm>
#include <cmath>

namespace Nimbrel {

namespace {

// 2010 serves every refusal of a second open or init and of an image that cannot be had.
constexpr int32_t kRefused = Mg3Status::kNoHandler;

// Holds the container's critical section for one database call.
class Section {
public:
    explicit Section(CriticalSection& section) : m_section(section) { m_section.enter(); }
    // Leaving in the destructor releases the lock on early returns and exceptions too.
    ~Section() { m_section.leave(); }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

private:
    CriticalSection& m_section;
};

// The pixel count across an extent: its length plus one pixel, in pixels, rounded.
// False when the resolution or the extent gives no count that 32 bits hold.
bool pixelCount(double from, double to, double resolution, uint32_t& count)
{
    const double step = std::fabs(resolution);
    if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(step) || step == 0.0)
        return false;
    // The extent runs between pixel centres, so one step is added: 100 to 190 at a resolution of
    // -10 gives (90 + 10) / 10 = 10 pixels. Adding 0.5 before the floor absorbs small rounding
    // errors.
    const double pixels = std::floor((std::fabs(to - from) + step) / step + 0.5);
    // The limit must be tested before the cast, because converting a double that the integer type
    // cannot hold is undefined.
    if (!std::isfinite(pixels) || pixels > double(INT32_MAX))
        return false;
    count = uint32_t(pixels);
    return true;
}

}  // namespace

Mg3Container::Mg3Container() = default;

Mg3Container::~Mg3Container() = default;

int32_t Mg3Container::open()
{
    if (m_opened)
        return kRefused;
    // Set before the work starts, so an open that fails cannot be tried again on the same
    // container.
    m_opened = true;
    m_lock = std::make_unique<CriticalSection>();
    m_database = std::make_unique<Mg3PacketDatabase>();
    if (const int32_t status = m_database->init()) {
        // Without a database later calls are refused. When reading the objects fails instead, the
        // database stays with whatever was read.
        m_database.reset();
        return status;
    }
    if (const int32_t status = readObjects())
        return status;
    return listImages();
}

int32_t Mg3Container::listImages()
{
    m_images.clear();
    for (const DBObjectProxy* proxy : m_database->roots()) {
        const Mg3ElementDescriptor& descriptor = proxy->descriptor();
        Mg3ContentKind kind;
        if (descriptor.type == Mg3ElementType::kHeader)
            kind = Mg3ContentKind::kPackets;
        else if (descriptor.type == Mg3ElementType::kMg2Image)
            kind = Mg3ContentKind::kMg2Image;
        else
            continue;
        // The first root object of an image number decides its kind; later ones with the same
        // number add no second entry.
        const bool listed = std::any_of(m_images.begin(), m_images.end(), [&](const Mg3ImageEntry& e) {
            return e.imageNumber == descriptor.imageNumber;
        });
        if (!listed)
            m_images.push_back({descriptor.imageNumber, kind});
    }
    return Mg3Status::kSuccess;
}

// The caller's entry is left untouched when the number is not listed.
int32_t Mg3Container::findImage(uint32_t imageNumber, Mg3ImageEntry& entry) const
{
    for (const Mg3ImageEntry& listed : m_images) {
        if (listed.imageNumber == imageNumber) {
            entry = listed;
            return Mg3Status::kSuccess;
        }
    }
    return Mg3Status::kNoSuchKey;
}

// Hands out an independent copy, so the caller can search it without the container's lock. The
// caller's pointer is replaced only once everything has succeeded. Before open the result is an
// empty database, not an error.
int32_t Mg3Container::getDatabase(std::unique_ptr<Mg3PacketDatabase>& copy)
{
    auto database = std::make_unique<Mg3PacketDatabase>();
    if (const int32_t status = database->init())
        return status;
    if (m_database) {
        Section held(*m_lock);
        if (const int32_t status = database->copyFrom(nullptr, *m_database))
            return status;
        database->setVersion(m_database->version());
    }
    copy = std::move(database);
    return Mg3Status::kSuccess;
}

int32_t Mg3Container::findAll(const Mg3ElementDescriptor& pattern, std::vector<DBObjectProxy*>& found)
{
    // This test guards the lock as well: open creates the lock before the database, so where there
    // is a database there is a lock.
    if (!m_database)
        return kRefused;
    Section held(*m_lock);
    return m_database->findAll(pattern, found);
}

int32_t Mg3Container::findFirst(const Mg3ElementDescriptor& pattern, Mg3DbObject*& object)
{
    // Cleared first, so a refusal does not leave the caller with an old pointer.
    object = nullptr;
    if (!m_database)
        return kRefused;
    Section held(*m_lock);
    return m_database->getUniqueObject(pattern, nullptr, object);
}

// The handler is taken over in every case; a refused one is destroyed on return.
int32_t Mg3Container::addHandler(std::unique_ptr<Mg3ElementHandler> handler)
{
    if (!m_database)
        return kRefused;
    Section held(*m_lock);
    return m_database->addHandler(std::move(handler));
}

const Mg3FileVersion* Mg3Container::getVersion() const
{
    // The pointer leads into the container's own database, so it must not be used after the
    // container is gone.
    return m_database ? &m_database->version() : nullptr;
}

Mg3StreamContainer::~Mg3StreamContainer() = default;

int32_t Mg3StreamContainer::open()
{
    if (const int32_t status = Mg3Container::open())
        return status;
    // Taken after the base has read the objects, so this is the position where that reading left
    // the stream.
    m_end = m_stream->tell();
    return m_end < 0 ? Mg3Status::kReadFailure : Mg3Status::kSuccess;
}

int32_t Mg3StreamContainer::readObjects()
{
    return database()->read(*m_stream);
}

Mg3Image::Mg3Image(Mg3Container& container, uint32_t imageNumber, bool mosaic)
    : m_container(&container), m_imageNumber(imageNumber), m_mosaic(mosaic)
{
}

Mg3Image::~Mg3Image() = default;

int32_t Mg3Image::init()
{
    if (m_initialized)
        return kRefused;
    // As with the container, a failed init cannot be repeated.
    m_initialized = true;
    // The handlers are registered ahead of the header search below, so that they are in place when
    // it runs.
    if (const int32_t status = m_container->addHandler(std::make_unique<Mg3HeaderHandler>()))
        return status;
    if (const int32_t status = m_container->addHandler(std::make_unique<Mg3Mg2ImageHandler>()))
        return status;

    const Mg3ElementDescriptor pattern(Mg3ElementType::kHeader, Mg3ElementDescriptor::kAnyValue,
                                       Mg3ElementDescriptor::kAnyValue, m_imageNumber, 255, 255);
    Mg3DbObject* object = nullptr;
    if (const int32_t status = m_container->findFirst(pattern, object))
        return status;
    // The cast gives null for a missing object and for one of another type, so one test covers
    // both.
    m_header = dynamic_cast<Mg3HeaderPacket*>(object);
    if (!m_header || !m_header->imageInfo())
        return kRefused;
    // The image works on its own copy of the information. It must be in place before the virtual
    // size checks, which read it.
    m_info = std::make_unique<Mg3ImageInfo>(*m_header->imageInfo());
    m_geo = std::make_unique<Mg3GeoInfo>();

    // A virtual image must lie within what its numbers can describe.
    if (m_info->hasVirtualImageProps &&
        (m_info->levelsRemoved > m_info->numLevels || virtualWidth() < 0 ||
         virtualWidth() > INT32_MAX || virtualHeight() < 0 || virtualHeight() > INT32_MAX))
        return kRefused;
    return m_mosaic ? initMosaic() : initSingle();
}

int32_t Mg3Image::readGeo(uint32_t imageNumber, bool& found, Mg3GeoInfo& record)
{
    return Mg3MetadataReader::readGeoInfo(*m_container, imageNumber, found, record);
}

int32_t Mg3Image::initSingle()
{
    Mg3ImageEntry entry;
    // The entry only repeats the number already known; the call matters because it refuses an
    // image the container does not list.
    if (const int32_t status = m_container->findImage(m_imageNumber, entry))
        return status;
    bool found = false;
    // A missing georeference is no error here: found is not looked at, and only a failed read ends
    // the init.
    if (const int32_t status = readGeo(entry.imageNumber, found, *m_geo))
        return status;
    if (m_info->hasVirtualImageProps) {
        m_width = uint32_t(virtualWidth());
        m_height = uint32_t(virtualHeight());
    } else {
        m_width = m_info->width;
        m_height = m_info->height;
    }
    return Mg3Status::kSuccess;
}

int32_t Mg3Image::initMosaic()
{
    bool first = true;
    for (const Mg3ImageEntry& entry : m_container->imageList()) {
        Mg3GeoInfo record;
        bool found = false;
        if (const int32_t status = readGeo(entry.imageNumber, found, record))
            return status;
        // An image without a georeference joins as a single point at the origin with resolution 1,
        // so it merges only with images of that same resolution.
        if (!found)
            record.setExtent(0.0, 0.0, 0.0, 0.0, 1.0, 1.0);
        if (first) {
            *m_geo = record;
            first = false;
        } else if (!unionExtent(*m_geo, record)) {
            // A mosaic needs one common resolution. Two images spanning x 0 to 90 and 100 to 190
            // at resolution 10 merge to 0 to 190, which is 20 pixels wide.
            return kRefused;
        }
    }
    // Ground extents become pixels only through a usable resolution, and only while
    // 32 bits hold the count.
    if (!pixelCount(m_geo->xUL(), m_geo->xLR(), m_geo->xRes(), m_width) ||
        !pixelCount(m_geo->yUL(), m_geo->yLR(), m_geo->yRes(), m_height))
        return kRefused;
    return Mg3Status::kSuccess;
}

bool Mg3Image::unionExtent(Mg3GeoInfo& record, const Mg3GeoInfo& other)
{
    // The comparison is exact, so even a tiny difference in resolution refuses the merge.
    if (record.xRes() != other.xRes() || record.yRes() != other.yRes())
        return false;
    const double xs[] = {record.xUL(), record.xLR(), other.xUL(), other.xLR()};
    const double ys[] = {record.yUL(), record.yLR(), other.yUL(), other.yLR()};
    // The upper left corner takes the smallest x and the largest y, as y grows upwards on the
    // ground. Taking the extremes of all corners also puts a flipped extent in order.
    record.setExtent(*std::min_element(std::begin(xs), std::end(xs)),
                     *std::max_element(std::begin(ys), std::end(ys)),
                     *std::max_element(std::begin(xs), std::end(xs)),
                     *std::min_element(std::begin(ys), std::end(ys)), record.xRes(), record.yRes());
    return true;
}

uint8_t Mg3Image::bytesPerSample() const
{
    return m_info ? mg3BytesPerSample(m_info->dataType) : 0;
}

uint16_t Mg3Image::numComponents() const
{
    return m_info ? m_info->numComponents : 0;
}

uint64_t Mg3Image::byteSize() const
{
    uint64_t size = bytesPerSample();
    // Multiplies step by step and saturates: 1 byte, 3 components, 200 rows and 100 columns give
    // 60000, while a product beyond 64 bits gives the largest value instead of a wrapped small
    // one.
    for (const uint64_t factor : {uint64_t(numComponents()), uint64_t(m_height), uint64_t(m_width)})
        if (__builtin_mul_overflow(size, factor, &size))
            return UINT64_MAX;
    return size;
}

bool Mg3Image::hasVirtualProperties() const
{
    return m_info && m_info->hasVirtualImageProps;
}

uint8_t Mg3Image::numLevels() const
{
    if (!m_info)
        return 0;
    // init refuses an image with more levels removed than it has, because the narrow result would
    // wrap: 5 less 2 gives 3, but 5 less 6 would give 255.
    return hasVirtualProperties() ? uint8_t(m_info->numLevels - m_info->levelsRemoved)
                                  : m_info->numLevels;
}

// The width stored in the header, which differs from the image's own width when a virtual support
// or a mosaic sets that.
uint32_t Mg3Image::fullWidth() const
{
    return m_info ? m_info->width : 0;
}

uint32_t Mg3Image::fullHeight() const
{
    return m_info ? m_info->height : 0;
}

int64_t Mg3Image::virtualWidth() const
{
    // Both edges are inclusive, so 10 to 19 gives 10. Widening before the subtraction keeps
    // extreme edges from overflowing and lets init see a negative or oversized result and refuse
    // it.
    return m_info ? int64_t(m_info->virtualSupport.xRight) - m_info->virtualSupport.xLeft + 1 : 0;
}

int64_t Mg3Image::virtualHeight() const
{
    return m_info ? int64_t(m_info->virtualSupport.yBottom) - m_info->virtualSupport.yTop + 1 : 0;
}

Mg3ImageMetadata::Mg3ImageMetadata(Mg3Image& image)
{
    setDatabase(new Mg3MetadataDatabase(image));
}

Mg3ImageMetadata::~Mg3ImageMetadata() = default;

}  // namespace Nimbrel
