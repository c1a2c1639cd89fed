#pragma once
// The front images through which callers open MrSID images. SidStreamImage recognises the
// signature and version of a kit stream and forwards to the generation 2 or 3 reader it
// creates; SidFileImage opens the stream for a file and lets the file's world file
// (extension "SDW") replace the image's georeference.

#include "mrsid/kit/file_specification.h"
#include "mrsid/kit/sid_image.h"

#include <memory>

namespace Nimbrel {

class CompatStream;

class SidStreamImage : public SidImage {
public:
    // The stream stays the caller's. Throws Exception with [4][2368] for a closed stream,
    // [4][2009] without the signature, UnsupportedVersionException with [4][2008] for a
    // version this kit has no reader for; the readers' failures pass through.
    SidStreamImage(CompatStream& stream, int32_t memoryModel);
    ~SidStreamImage() override;

    int32_t getWidth() const override { return m_reader->getWidth(); }
    int32_t getHeight() const override { return m_reader->getHeight(); }
    int32_t getNumBands() const override { return m_reader->getNumBands(); }
    int32_t getNumLevels() const override { return m_reader->getNumLevels(); }
    Pixel getDefaultPixel() const override { return m_reader->getDefaultPixel(); }
    uint8_t getVersion(SidVersion& version) const override { return m_reader->getVersion(version); }
    const ImageMetadata& getMetadata() const override { return m_reader->getMetadata(); }
    void* getInternalImage() const override { return m_reader->getInternalImage(); }
    ImageDecoder* createDecoder() override { return m_reader->createDecoder(); }

    bool isGeneration3() const { return m_isGeneration3; }
    int32_t getMemoryModel() const { return m_memoryModel; }
    CompatStream& getStream() const { return *m_stream; }
    SidImage& getReader() const { return *m_reader; }

protected:
    // Stores both without opening.
    SidStreamImage(int32_t memoryModel, CompatStream* stream);
    void open();

    int32_t m_memoryModel;
    CompatStream* m_stream;
    bool m_isGeneration3 = false;
    std::unique_ptr<SidImage> m_reader;
};

class SidFileImage : public SidStreamImage {
public:
    // Throws Exception with [4][2368] for a file that does not open, and the stream
    // image's failures.
    SidFileImage(const FileSpecification& file, int32_t memoryModel);
    // Shares the source's stream, which stays the source's.
    SidFileImage(const SidFileImage& source);
    ~SidFileImage() override;

    const FileSpecification& getFileSpecification() const { return m_file; }

private:
    static CompatStream* openStream(const FileSpecification& file);
    void readWorldFile();

    FileSpecification m_file;
    std::unique_ptr<CompatStream> m_ownedStream;
};

}  // namespace Nimbrel
