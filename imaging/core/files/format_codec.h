#pragma once
// The seam between the imaging library and the codec library: every file format is one
// ImageFormatCodec; readers, frames, row iterators and writers are handed out by it.
// Optional capabilities are separate interfaces found by dynamic_cast.
//
// Across this seam sizes put the height first and region corners are (row, column).
// Objects returned by open, create and property getters belong to the caller; codecs
// belong to the codec library and are only listed by the session.

#include "imaging/core/values/data_model.h"
#include "imaging/core/values/file_specifier.h"
#include "imaging/core/values/region.h"

#include <cstdint>

namespace Pixa {

class DataBuffer;
class FormatCodecPropertyInterface;
class FormatCodecPropertySetIterator;
class ReadImageFileInterface;
class ReadImageFileFrameInterface;
class WriteImageFileInterface;
class WriteImageFileFrameInterface;
class RowIteratorInterface;
class DataStreamInterface;
class FindFileInterface;

class TEV_IMAGING_API ImageFormatCodec {
public:
    // Bits of accessModes().
    enum AccessMode : int32_t { kCanRead = 0x01, kCanWrite = 0x10 };
    // Answers of identifyFile().
    enum Identification : int32_t {
        kIdentified = 0,
        kUnsupportedVariant = 1,
        kNotThisFormat = 2,
        kDamaged = 3,
    };
    // The one feature code the library asks about: reading and writing byte streams.
    static constexpr int kFeatureStreaming = 6;

    virtual ~ImageFormatCodec();
    virtual int getCodecVersion(int& major, int& minor, int& build) = 0;
    virtual void getApiVersion(int& major, int& minor) = 0;
    virtual int accessModes() = 0;
    virtual bool canCreateFile(const FileSpecifier& file) = 0;
    virtual bool isLateProbe() = 0;
    virtual bool usesCompanionFiles() = 0;
    virtual bool isMultispectral() = 0;
    virtual bool supportsFeature(int feature) = 0;
    virtual bool supportsProperty(int propertyId, const FormatCodecPropertyInterface* property) = 0;
    virtual int numFormatTexts() = 0;
    virtual void getFormatText(int index, StringBuffer& text) = 0;
    virtual void getFormatDescription(StringBuffer& text) = 0;
    virtual void getFormatNotes(StringBuffer& text) = 0;
    virtual void getExtraText(StringBuffer& text) = 0;
    virtual int identifyFile(const FileSpecifier& file, FindFileInterface* finder) = 0;
    virtual bool canWrite(const DataModel& model, Size size) = 0;
    virtual ReadImageFileInterface* openForRead(const FileSpecifier& file, FindFileInterface* finder) = 0;
    virtual ReadImageFileInterface* openForRead(const FileSpecifier& file) = 0;
    virtual WriteImageFileInterface* openForWrite() = 0;
    virtual ReadImageFileInterface* openForReadFrom(const ReadImageFileInterface& open) = 0;
};

// The per-codec version object of the codec library.
class TEV_IMAGING_API FormatCodecApiVersionInterface {
public:
    virtual ~FormatCodecApiVersionInterface();
    virtual int majorVersion() = 0;
    virtual int minorVersion() = 0;
};

// Second base of the codecs that read and write byte streams.
class TEV_IMAGING_API ImageFormatCodecStreamingInterface {
public:
    virtual ~ImageFormatCodecStreamingInterface();
    virtual ReadImageFileInterface* openForRead(DataStreamInterface* stream) = 0;
    virtual WriteImageFileInterface* openForWrite(DataStreamInterface* stream) = 0;
};

class TEV_IMAGING_API ReadImageFileInterface {
public:
    virtual ~ReadImageFileInterface();
    virtual ImageFormatCodec* formatCodec() = 0;
    virtual const FileSpecifier& fileSpecifier() const = 0;
    virtual int numFiles() = 0;
    virtual FileSpecifier getFile(int index) = 0;
    virtual int numFrames() = 0;
    virtual ReadImageFileFrameInterface* openFrame(int index) = 0;
};

class TEV_IMAGING_API ReadImageFileFrameInterface {
public:
    virtual ~ReadImageFileFrameInterface();
    virtual int frameNumber() = 0;
    virtual void getSize(int& height, int& width) = 0;
    virtual int dataModelType() = 0;
    virtual DataModelAttributes::PixelType pixelType() = 0;
    virtual int bitsPerPixel() = 0;
    // Bit 0: stored rows run right to left; bit 1: bottom to top; bit 2: rows are columns.
    virtual int orientation() = 0;
    virtual int numPaletteEntries() = 0;
    virtual void getPalette(int count, unsigned char* rgb) = 0;
    virtual RowIteratorInterface* createRowIterator() = 0;
    virtual bool isTiled(int& tileHeight, int& tileWidth) = 0;
    virtual FormatCodecPropertySetIterator* createPropertySetIterator() = 0;
    virtual FormatCodecPropertyInterface* getProperty(const StringBuffer& name) = 0;
    virtual FormatCodecPropertyInterface* getPropertyByKind(int propertyId) = 0;
};

// Rows of one frame, top to bottom in stored order: start, then readRow for each row
// and nextRow while rows remain, then finish.
class TEV_IMAGING_API RowIteratorInterface {
public:
    virtual ~RowIteratorInterface();
    virtual int bytesPerRow() = 0;
    virtual void readRow(DataBuffer& row) = 0;
    // False asks the caller to stop (writers carry a progress answer this way).
    virtual bool nextRow() = 0;
    virtual int numRows() = 0;
    virtual int rowLength() = 0;
    virtual void start() = 0;
    virtual void finish() = 0;
};

class TEV_IMAGING_API SubRegionRowIteratorInterface : public RowIteratorInterface {
public:
    ~SubRegionRowIteratorInterface() override;
    virtual void resetRegion() = 0;
    virtual void setStart(int row, int column) = 0;
    virtual void getStart(int& row, int& column) = 0;
    virtual void setEnd(int lastRow, int lastColumn) = 0;
    virtual void getEnd(int& lastRow, int& lastColumn) = 0;
};

class TEV_IMAGING_API SubSamplingRowIteratorInterface : public SubRegionRowIteratorInterface {
public:
    ~SubSamplingRowIteratorInterface() override;
    virtual void setSubSampling(const Size& outputSize) = 0;
    virtual void clearSubSampling() = 0;
};

// A frame that can decode reduced sizes directly.
class TEV_IMAGING_API SubSamplingInterface {
public:
    virtual ~SubSamplingInterface();
    virtual bool nearestSubSampling(const Size& fullSize, const Size& wanted, Size& below,
                                    Size& atLeast) = 0;
};

// A frame stored in square tiles that can hand them out directly.
class TEV_IMAGING_API DirectTileReadInterface {
public:
    virtual ~DirectTileReadInterface();
    // The square tile edge in pixels, 0 when the tiles are not square or there are none.
    virtual int tileEdge(int requestedEdge) = 0;
    // Decodes one tile in the library's pixel layout; false on a read error.
    virtual bool readTile(int tileRow, int tileColumn, unsigned char* buffer) = 0;
};

class TEV_IMAGING_API DataStreamInterface {
public:
    enum Mode : int32_t { kRead = 1, kWrite = 2 };

