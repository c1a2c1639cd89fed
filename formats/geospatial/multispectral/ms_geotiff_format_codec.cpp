/*
 * Presents a set of TIFF files, one band to a file, as a single read-only multispectral image by
 * laying band-set naming rules over an inner TIFF codec. Identification, and the properties not
 * answered here, go to that inner codec, which may be null. A read file made by openForRead calls
 * back while it gathers bands: detectFileSetType classifies the files first, and the resulting set
 * type then picks the branch in the bucket, band and reference naming methods.
 */
#include "formats/geospatial/multispectral/ms_geotiff_format_codec.h"

#include "formats/framework/module_functions.h"
#include "formats/geospatial/multispectral/ms_read_file.h"
#include "formats/geospatial/multispectral/multispectral_file_set.h"
#include "formats/raster/tiff/tiff_format_codec.h"

namespace {

constexpr int32_t kMsFormatTexts[] = {18103, 18104};
constexpr int kMetadataName = 18113;
constexpr int kMetadataPropertyType = 100;

// MsMultiFileReadFile gathers bands only from a codec that reports both late probing and companion
// files, so the two settings belong together.
const PixaFormats::CodecIdentity kMsIdentity = {
    .versionText = ",2,0,1,0,0510,MsGeoTiffFormatCodec,PIXABUILD",
    .accessModes = 0x01,
    .outputProbe = PixaFormats::OutputProbe::kCreate,
    .lateProbe = true,
    .companionFiles = true,
    .features = PixaFormats::codeSet({0, 2, 3}),
    .propertyIds = 0,
    .formatTextIds = kMsFormatTexts,
    .descriptionId = 18100,
    .notesId = 18101,
    .extraTextId = 18102,
};

// The inner TIFF codec, kept only when it speaks interface version 2.
std::unique_ptr<Pixa::ImageFormatCodec> makeTiffCodec()
{
    auto codec = std::make_unique<TiffFormatCodec>();
    int major = 0;
    int minor = 0;
    // Only the major number decides. On a mismatch the null result makes identifyFile answer
    // kNotThisFormat and leaves no band readable.
    codec->getApiVersion(major, minor);
    return major == PixaFormats::kApiMajorVersion ? std::move(codec) : nullptr;
}

}  // namespace

MsMultiFileFormatCodec::MsMultiFileFormatCodec(const PixaFormats::CodecIdentity& identity,
                                               std::unique_ptr<Pixa::ImageFormatCodec> codec)
    : CommonFormatCodec(identity), m_codec(std::move(codec))
{
}

MsMultiFileFormatCodec::~MsMultiFileFormatCodec() = default;

bool MsMultiFileFormatCodec::isMultispectral()
{
    return true;
}

int MsMultiFileFormatCodec::identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder)
{
    // Looks at the one file given, not at its set. MsMultiFileReadFile::openFrame calls this again
    // for a band file, with a null finder.
    return m_codec ? m_codec->identifyFile(file, finder) : kNotThisFormat;
}

bool MsMultiFileFormatCodec::canWrite(const Pixa::DataModel&, Pixa::Size)
{
    return false;
}

Pixa::WriteImageFileInterface* MsMultiFileFormatCodec::openForWrite()
{
    return nullptr;
}

MsGeoTiffFormatCodec::MsGeoTiffFormatCodec() : MsMultiFileFormatCodec(kMsIdentity, makeTiffCodec()) {}

MsGeoTiffFormatCodec::~MsGeoTiffFormatCodec() = default;

TiffFormatCodec* MsGeoTiffFormatCodec::tiffCodec() const
{
    // The cast holds because the constructor passes in only what makeTiffCodec returns, a
    // TiffFormatCodec or null.
    return static_cast<TiffFormatCodec*>(codec());
}

