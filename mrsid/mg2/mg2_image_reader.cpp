/*
 * Opens a generation 2 image: the constructor reads the metadata from the given stream, picks a
 * data decoder by memory model for a duplicate of that stream and checks its records before
 * keeping it. The version then comes from that data decoder, and createDecoder makes a new image
 * decoder on each call.
 */
#include "mrsid/mg2/mg2_image_reader.h"

#include "mrsid/kit/compat_stream.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/message_catalogue.h"
#include "mrsid/kit/stream_metadata_database.h"
#include "mrsid/mg2/mg2_block_grid.h"
#include "mrsid/mg2/mg2_image_decoder.h"

namespace Nimbrel {

namespace {

constexpr uint32_t kInvalidMemoryModel = makeStatus(1, 421);  // [4][2422]

}  // namespace

Mg2ImageReader::Mg2ImageReader(CompatStream& stream, int32_t memoryModel) : m_stream(stream)
{
    stream.close();
    std::unique_ptr<CompatStream> duplicate(stream.duplicate(nullptr));
    stream.reopen(nullptr);
    const bool keepOpen = memoryModel % 2 != 0;
    const bool cacheBlocks = memoryModel == 6 || memoryModel == 7;
    m_metadata = std::make_unique<ImageMetadata>(new StreamMetadataDatabase(stream));
    // Has to come before the data decoder is built, whose constructor takes m_dither.
    readDitherSetting();
    if (memoryModel < 0 || memoryModel > 7)
        throw Exception(kInvalidMemoryModel);
    if (!duplicate)
        throw IOException(9);
    std::unique_ptr<Mg2StreamDataDecoder> decoder;
    if (memoryModel == 2 || memoryModel == 3)
        decoder = std::make_unique<Mg2StreamDataDecoder>(duplicate.release(), m_dither, keepOpen, cacheBlocks);
    else
        decoder = std::make_unique<Mg2IndexedDataDecoder>(duplicate.release(), m_dither, keepOpen, cacheBlocks);
    decoder->beginAccess();
    decoder->requireRecordsCoverTheImage();
    decoder->endAccess();
    // Stored only once the record check has passed; the size getters dereference m_dataDecoder, so
    // it must be set before they are used.
    m_dataDecoder = std::move(decoder);
    initializeFromMetadata();
}

Mg2ImageReader::~Mg2ImageReader() = default;

uint8_t Mg2ImageReader::getVersion(SidVersion& version) const
{
    version = m_dataDecoder->getVersion();
    return version[2];
}

ImageDecoder* Mg2ImageReader::createDecoder()
{
    return new Mg2ImageDecoder(*this);
}

}  // namespace Nimbrel
