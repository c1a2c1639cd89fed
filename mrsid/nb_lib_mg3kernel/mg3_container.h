#pragma once
// A generation 3 container and its images. The container owns the element database read
// from its stream and the list of the image numbers it holds; an image is one number of
// it with its information record, its georeference and its pixel size, or in mosaic mode
// the union of every image's ground extent.

#include "mrsid/kit/image_metadata.h"
#include "mrsid/kit/locks.h"
#include "mrsid/nb_lib_mg3kernel/mg3_geo_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_packet_database.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Nimbrel {

class Mg3HeaderPacket;

struct Mg3ImageEntry {
    uint32_t imageNumber = 0;
    Mg3ContentKind kind = Mg3ContentKind::kPackets;
    bool operator==(const Mg3ImageEntry&) const = default;
};

class Mg3Container {
public:
    Mg3Container();
    Mg3Container(const Mg3Container&) = delete;
    Mg3Container& operator=(const Mg3Container&) = delete;
    virtual ~Mg3Container();

    // Reads the elements and lists the images, each number with the kind of its first
    // Header or MG2Image element. 2010 the second time; the database's statuses pass.
    virtual int32_t open();

    bool hasSeveralImages() const { return m_images.size() > 1; }
    // 2009 when the number is not listed.
    int32_t findImage(uint32_t imageNumber, Mg3ImageEntry& entry) const;
    // A new database with its own handlers holding copies of this one's elements.
    int32_t getDatabase(std::unique_ptr<Mg3PacketDatabase>& copy);
    // The matching elements in database order.
    int32_t findAll(const Mg3ElementDescriptor& pattern, std::vector<DBObjectProxy*>& found);
    // The loaded object of the only matching element; null (status 0) for none or several.
    int32_t findFirst(const Mg3ElementDescriptor& pattern, Mg3DbObject*& object);
    int32_t addHandler(std::unique_ptr<Mg3ElementHandler> handler);
    // The version of the file header; null before open.
    const Mg3FileVersion* getVersion() const;

    const std::vector<Mg3ImageEntry>& imageList() const { return m_images; }
    Mg3PacketDatabase* database() const { return m_database.get(); }

protected:
    // The file header and the elements into the database.
    virtual int32_t readObjects() = 0;

private:
    int32_t listImages();

    std::unique_ptr<Mg3PacketDatabase> m_database;
    bool m_opened = false;
    std::vector<Mg3ImageEntry> m_images;
    std::unique_ptr<CriticalSection> m_lock;
};

// The container of a kernel stream, which must outlive it.
class Mg3StreamContainer : public Mg3Container {
public:
    explicit Mg3StreamContainer(KernelStream& stream) : m_stream(&stream) {}
    ~Mg3StreamContainer() override;

    // Also records where the stream stands afterwards: 2001 when it cannot tell.
    int32_t open() override;
    KernelStream& stream() const { return *m_stream; }
    int64_t endPosition() const { return m_end; }

protected:
    int32_t readObjects() override;

private:
    KernelStream* m_stream;
    int64_t m_end = 0;
};

class Mg3Image {
public:
    // The container is not owned and must outlive the image.
    Mg3Image(Mg3Container& container, uint32_t imageNumber, bool mosaic);
    Mg3Image(const Mg3Image&) = delete;
    Mg3Image& operator=(const Mg3Image&) = delete;
    virtual ~Mg3Image();

    // Finds the image's Header element and georeference. 2010 the second time, without
    // a Header element for the number, for mosaic images of different resolutions, and
    // for sizes that 32 bits cannot hold; 2009 for a number the container does not list.
    virtual int32_t init();

    // The extent of both when their resolutions are equal; false and nothing changed
    // otherwise.
    static bool unionExtent(Mg3GeoInfo& record, const Mg3GeoInfo& other);

    const Mg3ImageInfo* info() const { return m_info.get(); }
    Mg3HeaderPacket* headerPacket() const { return m_header; }
    Mg3Container& container() const { return *m_container; }
    const Mg3GeoInfo* geo() const { return m_geo.get(); }
    uint32_t imageNumber() const { return m_imageNumber; }
    bool isMosaic() const { return m_mosaic; }
    bool isInitialized() const { return m_initialized; }

    bool hasGeoData() const { return m_geo && m_geo->hasGeoData(); }
    bool hasTransparentPixel() const { return m_geo && m_geo->hasTransPixel(); }
    const Mg3PixelValue* transparentPixel() const { return m_geo ? m_geo->transPixel() : nullptr; }
    bool hasBackgroundPixel() const { return m_geo && m_geo->hasBackPixel(); }
    const Mg3PixelValue* backgroundPixel() const { return m_geo ? m_geo->backPixel() : nullptr; }
    double xResolution() const { return m_geo ? m_geo->xRes() : 0.0; }
    double yResolution() const { return m_geo ? m_geo->yRes() : 0.0; }
    double xUpperLeft() const { return m_geo ? m_geo->xUL() : 0.0; }
    double yUpperLeft() const { return m_geo ? m_geo->yUL() : 0.0; }
    double xLowerRight() const { return m_geo ? m_geo->xLR() : 0.0; }
    double yLowerRight() const { return m_geo ? m_geo->yLR() : 0.0; }

    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }
    uint8_t bytesPerSample() const;
    uint16_t numComponents() const;
    // Of the image at full size; saturates rather than wrap.
    uint64_t byteSize() const;
    bool hasVirtualProperties() const;
    // Without the levels a virtual image has removed.
    uint8_t numLevels() const;
    uint32_t fullWidth() const;
    uint32_t fullHeight() const;
    // Of the virtual support; 0 before init.
    int64_t virtualWidth() const;
    int64_t virtualHeight() const;
    const Mg3FileVersion* version() const { return m_container->getVersion(); }

private:
    int32_t initSingle();
    int32_t initMosaic();
    // The number's georeference, or none when the container has no such element.
    int32_t readGeo(uint32_t imageNumber, bool& found, Mg3GeoInfo& record);

    Mg3Container* m_container;
    bool m_initialized = false;
    uint32_t m_imageNumber;
    std::unique_ptr<Mg3ImageInfo> m_info;
    Mg3HeaderPacket* m_header = nullptr;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    std::unique_ptr<Mg3GeoInfo> m_geo;
    bool m_mosaic;
};

class Mg3ContainerImage : public Mg3Image {
public:
    Mg3ContainerImage(Mg3Container& container, uint32_t imageNumber, bool mosaic)
        : Mg3Image(container, imageNumber, mosaic), m_ownContainer(&container)
    {
    }
    int32_t init() override { return Mg3Image::init(); }
    Mg3Container& getContainer() const { return *m_ownContainer; }

private:
    Mg3Container* m_ownContainer;
};

// The kit metadata of an image: the records of the container's classical packet. Throws
// Exception [4][2423] when the packet cannot be read.
class Mg3ImageMetadata : public ImageMetadata {
public:
    explicit Mg3ImageMetadata(Mg3Image& image);
    ~Mg3ImageMetadata() override;
};

}  // namespace Nimbrel
