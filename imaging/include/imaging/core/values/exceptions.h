#pragma once
// The library's exceptions. They are allocated with new and thrown as pointers; whoever
// catches one owns it (see PixaExceptionPtr and catchPixa below).

#include "imaging/core/values/string_buffer.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace Pixa {

class TEV_IMAGING_API PIXAException {
public:
    PIXAException();
    explicit PIXAException(const StringBuffer& message);
    PIXAException(const PIXAException& other);

    virtual ~PIXAException();
    virtual const StringBuffer& getMessage() const;

private:
    StringBuffer m_message;
};

// The common shape of every concrete exception: a message and an integer code.
class TEV_IMAGING_API PIXACodedException : public PIXAException {
public:
    PIXACodedException(const StringBuffer& message, int error);
    PIXACodedException(const PIXACodedException& other);
    ~PIXACodedException() override;

    virtual int getError() const;

private:
    int32_t m_error;
};

#define PIXA_DECLARE_EXCEPTION(Name)                                        \
    class TEV_IMAGING_API Name : public PIXACodedException {                \
    public:                                                                 \
        Name(const StringBuffer& message, int error);                       \
        Name(const Name& other);                                            \
        ~Name() override;                                                   \
    }

// Each class is followed by the codes the library throws it with.

PIXA_DECLARE_EXCEPTION(PIXASettingsException);
enum PIXASettingsError : int32_t {
    kSettingsImagesLoaded = 0,  // "Must be called before loading any images"
};

PIXA_DECLARE_EXCEPTION(SystemException);
enum SystemError : int32_t {
    kSystemInvalidPageVolume = 2,  // "Invalid Page Volume"
};

PIXA_DECLARE_EXCEPTION(FileIOException);
enum FileIOError : int32_t {
    kFileIOPathNotFound = 1,     // "Unable to create temporary file", by the paging codes below
    kFileIOAccessDenied = 3,
    kFileIOWriteProtected = 9,
    kFileIOOtherFailure = 10,
    kFileIOCannotWrite = 5,      // the codec library cannot create or write a side file
};

PIXA_DECLARE_EXCEPTION(TemporaryFilePagingSystemException);
enum TemporaryFilePagingError : int32_t {
    kPagingPathNotFound = 0,     // "Unable to create file: <path>" or "Unable to create file."
    kPagingAccessDenied = 1,
    kPagingWriteProtected = 2,
    kPagingOtherFailure = 3,     // also "Page not allocated."
};

PIXA_DECLARE_EXCEPTION(ImageConstructionException);
enum ImageConstructionError : int32_t {
    kConstructionTileSize = 0,     // "TiledImage::construct": tile size not for the model
    kConstructionClearColor = 1,   // the clear colour's type is not the model's pixel type
    kConstructionEmptySize = 2,    // width or height below 1, or no data model
    kConstructionNotTiled = 3,     // also "Image::Image", "Image::operator="
    kConstructionSourceBusy = 4,   // the source image's read lock is not to be had at once
    kConstructionNoPages = 5,      // no page allocation
    kConstructionNoPixels = 7,     // no pixel buffer
};

PIXA_DECLARE_EXCEPTION(ImageException);
enum ImageError : int32_t {
    kImageRegionOutOfBounds = 0,   // "Image::createContext/read/paste: Region Out Of Bounds"
    kImageNoConversion = 1,        // paste, blend, setDataModel
    kImageNoReactors = 2,          // "StaticImage::addReactor", "StaticImage::removeReactor"
    kImageNotRgb = 3,              // "TiledImage:blend", "StaticImage:blend"
    kImageClearColorType = 4,      // setClearColor
};

PIXA_DECLARE_EXCEPTION(ImageContextException);
enum ImageContextError : int32_t {
    kTileAlreadyAllocated = 0,  // "Tile Already Allocated"
    kReadOnlyContext = 1,       // "Attempted Write with a ReadOnly Context"
    kOutOfBounds = 2,           // "Out of bounds request"
    kImageDeleted = 3,          // "Invalid implementation. The image has been deleted."
};

// Its codes are ImageFilter::Error, beside the filter base that throws them.
PIXA_DECLARE_EXCEPTION(ImageFilterException);

PIXA_DECLARE_EXCEPTION(RgbPaletteModelException);
enum RgbPaletteModelError : int32_t {
    kPaletteInvalidEntries = 0,  // "Attempt to set/get invalid palette entries"
};

PIXA_DECLARE_EXCEPTION(FileDescriptorException);
enum FileDescriptorError : int32_t {
    kDescriptorNotThisFormat = 4,       // "FileReadDescriptorImp::construct": the codec refuses the file
    kDescriptorUnsupportedVariant = 5,  // "FileReadDescriptorImp::construct"
    kDescriptorNoOpenFrame = 6,         // "FileReadDescriptorImp::frame": no frame can be opened
    kDescriptorNotCopyable = 7,         // "FileReadDescriptor::FileReadDescriptor"
    kDescriptorNoCodec = 8,             // "FileReadDescriptorImp::construct": no name, or no codec reads it
};

// The codes shared by the codecs; a codec may add its own above them.
PIXA_DECLARE_EXCEPTION(FormatCodecException);
enum FormatCodecError : int32_t {
    kCodecNullParameter = 0,             // "NULL parameter", "Invalid Frame Attributes"
    kCodecRequiredPropertiesNotSet = 1,  // "Required Properties Not Set"
    kCodecInvalidRowIterator = 2,        // "Invalid RowIterator dimensions"
    kCodecRowIteratorMismatch = 3,       // "RowIterator-Set Parameters mismatch"
    kCodecParametersMismatch = 4,        // "Parameters Set mismatch"
    kCodecMultipleFrames = 5,            // "<format> does not support multiple frames"
    kCodecInvalidColorModel = 6,         // "Invalid Color Model"
    kCodecInvalidBitsPerPixel = 7,       // "Invalid Bits Per Pixel"
    kCodecCorruptImage = 8,              // "Corrupt image file"
    kCodecInvalidSize = 9,               // PCX: rows or columns outside 1 to 65536
    kCodecWriteFailed = 10,              // "Write file error"
};

#undef PIXA_DECLARE_EXCEPTION

// Throws a new exception of class E with an ASCII message and a code.
template <class E>
[[noreturn]] void throwPixa(const char* message, int error)
{
    throw new E(AsciiStringBuffer(message), error);
}

using PixaExceptionPtr = std::unique_ptr<PIXAException>;

// The code of a caught exception; -1 for the bare base class.
inline int errorOf(const PIXAException& e)
{
    const auto* coded = dynamic_cast<const PIXACodedException*>(&e);
    return coded ? coded->getError() : -1;
}

// Runs f and hands back, owned, the library exception it threw (null when none).
template <class F>
PixaExceptionPtr catchPixa(F&& f)
{
    try {
        std::forward<F>(f)();
    } catch (PIXAException* e) {
        return PixaExceptionPtr(e);
    }
    return nullptr;
}

}  // namespace Pixa
