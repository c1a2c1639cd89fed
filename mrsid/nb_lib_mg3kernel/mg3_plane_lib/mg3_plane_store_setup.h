#pragma once
// What a decode of one image needs of its Planeset: the packet found in the container,
// a copy of the image information that carries the Planeset's order and style, and the
// file plane store built over an index of the chunks.

#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_planeset_index.h"

#include <cstdint>
#include <memory>

namespace Nimbrel {

class Mg3Container;
class Mg3Image;
class Mg3ObjectDatabase;
class Mg3PlanesetPacket;
class KernelStream;

class Mg3PlaneStoreSetup {
public:
    // The image (and its container) must outlive the setup.
    explicit Mg3PlaneStoreSetup(Mg3Image& image);
    Mg3PlaneStoreSetup(const Mg3PlaneStoreSetup&) = delete;
    Mg3PlaneStoreSetup& operator=(const Mg3PlaneStoreSetup&) = delete;
    virtual ~Mg3PlaneStoreSetup();

    // Registers the Planeset handler with the container, finds the image's Planeset
    // (2010 without one) and copies the image information with the Planeset's order and
    // style; 0 or the first failing status.
    virtual int32_t init();

    // A file plane store over the stream (the container's own when null), with the index
    // built on first use: 0, or 2010 before init or without a stream, or the index's
    // status (2001, 2009, 2014).
    int32_t newPlaneStoreClient(std::unique_ptr<Mg3PlaneStoreClient>& client,
                                KernelStream* stream = nullptr, bool ownsStream = false);

    const Mg3ImageInfo* imageInfo() const { return m_info.get(); }
    Mg3Image& image() const { return *m_image; }
    Mg3Container& container() const;
    Mg3ObjectDatabase* database() const;
    Mg3PlanesetPacket* planesetPacket() const { return m_packet; }

private:
    Mg3Image* m_image;
    std::unique_ptr<Mg3ImageInfo> m_info;
    Mg3PlanesetPacket* m_packet = nullptr;
    // The element's header and payload, or -1 when its end is the stream's.
    int64_t m_elementLength = -1;
    std::unique_ptr<Mg3PlanesetIndex> m_index;
    int32_t m_indexStatus = 0;
};

}  // namespace Nimbrel
