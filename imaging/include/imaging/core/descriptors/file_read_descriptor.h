#pragma once
// An image file opened for reading: the codec that reads it, one open frame and that
// frame's data model, and the row pipelines that deliver its pixels. The handle is a thin
// owner of its representation; FileReadDescriptorImp is the only one.

#include "imaging/core/values/exceptions.h"
#include "imaging/core/values/file_specifier.h"
#include "imaging/core/values/region.h"

#include <cstdint>
#include <memory>

namespace Pixa {

class DataModel;
class DataStreamInterface;
class FileReadDescriptorImp;
class FindFileInterface;
class FormatCodecPropertyInterface;
class FormatCodecPropertySetIterator;
class ImageFormatCodec;
class RowProviderInterface;

class TEV_IMAGING_API FileReadDescriptorRep {
public:
    // What layoutType() answers.
    enum LayoutType : int32_t {
        kRowLayout = 0,         // rows of the whole frame
        kTileLayout = 1,        // the frame hands out its tiles
        kSubSampledLayout = 2,  // the frame decodes reduced sizes
        kStreamLayout = 5,      // read from a byte stream
    };

    virtual void constructFrom(const FileReadDescriptorRep& other) = 0;
    virtual void construct(ImageFormatCodec* codec, DataStreamInterface* stream) = 0;
    virtual void construct(const FileSpecifier& file, ImageFormatCodec* codec, FindFileInterface* finder) = 0;
    virtual void construct(const FileSpecifier& file, FindFileInterface* finder) = 0;
    // Opens the reader when none is open, else the selected frame when it is closed.
    virtual void open() = 0;
    // Releases the file; name, codec, model and selected frame stay for the next open.
    virtual void close() = 0;
    virtual void getFileSpecifier(FileSpecifier& out) = 0;
    // Size as stored, and as shown once the stored orientation is undone.
    virtual Size getCurrentSize() = 0;
    virtual int dataOrientation() = 0;
    virtual Size getOrientedSize() = 0;
    // The selected frame's model, owned by the descriptor; null before one is selected.
    virtual const DataModel* dataModel() = 0;
    virtual ImageFormatCodec* formatCodec() = 0;
    virtual int numFrames() = 0;
    // -1 until a frame is selected.
    virtual int selectedFrame() = 0;
    // False when the frame cannot be opened; the descriptor then keeps the frame it had.
    virtual bool setFrame(int index) = 0;
    virtual int layoutType() = 0;
    // New objects, owned by the caller.
    virtual FormatCodecPropertySetIterator* newPropertySetIterator() = 0;
    virtual FormatCodecPropertyInterface* getProperty(const StringBuffer& name) = 0;
    virtual FormatCodecPropertyInterface* getProperty(int propertyId) = 0;
    // A new provider of the whole frame in stored orientation, owned by the caller.
    virtual RowProviderInterface* read() = 0;
    // A new provider of the whole frame scaled by scale (each side truncated, at least
    // one pixel) with resampling method 0 (nearest neighbour) to 6, upright. Frames that
    // decode reduced sizes are asked for the nearest one first. Null when the frame's
    // reduced reads fail.
    virtual RowProviderInterface* scaledRead(const double& scale, int method) = 0;
    virtual int numFiles() = 0;
    virtual FileSpecifier getChildFile(int index) = 0;
    virtual ~FileReadDescriptorRep();
};

class TEV_IMAGING_API FileReadDescriptor {
public:
    // By name, through the session's codec lookup. Construction throws
    // FileDescriptorException when no codec reads the file.
    explicit FileReadDescriptor(const FileSpecifier& file);
    FileReadDescriptor(const FileSpecifier& file, FindFileInterface* finder);
    FileReadDescriptor(const FileSpecifier& file, ImageFormatCodec* codec);
    FileReadDescriptor(const FileSpecifier& file, ImageFormatCodec* codec, FindFileInterface* finder);
    // By the codec findCodec gave, with the answer it gave: the file is not identified
    // again.
    FileReadDescriptor(const FileSpecifier& file, ImageFormatCodec* codec, int identified);
    // Over a stream the caller keeps open; without stream support in the codec the
    // descriptor has no reader.
    FileReadDescriptor(ImageFormatCodec* codec, DataStreamInterface* stream);
    // Opens a reader of its own, so the copy may serve another thread. A descriptor over
    // a stream cannot be copied.
    FileReadDescriptor(const FileReadDescriptor& other);
    FileReadDescriptor& operator=(const FileReadDescriptor&) = delete;
    ~FileReadDescriptor();

    // The session's codec for the file, with the lookup's identification answer.
    static int findCodec(const FileSpecifier& file, ImageFormatCodec*& codec);
    // 0 when codec reads the file; with a null codec, the session's lookup answers.
    static int isEncodedBy(const FileSpecifier& file, ImageFormatCodec* codec);

    void open();
    void close();
    void getFileSpecifier(FileSpecifier& out);
    Size getCurrentSize();
    int dataOrientation();
    Size getOrientedSize();
    const DataModel* dataModel();
    ImageFormatCodec* formatCodec();
    int numFrames();
    int selectedFrame();
    bool setFrame(int index);
    int layoutType();
    FormatCodecPropertySetIterator* newPropertySetIterator();
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name);
    FormatCodecPropertyInterface* getProperty(int propertyId);
    RowProviderInterface* scaledRead(const double& scale, int method);
    int numFiles();
    FileSpecifier getChildFile(int index);

    // The representation, for the images and paging systems built over the descriptor.
    FileReadDescriptorImp* imp() const;

private:
    std::unique_ptr<FileReadDescriptorRep> m_rep;
};

}  // namespace Pixa
