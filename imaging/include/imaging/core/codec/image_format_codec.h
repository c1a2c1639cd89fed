#pragma once
// A file format as the library sees it: what it reads and writes, how it names itself,
// and the readers and writers it hands out.

#include "imaging/core/export.h"
#include "imaging/core/values/data_model.h"
#include "imaging/core/values/file_specifier.h"
#include "imaging/core/values/region.h"
#include "imaging/core/values/string_buffer.h"

#include <cstdint>

namespace Pixa {

class ReadImageFileInterface;
class FindFileInterface;
class WriteImageFileInterface;
class FormatCodecPropertyInterface;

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

}  // namespace Pixa
