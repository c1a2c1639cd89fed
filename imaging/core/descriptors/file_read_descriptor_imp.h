#pragma once
// The read descriptor's one representation. Besides the descriptor's operations it gives
// the tiled images and the file-backed paging systems the frame itself and the reads
// that frames may offer: regions, sub-sampled regions and reduced sizes.
//
// Every operation that needs the frame opens the file again when it was closed, and
// throws FileDescriptorException (kDescriptorNoOpenFrame) when no frame can be opened.
// Every open, of the descriptor and of each copy of it, reads the file the first open
// read (its kept file), or nothing: never another file put under the name since.

#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/services/kept_file.h"

#include <cstdint>
#include <memory>

namespace Pixa {

class ReadImageFileInterface;
class ReadImageFileFrameInterface;
class ReadRowProviderImp;

class TEV_IMAGING_API FileReadDescriptorImp : public FileReadDescriptorRep {
public:
    // What hasCapability() is asked about.
    enum Capability : int32_t {
        kAnyRead = 0,
        kDirectTileReads = 1,   // the frame is a DirectTileReadInterface
        kSubSampledReads = 2,   // the frame is a SubSamplingInterface
        kSubRegionReads = 3,    // its row iterators are SubRegionRowIteratorInterfaces
        kAssociationProperty = 4,
    };

    FileReadDescriptorImp();
    FileReadDescriptorImp(const FileReadDescriptorImp&) = delete;
    FileReadDescriptorImp& operator=(const FileReadDescriptorImp&) = delete;

    void constructFrom(const FileReadDescriptorRep& other) override;
    void construct(ImageFormatCodec* codec, DataStreamInterface* stream) override;
    void construct(const FileSpecifier& file, ImageFormatCodec* codec, FindFileInterface* finder) override;
    void construct(const FileSpecifier& file, FindFileInterface* finder) override;
    // As by the codec, whose identification of the file (its identifyFile answer) was had
    // already: the file is not identified again.
    void constructIdentified(const FileSpecifier& file, ImageFormatCodec* codec, int identified,
                             FindFileInterface* finder);
    void open() override;
    void close() override;
    void getFileSpecifier(FileSpecifier& out) override;
    Size getCurrentSize() override;
    int dataOrientation() override;
    Size getOrientedSize() override;
    const DataModel* dataModel() override;
    ImageFormatCodec* formatCodec() override;
    int numFrames() override;
    int selectedFrame() override;
    bool setFrame(int index) override;
    int layoutType() override;
    FormatCodecPropertySetIterator* newPropertySetIterator() override;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    FormatCodecPropertyInterface* getProperty(int propertyId) override;
    RowProviderInterface* read() override;
    RowProviderInterface* scaledRead(const double& scale, int method) override;
    int numFiles() override;
    FileSpecifier getChildFile(int index) override;
    ~FileReadDescriptorImp() override;

    // The open frame, owned by the descriptor.
    ReadImageFileFrameInterface* frame();
    bool hasCapability(int kind);
    bool isStreaming() const { return m_streaming; }
    // The file the descriptor reads, as its first open found it; null over a stream, or
    // when the name led to no regular file.
    const std::shared_ptr<KeptFile>& keptFile() const { return m_kept; }
    // The pixels were all read (an image holds them): the kept file's descriptor goes,
    // and so do the open frame and its reader, which reopen by the name on demand, and
    // read the file only while the name leads to it as it was.
    void releaseFile();

    // New providers of the region of size at origin, as stored; the region is clamped
    // to the frame. Null when the frame's row iterators cannot read regions (or reduce
    // them, for the second). The rows carry model, or the frame's when it is null.
    RowProviderInterface* readRegion(const Size& size, const Offset& origin, const DataModel* model = nullptr);
    RowProviderInterface* readSubSampledRegion(const Size& size, const Offset& origin, const Size& outputSize,
                                               const DataModel* model = nullptr);
    // The frame's proposal of decodable sizes around wanted; false when it has none or
    // cannot decode reduced sizes.
    bool nearestSubSampling(const Size& fullSize, const Size& wanted, Size& below, Size& atLeast);

private:
    ReadRowProviderImp* keptRows(ReadRowProviderImp* rows) const;
    ReadImageFileInterface* openReader();
    ReadImageFileFrameInterface& openFrame();
    RowProviderInterface* regionRows(const Size& size, const Offset& origin, const Size* outputSize,
                                     const DataModel* model);

    std::unique_ptr<FileSpecifier> m_file;  // null over a stream
    std::shared_ptr<KeptFile> m_kept;       // shared by the copies
    ImageFormatCodec* m_codec = nullptr;     // the session's
    std::unique_ptr<ReadImageFileInterface> m_reader;
    std::unique_ptr<ReadImageFileFrameInterface> m_frame;
    std::unique_ptr<DataModel> m_dataModel;
    int32_t m_frameIndex = -1;
    bool m_streaming = false;
};

}  // namespace Pixa
