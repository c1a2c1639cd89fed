/*
 * Puts a thin public face on an implementation object: the constructors hand it their arguments,
 * and the instance calls are passed on to it. The constructors differ in how the codec is settled:
 * looked up, given by the caller, given with an identification already made, or given together
 * with a stream. An exception thrown while the implementation is set up leaves the constructor, so
 * a refused file never yields a descriptor. The codec queries, findCodec and isEncodedBy, use no
 * implementation and go to the session or the codec.
 */
#include "imaging/core/descriptors/file_read_descriptor.h"

#include "imaging/core/codec/format_codec.h"
#include "imaging/core/descriptors/file_read_descriptor_imp.h"
#include "imaging/core/services/imaging_services.h"
#include "imaging/core/services/progress_callback_interface.h"
#include "imaging/core/values/exceptions.h"

namespace Pixa {

FileReadDescriptorRep::~FileReadDescriptorRep() = default;

// The cast picks the overload: a bare nullptr would fit the constructor that takes a codec just as
// well.
FileReadDescriptor::FileReadDescriptor(const FileSpecifier& file)
    : FileReadDescriptor(file, static_cast<FindFileInterface*>(nullptr))
{
}

FileReadDescriptor::FileReadDescriptor(const FileSpecifier& file, FindFileInterface* finder)
    : m_rep(std::make_unique<FileReadDescriptorImp>())
{
    m_rep->construct(file, finder);
}

FileReadDescriptor::FileReadDescriptor(const FileSpecifier& file, ImageFormatCodec* codec)
    : FileReadDescriptor(file, codec, nullptr)
{
}

FileReadDescriptor::FileReadDescriptor(const FileSpecifier& file, ImageFormatCodec* codec, FindFileInterface* finder)
    : m_rep(std::make_unique<FileReadDescriptorImp>())
{
    m_rep->construct(file, codec, finder);
}

// Takes the answer of an earlier identifyFile as it stands, so the file is not identified again
// here. An answer of kNotThisFormat or kUnsupportedVariant makes the construction throw.
FileReadDescriptor::FileReadDescriptor(const FileSpecifier& file, ImageFormatCodec* codec, int identified)
{
    auto imp = std::make_unique<FileReadDescriptorImp>();
    imp->constructIdentified(file, codec, identified, nullptr);
    m_rep = std::move(imp);
}

FileReadDescriptor::FileReadDescriptor(ImageFormatCodec* codec, DataStreamInterface* stream)
    : m_rep(std::make_unique<FileReadDescriptorImp>())
{
    m_rep->construct(codec, stream);
}

// The copy gets an implementation of its own. Copying throws when the other descriptor was made
// from a stream or has no file.
FileReadDescriptor::FileReadDescriptor(const FileReadDescriptor& other)
    : m_rep(std::make_unique<FileReadDescriptorImp>())
{
    m_rep->constructFrom(*other.m_rep);
}

FileReadDescriptor::~FileReadDescriptor() = default;

// Without a session the answer is kNotThisFormat and codec is left as the caller set it, so it
// should be null beforehand.
int FileReadDescriptor::findCodec(const FileSpecifier& file, ImageFormatCodec*& codec)
{
    ImagingServices* session = imagingServices();
    return session ? session->findCodec(file, codec) : ImageFormatCodec::kNotThisFormat;
}

// Without a codec the question becomes whether the session finds one for the file, and the codec
// found is dropped. With a codec only that one is asked, even when there is no session; its finder
// is then null.
int FileReadDescriptor::isEncodedBy(const FileSpecifier& file, ImageFormatCodec* codec)
{
    if (!codec) {
        ImageFormatCodec* found = nullptr;
        return findCodec(file, found);
    }
    ImagingServices* session = imagingServices();
    return codec->identifyFile(file, session ? session->findFileInterface() : nullptr);
}

void FileReadDescriptor::open()
{
    m_rep->open();
}

void FileReadDescriptor::close()
{
    m_rep->close();
}

void FileReadDescriptor::getFileSpecifier(FileSpecifier& out)
{
    m_rep->getFileSpecifier(out);
}

Size FileReadDescriptor::getCurrentSize()
{
    return m_rep->getCurrentSize();
}

int FileReadDescriptor::dataOrientation()
{
    return m_rep->dataOrientation();
}

Size FileReadDescriptor::getOrientedSize()
{
    return m_rep->getOrientedSize();
}

const DataModel* FileReadDescriptor::dataModel()
{
    return m_rep->dataModel();
}

ImageFormatCodec* FileReadDescriptor::formatCodec()
{
    return m_rep->formatCodec();
}

int FileReadDescriptor::numFrames()
{
    return m_rep->numFrames();
}

int FileReadDescriptor::selectedFrame()
{
    return m_rep->selectedFrame();
}

bool FileReadDescriptor::setFrame(int index)
{
    return m_rep->setFrame(index);
}

int FileReadDescriptor::layoutType()
{
    return m_rep->layoutType();
}

FormatCodecPropertySetIterator* FileReadDescriptor::newPropertySetIterator()
{
    return m_rep->newPropertySetIterator();
}

FormatCodecPropertyInterface* FileReadDescriptor::getProperty(const StringBuffer& name)
{
    return m_rep->getProperty(name);
}

FormatCodecPropertyInterface* FileReadDescriptor::getProperty(int propertyId)
{
    return m_rep->getProperty(propertyId);
}

RowProviderInterface* FileReadDescriptor::scaledRead(const double& scale, int method)
{
    return m_rep->scaledRead(scale, method);
}

// Gives 0 when no reader can be opened, where the questions that need a frame throw instead.
int FileReadDescriptor::numFiles()
{
    return m_rep->numFiles();
}

FileSpecifier FileReadDescriptor::getChildFile(int index)
{
    return m_rep->getChildFile(index);
}

// Every constructor makes the one implementation.
FileReadDescriptorImp* FileReadDescriptor::imp() const
{
    return static_cast<FileReadDescriptorImp*>(m_rep.get());
}

}  // namespace Pixa
