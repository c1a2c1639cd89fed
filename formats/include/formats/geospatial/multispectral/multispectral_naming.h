#pragma once
// How a multispectral band-file set is classified and named: generic, numbered, Ikonos
// and Landsat 7 sets, their reference names, buckets, bands and the Ikonos metadata file.
// Every rule works on a band file's base name: the file name without folder and extension.

#include "formats/framework/export.h"
#include "imaging/core/values/file_specifier.h"
#include "imaging/core/values/string_buffer.h"

#include <string>
#include <vector>

enum MultispectralSetType : int32_t {
    Generic = 0,
    Numbered = 1,
    Ikonos = 2,
    Landsat7 = 3,
};

namespace PixaFormats {

// The file name without folder ('/' or '\\') and extension.
TEV_FORMATS_API std::string multispectralBaseName(const Pixa::FileSpecifier& file);

TEV_FORMATS_API bool isLandsat7Name(const std::string& baseName);
TEV_FORMATS_API bool isIkonosName(const std::string& baseName);
TEV_FORMATS_API MultispectralSetType detectFileSetType(const std::vector<Pixa::FileSpecifier>& files);

TEV_FORMATS_API void baseReferenceName(const std::string& baseName, Pixa::StringBuffer& name);
TEV_FORMATS_API void ikonosReferenceName(const std::string& baseName, Pixa::StringBuffer& name);
TEV_FORMATS_API void landsat7ReferenceName(const std::string& baseName, Pixa::StringBuffer& name);

TEV_FORMATS_API void genericBucketName(const std::string& baseName, int runningNumber, Pixa::StringBuffer& name,
                                       int& number);
TEV_FORMATS_API void ikonosBucket(const std::string& baseName, Pixa::StringBuffer& name, int& number);
TEV_FORMATS_API void landsat7Bucket(const std::string& baseName, Pixa::StringBuffer& name, int& number);

TEV_FORMATS_API void genericBandName(const std::string& baseName, int runningNumber, Pixa::StringBuffer& name,
                                     int& number);
TEV_FORMATS_API void numberedBandName(const std::string& baseName, Pixa::StringBuffer& name, int& number);
TEV_FORMATS_API void ikonosBandNumber(const std::string& baseName, Pixa::StringBuffer& name, int& number);
TEV_FORMATS_API void landsat7BandNumber(const std::string& baseName, Pixa::StringBuffer& name, int& number);

// "po_", its digits and "_" of the band file, then "metadata.txt": a bare name.
TEV_FORMATS_API void ikonosMetadataFileName(const std::string& baseName, Pixa::FileSpecifier& out);

}  // namespace PixaFormats
