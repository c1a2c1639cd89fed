#include "formats/raster/tiff/tiff_format_codec.h"

#include "formats/framework/codec_frame.h"
#include "formats/framework/correlation_set.h"
#include "formats/framework/module_functions.h"
#include "formats/raster/tiff/tiff_handle_p.h"
#include "formats/raster/tiff/tiff_pixel_layout_p.h"
#include "formats/raster/tiff/tiff_read_file.h"
#include "formats/raster/tiff/tiff_write_file.h"

#include <tiffio.h>

#include <climits>
#include <iterator>

namespace {

constexpr int32_t kTiffFormatTexts[] = {14103, 14104};
// The names of the codec's own properties, in the order supportsProperty tries them.
constexpr int32_t kTiffPropertyNames[] = {
    14147, 14149, 14151, 14153, 14155, 14157, 14159, 14161,
    14133, 14139, 14145, 14175, 14180,
};
// By property kind 0-15; 0: the kind has no name of its own.
constexpr int32_t kKindNames[] = {
    0, 14171, 14133, 14147, 14149, 14161, 14139, 14145,
    14151, 14153, 14155, 14157, 14159, 0, 14175, 14180,
};

const PixaFormats::CodecIdentity kTiffIdentity = {
    .versionText = ",2,0,1,0,0510,TiffFormatCodec,PIXABUILD",
    .accessModes = 0x11,
    .outputProbe = PixaFormats::OutputProbe::kCreateRealFiles,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0, 1, 2, 3, 4, 5}),
    .propertyIds = PixaFormats::codeSet({2, 3, 4, 5, 6}),
    .formatTextIds = kTiffFormatTexts,
    .descriptionId = 14100,
    .notesId = 14101,
    .extraTextId = 14102,
    .propertyNameIds = kTiffPropertyNames,
};

// Whether the codec reads the current directory: one whose pixels a row iterator
// delivers. A directory it could only describe would open and then read as nothing.
bool isUsableDirectory(TIFF* tif)
{
    uint16_t compression = COMPRESSION_NONE;
    uint32_t subfileType = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SUBFILETYPE, &subfileType);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (bitsPerSample == 8 && samples != 1 && compression == COMPRESSION_PACKBITS)
        return false;
    // Masks of several samples are no images; single-sample ones read as gray.
    const bool image = samples == 1 || subfileType == 0 || (subfileType & FILETYPE_PAGE) != 0;
    return samples >= 1 && image && PixaFormats::describeDirectory(tif).path != PixaFormats::TiffReadPath::kNone;
}

}  // namespace

TiffFormatCodec::TiffFormatCodec() : CommonFormatCodec(kTiffIdentity) {}

TiffFormatCodec::~TiffFormatCodec() = default;

int TiffFormatCodec::identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*)
{
    if (!PixaFormats::namesRealFile(file))
        return kNotThisFormat;
    const PixaFormats::TiffHandle tif = PixaFormats::openTiff(PixaFormats::nativePath(file));
    // A file that begins as a TIFF (or BigTIFF) does and still does not open is one whose
    // first directory is not there: damaged, or cut short.
    if (!tif)
        return PixaFormats::identifyFileWith(file, [](const PixaFormats::FileHandle& handle) {
            unsigned char header[4] = {};
            if (!handle.readExactly(0, header, sizeof header))
                return kNotThisFormat;
            const bool little = header[0] == 'I' && header[1] == 'I' && header[3] == 0 &&
                                (header[2] == 42 || header[2] == 43);
            const bool big = header[0] == 'M' && header[1] == 'M' && header[2] == 0 &&
                             (header[3] == 42 || header[3] == 43);
            return little || big ? kDamaged : kNotThisFormat;
        });
    do {
        if (isUsableDirectory(tif.get()))
            return kIdentified;
    } while (TIFFReadDirectory(tif.get()));
    return kUnsupportedVariant;
}

bool TiffFormatCodec::canWrite(const Pixa::DataModel& model, Pixa::Size size)
{
    const auto basic = model.basicPixelType();
    return size.width > 0 && size.height > 0 && size.width != INT_MAX && size.height != INT_MAX &&
           model.dataModelType() != Pixa::DataModelAttributes::kGeneric &&
           basic != Pixa::DataModelAttributes::kSixteenBit && basic != Pixa::DataModelAttributes::kSixtyFourBit;
}

Pixa::ReadImageFileInterface* TiffFormatCodec::openForRead(const Pixa::FileSpecifier& file,
                                                           Pixa::FindFileInterface* finder)
{
    return new TiffReadFile(this, file, PixaFormats::openCorrelations(this, file, finder));
}

Pixa::ReadImageFileInterface* TiffFormatCodec::openForReadFrom(const Pixa::ReadImageFileInterface& open)
{
    if (const auto* same = dynamic_cast<const TiffReadFile*>(&open))
        return new TiffReadFile(*same);
    return CommonFormatCodec::openForReadFrom(open);
}

Pixa::WriteImageFileInterface* TiffFormatCodec::openForWrite()
{
    return new TiffWriteFile(this);
}

bool TiffFormatCodec::propertyKindName(int kind, Pixa::StringBuffer& name)
{
    if (kind < 0 || kind >= int(std::size(kKindNames)))
        return false;
    if (kKindNames[kind] != 0)
        loadResourceString(kKindNames[kind], name);
    return true;
}
