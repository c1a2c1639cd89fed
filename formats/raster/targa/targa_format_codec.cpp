/*
 * Connects Targa identification, reading and writing to the codec interface, leaving header checks
 * and pixel work to the functions and classes it calls. Reader and writer are created with this
 * codec's pointer. Opening for writing does not consult canWrite, so a caller has to ask it first.
 */
#include "formats/raster/targa/targa_format_codec.h"

#include "formats/framework/correlation_set.h"
#include "formats/raster/targa/targa_header_p.h"
#include "formats/raster/targa/targa_read_file.h"
#include "formats/raster/targa/targa_write_file.h"

using Pixa::DataModelAttributes;

namespace {

constexpr int32_t kTargaFormatTexts[] = {13103};

const PixaFormats::CodecIdentity kTargaIdentity = {
    .versionText = ",2,0,1,0,0510,TargaFormatCodec,PIXABUILD",
    .accessModes = 0x11,
    .outputProbe = PixaFormats::OutputProbe::kCreate,
    .lateProbe = true,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0}),
    .propertyIds = PixaFormats::codeSet({7}),
    .formatTextIds = kTargaFormatTexts,
    .descriptionId = 13100,
    .notesId = 13101,
    .extraTextId = 13102,
};

}  // namespace

TargaFormatCodec::TargaFormatCodec() : CommonFormatCodec(kTargaIdentity) {}

TargaFormatCodec::~TargaFormatCodec() = default;

int TargaFormatCodec::identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*)
{
    // The probe checks the header without loading the palette, and the finder plays no part.
    return PixaFormats::identifyFileWith(file, PixaFormats::identifyTarga);
}

bool TargaFormatCodec::canWrite(const Pixa::DataModel& model, Pixa::Size size)
{
    // The upper limit is one below 65535, the largest value a 16-bit size field of the header can
    // hold.
    if (size.width < 1 || size.width > 65534 || size.height < 1 || size.height > 65534)
        return false;
    const auto basic = model.basicPixelType();
    // Colour must come as 32-bit pixels, palette and gray as 8-bit ones; other models, bitonal
    // among them, are refused.
    switch (model.dataModelType()) {
    case DataModelAttributes::kRgbModel:
        return basic == DataModelAttributes::kThirtyTwoBit;
    case DataModelAttributes::kPaletteModel:
    case DataModelAttributes::kGrayModel:
        return basic == DataModelAttributes::kEightBit;
    default:
        return false;
    }
}

Pixa::ReadImageFileInterface* TargaFormatCodec::openForRead(const Pixa::FileSpecifier& file,
                                                            Pixa::FindFileInterface* finder)
{
    return new TargaReadFile(this, file, PixaFormats::openCorrelations(this, file, finder));
}

Pixa::WriteImageFileInterface* TargaFormatCodec::openForWrite()
{
    return new TargaWriteFile(this);
}
