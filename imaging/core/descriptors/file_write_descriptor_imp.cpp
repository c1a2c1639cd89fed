/*
 * Drives a codec's writer through one output: the writer is opened with the codec, bound to a file
 * or replaced by one for a stream, and asked for a frame that is filled in from a data model.
 * Property calls go to that frame and answer null or false while there is none. Writing wraps the
 * caller's rows in an iterator the codec pulls from, and a failed write drops both frame and
 * writer.
 */
#include "imaging/core/descriptors/file_write_descriptor_imp.h"

#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/codec/row_provider_to_row_iterator.h"
#include "imaging/core/codec/streaming_codec_p.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/pipeline/row_provider.h"

#include <array>

namespace Pixa {
namespace {

// The palette as the codecs take it: red, green, blue triples.
void describePalette(const RgbPaletteModel& palette, WriteImageFileFrameInterface& frame)
{
    const int count = palette.numEntries();
    if (count <= 0)
        return;
    // Both buffers have room for kMaxEntries colors, so count must not exceed it.
    std::array<RgbColor, RgbPaletteModel::kMaxEntries> colors;
    palette.getEntries(0, count, colors.data());
    std::array<unsigned char, 3 * RgbPaletteModel::kMaxEntries> rgb;
    for (int i = 0; i < count; ++i) {
        // Entry 2 fills bytes 6, 7 and 8.
        rgb[3 * i] = colors[i].red;
        rgb[3 * i + 1] = colors[i].green;
        rgb[3 * i + 2] = colors[i].blue;
    }
    // The pointer given to setPalette carries no length, so the count goes first; rgb lives only
    // until this function returns.
    frame.setNumPaletteEntries(count);
    frame.setPalette(rgb.data());
}

void describeFrame(const DataModel& model, Size size, WriteImageFileFrameInterface& frame)
{
    frame.setSize(size.height, size.width);
    frame.setBitsPerPixel(DataModelAttributes::bitsPerPixel(model.basicPixelType()));
    frame.setBitsUsed(model.bitsUsed());
    frame.setDataModelType(model.dataModelType());
    if (model.dataModelType() == DataModelAttributes::kPaletteModel)
        if (const auto* palette = dynamic_cast<const RgbPaletteModel*>(&model))
            describePalette(*palette, frame);
}

}  // namespace

FileWriteDescriptorImp::FileWriteDescriptorImp() = default;

// Members go in reverse order of declaration, so the frame is destroyed before the writer that
// created it, as in releaseWriter.
FileWriteDescriptorImp::~FileWriteDescriptorImp() = default;

void FileWriteDescriptorImp::construct(ImageFormatCodec* codec)
{
    m_codec = codec;
    m_writer.reset(codec ? codec->openForWrite() : nullptr);
}

ImageFormatCodec* FileWriteDescriptorImp::formatCodec()
{
    return m_codec;
}

void FileWriteDescriptorImp::getFileSpecifier(FileSpecifier& out)
{
    out = m_file;
}

bool FileWriteDescriptorImp::setFileSpecifier(const FileSpecifier& file)
{
    // m_file changes only once the writer has accepted the file, so a refused name leaves the
    // previous one in place.
    if (file.string().isEmpty() || !m_writer || !m_writer->openFile(file))
        return false;
    m_file = file;
    return true;
}

void FileWriteDescriptorImp::setOutputStream(DataStreamInterface* stream)
{
    m_stream = stream;
    m_streaming = true;
    ImageFormatCodecStreamingInterface* streaming = streamingInterfaceOf(m_codec);
    if (!streaming)
        return;
    m_frame.reset();
    m_writer.reset(streaming->openForWrite(stream));
}

void FileWriteDescriptorImp::createFrame(const DataModel& model, Size size)
{
    // The old frame goes first, so after a refused model or size readyToWrite answers false
    // instead of describing the earlier image.
    m_frame.reset();
    if (!m_writer || !m_codec->canWrite(model, size))
        return;
    // Held locally until described: if a setter throws, m_frame stays null and no half-described
    // frame is kept.
    std::unique_ptr<WriteImageFileFrameInterface> frame(m_writer->createFrame());
    if (frame)
        describeFrame(model, size, *frame);
    m_frame = std::move(frame);
}

bool FileWriteDescriptorImp::readyToWrite()
{
    return m_frame && m_frame->isComplete();
}

FormatCodecPropertySetIterator* FileWriteDescriptorImp::newPropertySetIterator()
{
    return m_frame ? m_frame->newPropertySetIterator() : nullptr;
}

FormatCodecPropertyInterface* FileWriteDescriptorImp::getProperty(const StringBuffer& name)
{
    return m_frame ? m_frame->getProperty(name) : nullptr;
}

FormatCodecPropertyInterface* FileWriteDescriptorImp::getProperty(int propertyId)
{
    return m_frame ? m_frame->getPropertyByKind(propertyId) : nullptr;
}

bool FileWriteDescriptorImp::setProperty(const FormatCodecPropertyInterface& property)
{
    return m_frame && m_frame->setProperty(property);
}

bool FileWriteDescriptorImp::setProperties(FileReadDescriptor& source)
{
    if (!m_frame)
        return false;
    const std::unique_ptr<FormatCodecPropertySetIterator> properties(source.newPropertySetIterator());
    if (!properties)
        return false;
    // The first refused property resets the frame's properties and ends the copy; null entries are
    // skipped, and an empty list counts as success.
    for (properties->start(); !properties->endOfList(); properties->step()) {
        const FormatCodecPropertyInterface* property = properties->current();
        if (property && !m_frame->setProperty(*property)) {
            m_frame->resetProperties();
            return false;
        }
    }
    return true;
}

int FileWriteDescriptorImp::write(RowProviderInterface* rows)
{
    // Ownership of rows is taken at once, so the caller gives them up even when there is no writer
    // and the answer is 0.
    std::unique_ptr<RowProviderInterface> source(rows);
    std::unique_ptr<RowProviderToRowIterator> iterator(new RowProviderToRowIterator(source.release()));
    if (!m_writer)
        return 0;
    int result = 0;
    try {
        result = m_writer->writeFrame(m_frame.get(), iterator.get());
    } catch (...) {
        // Unwinding would destroy the iterator only after releaseWriter; the explicit reset lets
        // the rows go before the writer on this path too.
        iterator.reset();
        releaseWriter();
        throw;
    }
    iterator.reset();
    // Only 1 is success. After any other result, further writes return 0 until construct or
    // setOutputStream installs a new writer.
    if (result != 1)
        releaseWriter();
    return result;
}

// The codecs' writers delete an output that holds no complete frame when they go; the
// descriptor writes once, so a failed write leaves nothing worth keeping.
void FileWriteDescriptorImp::releaseWriter()
{
    m_frame.reset();
    m_writer.reset();
}

}  // namespace Pixa