    virtual ~DataStreamInterface();
    virtual void read(int count, void* buffer, int& bytesRead) = 0;
    virtual bool write(int count, const void* buffer) = 0;
    virtual bool open(int mode) = 0;
    virtual bool rewind() = 0;
    virtual void close() = 0;
};

// Supplied by callers of multi-file formats: hands out companion files.
class TEV_IMAGING_API FindFileInterface {
public:
    virtual ~FindFileInterface();
    virtual bool findNext(const ImageFormatCodec* codec, const FileSpecifier& file,
                          const StringBuffer& pattern, FileSpecifier& next) = 0;
    virtual bool check(intptr_t a, intptr_t b, intptr_t c, intptr_t d) = 0;
};

// Supplied by the host: room for the paging system when every volume is full.
class TEV_IMAGING_API AddPagingVolumeInterface {
public:
    virtual ~AddPagingVolumeInterface();
    // True with the path of the new volume file and its size limit; false refuses.
    virtual bool requestVolume(int bytesNeeded, FileSpecifier& file, int64_t& maxBytes) = 0;
};

class TEV_IMAGING_API WriteImageFileInterface {
public:
    virtual ~WriteImageFileInterface();
    virtual WriteImageFileFrameInterface* createFrame() = 0;
    virtual ImageFormatCodec* formatCodec() = 0;
    // Binds the writer to a new file; an existing file is never overwritten.
    virtual bool openFile(const FileSpecifier& file) = 0;
    virtual const FileSpecifier& fileSpecifier() const = 0;
    virtual int numFiles() = 0;
    virtual FileSpecifier getFile(int index) = 0;
    // Writes one frame from every row of the iterator; 1 on success.
    virtual int writeFrame(WriteImageFileFrameInterface* frame, RowIteratorInterface* rows) = 0;
};

class TEV_IMAGING_API WriteImageFileFrameInterface {
public:
    virtual ~WriteImageFileFrameInterface();
    virtual void setSize(int height, int width) = 0;
    virtual void setDataModelType(int type) = 0;
    // Storage bits of the basic pixel type, then the significant ones.
    virtual void setBitsPerPixel(int bits) = 0;
    virtual void setBitsUsed(int bits) = 0;
    virtual void setNumPaletteEntries(int count) = 0;
    virtual void setPalette(const unsigned char* rgb) = 0;
    virtual FormatCodecPropertySetIterator* newPropertySetIterator() = 0;
    virtual FormatCodecPropertyInterface* getProperty(const StringBuffer& name) = 0;
    virtual FormatCodecPropertyInterface* getPropertyByKind(int propertyId) = 0;
    virtual bool setProperty(const FormatCodecPropertyInterface& property) = 0;
    virtual void resetProperties() = 0;
    virtual bool isComplete() = 0;
};

}  // namespace Pixa