bool MsGeoTiffFormatCodec::supportsProperty(int propertyId, const Pixa::FormatCodecPropertyInterface* property)
{
    // A codec property is told apart by its name: resource 18113 also names the Ikonos metadata
    // property, so that one is claimed here. Another name falls through to the TIFF codec.
    if (propertyId == Pixa::FormatCodecPropertyInterface::kCodecProperty) {
        if (!property)
            return false;
        Pixa::StringBuffer name;
        loadResourceString(kMetadataName, name);
        if (Pixa::stringBuffersEqual(name, property->getName()))
            return true;
    }
    return codec() && codec()->supportsProperty(propertyId, property);
}

Pixa::ReadImageFileInterface* MsGeoTiffFormatCodec::openForRead(const Pixa::FileSpecifier& file,
                                                                Pixa::FindFileInterface* finder)
{
    // The caller owns the reader, which keeps a pointer to this codec, so the codec has to outlive
    // it.
    return new MsGeoTiffReadFile(this, file, finder);
}

Pixa::ReadImageFileInterface* MsGeoTiffFormatCodec::openForReadFrom(const Pixa::ReadImageFileInterface& open)
{
    // Copying carries over the gathered bands without searching again, which works only from the
    // same reader type; another type gives null.
    const auto* same = dynamic_cast<const MsGeoTiffReadFile*>(&open);
    return same ? new MsGeoTiffReadFile(*same) : nullptr;
}

MultispectralFileSet* MsGeoTiffFormatCodec::createFileSet()
{
    return new MsGeoTiffFileSet(this);
}

void MsGeoTiffFormatCodec::bucketNameForSetType(int setType, int runningNumber, const Pixa::FileSpecifier& bandFile,
                                                double, double, Pixa::StringBuffer& name, int& number)
{
    const std::string base = PixaFormats::multispectralBaseName(bandFile);
    // Ikonos and Landsat 7 names carry their own bucket, while the other two types depend on the
    // running number. An unlisted type leaves name and number as the caller set them.
    switch (setType) {
    case Generic:
    case Numbered: PixaFormats::genericBucketName(base, runningNumber, name, number); break;
    case Ikonos: PixaFormats::ikonosBucket(base, name, number); break;
    case Landsat7: PixaFormats::landsat7Bucket(base, name, number); break;
    default: break;
    }
}

void MsGeoTiffFormatCodec::bandNameForSetType(int setType, int runningNumber, const Pixa::FileSpecifier& bandFile,
                                              Pixa::StringBuffer& name, int& number)
{
    const std::string base = PixaFormats::multispectralBaseName(bandFile);
    // Numbered differs from Generic here, though not for buckets: its band number comes from the
    // file name, not from the running number.
    switch (setType) {
    case Generic: PixaFormats::genericBandName(base, runningNumber, name, number); break;
    case Numbered: PixaFormats::numberedBandName(base, name, number); break;
    case Ikonos: PixaFormats::ikonosBandNumber(base, name, number); break;
    case Landsat7: PixaFormats::landsat7BandNumber(base, name, number); break;
    default: break;
    }
}

void MsGeoTiffFormatCodec::referenceNameForSetType(int setType, const Pixa::FileSpecifier* firstFile,
                                                   Pixa::StringBuffer& name)
{
    // A null first file is treated as an empty base name.
    const std::string base = firstFile ? PixaFormats::multispectralBaseName(*firstFile) : std::string();
    switch (setType) {
    case Generic:
    case Numbered: PixaFormats::baseReferenceName(base, name); break;
    case Ikonos: PixaFormats::ikonosReferenceName(base, name); break;
    case Landsat7: PixaFormats::landsat7ReferenceName(base, name); break;
    default: break;
    }
}

MultispectralSetType MsGeoTiffFormatCodec::detectFileSetType(const std::vector<Pixa::FileSpecifier>& files)
{
    // The namespace prefix is needed: unqualified, the name would find this method and recurse.
    return PixaFormats::detectFileSetType(files);
}

bool MsGeoTiffFormatCodec::getPropertyName(int propertyType, Pixa::StringBuffer& text)
{
    // This type is answered even without an inner codec; the others then give false.
    if (propertyType == kMetadataPropertyType) {
        loadResourceString(kMetadataName, text);
        return true;
    }
    return tiffCodec() && tiffCodec()->propertyKindName(propertyType, text);
}
