#pragma once
// An image file (or stream) being written through a codec: bound to a new file, given a
// frame description from a data model and size, given properties, then handed the rows
// to write once. The handle is a thin owner of its representation.

#include "imaging/core/values/file_specifier.h"
#include "imaging/core/values/region.h"

#include <memory>

namespace Pixa {

class DataModel;
class DataStreamInterface;
class FileReadDescriptor;
class FormatCodecPropertyInterface;
class FormatCodecPropertySetIterator;
class ImageFormatCodec;
class RowProviderInterface;

class TEV_IMAGING_API FileWriteDescriptorRep {
public:
    virtual ~FileWriteDescriptorRep();
    virtual void construct(ImageFormatCodec* codec) = 0;
    virtual ImageFormatCodec* formatCodec() = 0;
    virtual void getFileSpecifier(FileSpecifier& out) = 0;
    // Creates the file, which must not exist yet; false for an empty, existing or
    // unusable name and for a codec that does not write.
    virtual bool setFileSpecifier(const FileSpecifier& file) = 0;
    virtual void setOutputStream(DataStreamInterface* stream) = 0;
    // Describes the frame to write when the codec can write the model at that size;
    // readyToWrite() tells whether it did.
    virtual void createFrame(const DataModel& model, Size size) = 0;
    virtual bool readyToWrite() = 0;
    // The frame's properties: new objects owned by the caller; null without a frame.
    virtual FormatCodecPropertySetIterator* newPropertySetIterator() = 0;
    virtual FormatCodecPropertyInterface* getProperty(const StringBuffer& name) = 0;
    virtual FormatCodecPropertyInterface* getProperty(int propertyId) = 0;
    // False when the frame cannot store it, or there is no frame.
    virtual bool setProperty(const FormatCodecPropertyInterface& property) = 0;
    // Every property of source's frame, or none: a refused one resets them all.
    virtual bool setProperties(FileReadDescriptor& source) = 0;
    // Takes rows over and writes them as the frame; the writer's result, 1 on success.
    // Codec exceptions pass through. After a failure the output is given up: the writer
    // is released, and with it what it wrote.
    virtual int write(RowProviderInterface* rows) = 0;
};

class TEV_IMAGING_API FileWriteDescriptor {
public:
    explicit FileWriteDescriptor(ImageFormatCodec* codec);
    FileWriteDescriptor(const FileWriteDescriptor&) = delete;
    FileWriteDescriptor& operator=(const FileWriteDescriptor&) = delete;
    virtual ~FileWriteDescriptor();

    static bool isCompatible(ImageFormatCodec* codec, const DataModel& model, Size size);
    // The session's codecs that write the model at that size, in session order, packed
    // into a new array the caller frees with delete[].
    static void getCompatibleCodecs(const DataModel& model, const Size& size, ImageFormatCodec**& codecs,
                                    int& count);

    ImageFormatCodec* formatCodec();
    void getFileSpecifier(FileSpecifier& out);
    bool setFileSpecifier(const FileSpecifier& file);
    void setOutputStream(DataStreamInterface* stream);
    void createFrame(const DataModel& model, Size size);
    bool readyToWrite();
    FormatCodecPropertySetIterator* newPropertySetIterator();
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name);
    FormatCodecPropertyInterface* getProperty(int propertyId);
    bool setProperty(const FormatCodecPropertyInterface& property);
    bool setProperties(FileReadDescriptor& source);
    int write(RowProviderInterface* rows);

private:
    std::unique_ptr<FileWriteDescriptorRep> m_rep;
};

}  // namespace Pixa
