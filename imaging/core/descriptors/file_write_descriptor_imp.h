#pragma once
// The write descriptor's one representation: the codec's writer and the frame it
// describes.

#include "imaging/core/descriptors/file_write_descriptor.h"

#include <memory>

namespace Pixa {

class WriteImageFileInterface;
class WriteImageFileFrameInterface;

class TEV_IMAGING_API FileWriteDescriptorImp : public FileWriteDescriptorRep {
public:
    FileWriteDescriptorImp();
    FileWriteDescriptorImp(const FileWriteDescriptorImp&) = delete;
    FileWriteDescriptorImp& operator=(const FileWriteDescriptorImp&) = delete;
    ~FileWriteDescriptorImp() override;

    void construct(ImageFormatCodec* codec) override;
    ImageFormatCodec* formatCodec() override;
    void getFileSpecifier(FileSpecifier& out) override;
    bool setFileSpecifier(const FileSpecifier& file) override;
    // With a codec that writes streams the writer is replaced by one bound to stream;
    // a frame described for the old writer goes with it.
    void setOutputStream(DataStreamInterface* stream) override;
    void createFrame(const DataModel& model, Size size) override;
    bool readyToWrite() override;
    FormatCodecPropertySetIterator* newPropertySetIterator() override;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    FormatCodecPropertyInterface* getProperty(int propertyId) override;
    bool setProperty(const FormatCodecPropertyInterface& property) override;
    bool setProperties(FileReadDescriptor& source) override;
    int write(RowProviderInterface* rows) override;

private:
    void releaseWriter();

    ImageFormatCodec* m_codec = nullptr;  // the session's
    FileSpecifier m_file;
    DataStreamInterface* m_stream = nullptr;  // the caller's
    std::unique_ptr<WriteImageFileInterface> m_writer;
    std::unique_ptr<WriteImageFileFrameInterface> m_frame;
    bool m_streaming = false;
};

}  // namespace Pixa
