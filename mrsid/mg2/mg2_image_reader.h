#pragma once
// The kit image of a generation 2 stream: sizes, bands and levels from the stream's
// header, georeference and the other image values from its classical metadata, and a
// decoder per scene.

#include "mrsid/kit/image_metadata.h"
#include "mrsid/kit/sid_image.h"
#include "mrsid/mg2/mg2_data_decoder.h"

#include <memory>

namespace Nimbrel {

class CompatStream;

class Mg2ImageReader : public SidImage {
public:
    // Memory models 0 to 7 choose the data decoder (2 and 3 read records in file order,
    // the others through a block grid), whether it keeps its stream open (odd models)
    // and whether it caches records (6 and 7). Another model throws Exception with
    // [4][2422] once the metadata has been read; the header's and the metadata's
    // failures pass through.
    Mg2ImageReader(CompatStream& stream, int32_t memoryModel);
    ~Mg2ImageReader() override;

    int32_t getWidth() const override { return int32_t(m_dataDecoder->getWidth()); }
    int32_t getHeight() const override { return int32_t(m_dataDecoder->getHeight()); }
    int32_t getNumBands() const override { return int32_t(m_dataDecoder->getNumBands()); }
    int32_t getNumLevels() const override { return int32_t(m_dataDecoder->getNumLevels()); }
    bool reservedFlag() const { return false; }
    uint8_t getVersion(SidVersion& version) const override;
    const ImageMetadata& getMetadata() const override { return *m_metadata; }
    void* getInternalImage() const override { return m_dataDecoder.get(); }
    Mg2DataDecoder& getDataDecoder() const { return *m_dataDecoder; }
    // The stream the image was opened on; the data decoder reads a duplicate of it.
    CompatStream& getStream() const { return m_stream; }
    ImageDecoder* createDecoder() override;

private:
    CompatStream& m_stream;
    std::unique_ptr<ImageMetadata> m_metadata;
    std::unique_ptr<Mg2DataDecoder> m_dataDecoder;
};

}  // namespace Nimbrel
