/*
 * Opens MrSID images from a stream or a file. open() tells the generation by the first five bytes,
 * builds the matching reader and copies the reader's shared values into this object, because
 * SidImage's non-virtual getters answer from the object's own fields. A file image has no stream
 * yet when its base is built, so the base starts with null and readWorldFile() calls open() later.
 * The world file's numbers must come after open(), which would otherwise overwrite them with the
 * reader's.
 */
#include "mrsid/kit/sid_stream_image.h"

#include "mrsid/kit/compat_file_streams.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/message_catalogue.h"
#include "mrsid/mg2/mg2_image_reader.h"
#include "mrsid/nb_lib_mg3kernel/mg3_image_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Nimbrel {

namespace {

constexpr uint32_t kCannotOpenFile = makeStatus(1, 367);  // [4][2368]
constexpr uint32_t kNotMrsid = makeStatus(1, 8);          // [4][2009]
constexpr uint32_t kNewerVersion = makeStatus(1, 7);      // [4][2008]
// 2147483648 bytes, the first file size that a signed 32-bit offset cannot express.
constexpr int64_t kLargeFile = int64_t{1} << 31;
constexpr int kWorldLineBytes = 80;

}  // namespace

SidStreamImage::SidStreamImage(CompatStream& stream, int32_t memoryModel)
    : m_memoryModel(memoryModel), m_stream(&stream)
{
    open();
}

SidStreamImage::SidStreamImage(int32_t memoryModel, CompatStream* stream)
    : m_memoryModel(memoryModel), m_stream(stream)
{
}

SidStreamImage::~SidStreamImage() = default;

void SidStreamImage::open()
{
    if (!m_stream || !m_stream->isOpen())
        throw Exception(kCannotOpenFile);
    m_stream->setByteSwap(true);
    unsigned char signature[5] = {};
    if (!m_stream->seek(0, kSeekFromStart) || !m_stream->read(signature, 5) ||
        std::memcmp(signature, "msid", 4) != 0)
        throw Exception(kNotMrsid);
    // Version 2 leads to the generation 2 reader, 3 to the generation 3 reader, and 4 to
    // UnsupportedVersionException.
    const auto version = static_cast<int8_t>(signature[4]);
    m_reader.reset();
    if (version == 3) {
        // The generation 3 reader is handed the stream at its start, signature included; the
        // generation 2 reader gets it just past the five bytes read above.
        if (!m_stream->seek(0, kSeekFromStart))
            throw Exception(kCannotOpenFile);
        m_isGeneration3 = true;
        m_reader = std::make_unique<Mg3ImageReader>(*m_stream);
    } else if (version < 3) {
        m_isGeneration3 = false;
        m_reader = std::make_unique<Mg2ImageReader>(*m_stream, m_memoryModel);
    } else {
        throw UnsupportedVersionException(MessageCatalogue::getText(kNewerVersion));
    }

    const SidImage& reader = *m_reader;
    m_georeferenced = reader.hasGeoreference();
    reader.getXResolution(m_xResolution);
    reader.getYResolution(m_yResolution);
    reader.getXOrigin(m_xOrigin);
    reader.getYOrigin(m_yOrigin);
    reader.getXRotation(m_xRotation);
    reader.getYRotation(m_yRotation);
    m_dither = reader.getDither();
    m_inputTable = reader.getInputLut();
    const Pixel pixel = reader.getDefaultPixel();
    m_dynamicRangeWindow = pixel.getWindow();
    m_dynamicRangeLevel = pixel.getLevel();
    m_properties = pixel.getProperties();
    // No default samples are copied, so getDefaultData() answers null on a front image;
    // getDefaultPixel() still forwards to the reader.
    m_defaultData.reset();
}

SidFileImage::SidFileImage(const FileSpecification& file, int32_t memoryModel)
    : SidStreamImage(memoryModel, nullptr), m_file(file)
{
    m_ownedStream.reset(openStream(file));
    m_stream = m_ownedStream.get();
    readWorldFile();
}

// m_ownedStream stays empty in a copy, so the source must outlive it. Both readers work on the one
// stream and its single position.
SidFileImage::SidFileImage(const SidFileImage& source)
    : SidStreamImage(source.m_memoryModel, source.m_stream), m_file(source.m_file)
{
    readWorldFile();
}

// m_reader belongs to the base, whose members are destroyed after m_ownedStream, so without the
// reset the reader would outlive a stream this image owns.
SidFileImage::~SidFileImage()
{
    // The reader lets go of the stream before the stream goes.
    m_reader.reset();
}

// A file of 2147483647 bytes still gets CompatFileStream, one byte more gets
// CompatWin32FileStream. The pointer is released from its unique_ptr, so the caller must take
// ownership.
CompatStream* SidFileImage::openStream(const FileSpecification& file)
{
    int64_t size = -1;
    {
        CompatWin32FileStream probe;
        if (!probe.open(file.c_str(), "rb") || !probe.seek64(0, kSeekFromEnd) || !probe.tell64(size))
            throw Exception(kCannotOpenFile);
        probe.close();
    }
    std::unique_ptr<CompatStream> stream;
    if (size >= kLargeFile)
        stream = std::make_unique<CompatWin32FileStream>();
    else
        stream = std::make_unique<CompatFileStream>();
    if (!stream->open(file.c_str(), "rb"))
        throw Exception(kCannotOpenFile);
    return stream.release();
}

void SidFileImage::readWorldFile()
{
    // Reading an image's metadata leaves its stream closed; a copy opens the image again
    // on that stream.
    if (!m_stream || (!m_stream->isOpen() && !m_stream->reopen(nullptr)))
        throw Exception(kCannotOpenFile);
    m_stream->setByteSwap(true);
    if (!m_stream->seek(0, kSeekFromStart))
        throw Exception(kCannotOpenFile);
    open();

    FileSpecification world(m_file);
    // Both spellings are tried because a file system may tell upper from lower case.
    world.setExtension("SDW");
    std::FILE* in = world.open("rt");
    if (!in) {
        world.setExtension("sdw");
        in = world.open("rt");
    }
    // The world file is optional: without one the reader's georeference stands.
    if (!in)
        return;
    // The order of the file's lines: the rotations stand between the two resolutions.
    double* const targets[6] = {&m_xResolution, &m_xRotation, &m_yRotation, &m_yResolution, &m_xOrigin, &m_yOrigin};
    char line[kWorldLineBytes];
    int read = 0;
    while (read < 6 && std::fgets(line, kWorldLineBytes, in)) {
        double value = std::strtod(line, nullptr);
        // The fourth line, the y resolution, is stored without its minus sign: -2.5 becomes 2.5.
        if (read == 3 && value < 0)
            value = -value;
        *targets[read++] = value;
    }
    // Only all six numbers make the image georeferenced; otherwise the flag keeps the reader's
    // answer.
    if (read == 6)
        m_georeferenced = true;
    std::fclose(in);
}

}  // namespace Nimbrel
