#pragma once
// The kit image of a generation 3 file: opens the container on the caller's stream, takes
// image 0 of it (the whole mosaic when it holds several) and fills the kit's shared values
// from the image's description, georeference and metadata, all in the constructor.
// Decoders made from it point into its image and stream and must go first.

#include "mrsid/kit/sid_image.h"

#include <memory>

namespace Nimbrel {

class CompatStream;
class CompatStreamAdapter;
class Mg3ContainerImage;
class Mg3ImageMetadata;
class Mg3StreamContainer;

class Mg3ImageReader : public SidImage {
public:
    // The stream stays the caller's and must outlive the reader. Failing container or
    // image statuses throw as mg3StatusToException gives them; sample widths other than 8
    // and 16 bits, and images whose colour space and component count disagree, throw
    // UnsupportedImageFormatException.
    explicit Mg3ImageReader(CompatStream& stream);
    ~Mg3ImageReader() override;

    int32_t getWidth() const override { return int32_t(m_width); }
    int32_t getHeight() const override { return int32_t(m_height); }
    int32_t getNumBands() const override { return m_colorSpace.getNumSamples(); }
    int32_t getNumLevels() const override;
    uint8_t getVersion(SidVersion& version) const override;
    const ImageMetadata& getMetadata() const override;
    // A new, initialised decoder, or null when it cannot be set up.
    ImageDecoder* createDecoder() override;
    // Everything was read by the constructor.
    void initializeFromMetadata() override {}

    Mg3ContainerImage& image() const { return *m_image; }
    CompatStream& stream() const { return *m_stream; }

private:
    void readDataType();
    void readGeoreferenceOf();
    void readNoData();

    // Declared so that the metadata goes before the image, the image before the container
    // and the container before the adapter it reads from.
    std::unique_ptr<CompatStreamAdapter> m_adapter;
    std::unique_ptr<Mg3StreamContainer> m_container;
    std::unique_ptr<Mg3ContainerImage> m_image;
    CompatStream* m_stream;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    ColorSpace m_colorSpace;
    std::unique_ptr<Mg3ImageMetadata> m_metadata;
};

}  // namespace Nimbrel
