/*
 * Forwards the work of writing an image to the representation the constructor creates; the two
 * compatibility queries ask codecs directly instead. A caller picks a codec, names a file or a
 * stream, has a frame created for a model and size, may set properties on it, and then writes the
 * rows. An output stream is set before createFrame, since a writer made for the stream discards
 * the existing frame.
 */
#include "imaging/core/descriptors/file_write_descriptor.h"

#include "imaging/core/codec/format_codec.h"
#include "imaging/core/descriptors/file_write_descriptor_imp.h"
#include "imaging/core/services/imaging_services.h"
#include "imaging/core/services/progress_callback_interface.h"
#include "imaging/core/values/exceptions.h"

namespace Pixa {

FileWriteDescriptorRep::~FileWriteDescriptorRep() = default;

FileWriteDescriptor::FileWriteDescriptor(ImageFormatCodec* codec) : m_rep(std::make_unique<FileWriteDescriptorImp>())
{
    m_rep->construct(codec);
}

FileWriteDescriptor::~FileWriteDescriptor() = default;

// Unlike getCompatibleCodecs this does not look at accessModes: canWrite alone decides, and a null
// codec answers false.
bool FileWriteDescriptor::isCompatible(ImageFormatCodec* codec, const DataModel& model, Size size)
{
    return codec && codec->canWrite(model, size);
}

void FileWriteDescriptor::getCompatibleCodecs(const DataModel& model, const Size& size, ImageFormatCodec**& codecs,
                                              int& count)
{
    ImagingServices* session = imagingServices();
    const int total = session ? session->codecCount() : 0;
    // One slot per listed codec, the most that can match, all null at first: with three codecs and
    // one match, count is 1 and two slots stay null. The new[] array passes to the caller, even
    // when it has no slots.
    codecs = new ImageFormatCodec*[size_t(total)]();
    count = 0;
    for (int i = 0; i < total; ++i) {
        ImageFormatCodec* codec = session->codec(i);
        const int modes = codec->accessModes();
        // An exact comparison: 0x10 and 0x11 pass, 0x01 fails, and so does a value with any
        // further bit set.
        const bool writes = modes == ImageFormatCodec::kCanWrite ||
                            modes == (ImageFormatCodec::kCanRead | ImageFormatCodec::kCanWrite);
        if (writes && codec->canWrite(model, size))
            codecs[count++] = codec;
    }
}

ImageFormatCodec* FileWriteDescriptor::formatCodec()
{
    return m_rep->formatCodec();
}

void FileWriteDescriptor::getFileSpecifier(FileSpecifier& out)
{
    m_rep->getFileSpecifier(out);
}

bool FileWriteDescriptor::setFileSpecifier(const FileSpecifier& file)
{
    return m_rep->setFileSpecifier(file);
}

void FileWriteDescriptor::setOutputStream(DataStreamInterface* stream)
{
    m_rep->setOutputStream(stream);
}

void FileWriteDescriptor::createFrame(const DataModel& model, Size size)
{
    m_rep->createFrame(model, size);
}

bool FileWriteDescriptor::readyToWrite()
{
    return m_rep->readyToWrite();
}

FormatCodecPropertySetIterator* FileWriteDescriptor::newPropertySetIterator()
{
    return m_rep->newPropertySetIterator();
}

FormatCodecPropertyInterface* FileWriteDescriptor::getProperty(const StringBuffer& name)
{
    return m_rep->getProperty(name);
}

FormatCodecPropertyInterface* FileWriteDescriptor::getProperty(int propertyId)
{
    return m_rep->getProperty(propertyId);
}

bool FileWriteDescriptor::setProperty(const FormatCodecPropertyInterface& property)
{
    return m_rep->setProperty(property);
}

bool FileWriteDescriptor::setProperties(FileReadDescriptor& source)
{
    return m_rep->setProperties(source);
}

int FileWriteDescriptor::write(RowProviderInterface* rows)
{
    return m_rep->write(rows);
}

}  // namespace Pixa
