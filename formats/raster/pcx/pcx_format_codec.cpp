/*
 * Connects the PCX header check, reader and writer to the common codec framework. Identification
 * translates the result of readPcxHeader into the codec's answer codes and keeps nothing, since
 * the header is local to the call. Opening creates a new reader or writer on each call, and
 * canWrite states which images the codec accepts for writing, a narrower range than the header
 * check accepts for reading.
 */
#include "formats/raster/pcx/pcx_format_codec.h"

#include "formats/framework/correlation_set.h"
#include "formats/raster/pcx/pcx_header_p.h"
#include "formats/raster/pcx/pcx_read_file.h"
#include "formats/raster/pcx/pcx_write_file.h"

using Pixa::DataModelAttributes;
using PixaFormats::PcxCheck;

namespace {

constexpr int32_t kPcxFormatTexts[] = {8100};

const PixaFormats::CodecIdentity kPcxIdentity = {
    .versionText = ",2,0,1,0,0510,PcxFormatCodec,PIXABUILD",
    .accessModes = 0x11,
    .outputProbe = PixaFormats::OutputProbe::kCreate,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0}),
    .propertyIds = PixaFormats::codeSet({7}),
    .formatTextIds = kPcxFormatTexts,
    .descriptionId = 8101,
    .notesId = 8102,
    .extraTextId = 0,
};

}  // namespace

PcxFormatCodec::PcxFormatCodec() : CommonFormatCodec(kPcxIdentity) {}

PcxFormatCodec::~PcxFormatCodec() = default;

int PcxFormatCodec::identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*)
{
    return PixaFormats::identifyFileWith(file, [](const PixaFormats::FileHandle& handle) {
        PixaFormats::PcxHeader header;
        // The switch has no default, so a compiler can warn when PcxCheck gains a value; kNotPcx
        // leaves it for the return below.
        switch (PixaFormats::readPcxHeader(handle, header)) {
        case PcxCheck::kUsable:
            return kIdentified;
        case PcxCheck::kUnsupported:
            return kUnsupportedVariant;
        case PcxCheck::kDamaged:
            return kDamaged;
        case PcxCheck::kNotPcx:
            break;
        }
        return kNotThisFormat;
    });
}

bool PcxFormatCodec::canWrite(const Pixa::DataModel& model, Pixa::Size size)
{
    if (size.width < 1 || size.width > 65536 || size.height < 1 || size.height > 65536)
        return false;
    // Storage type and bits in use must both match: gray data with 4 bits used in 8-bit pixels is
    // refused, and so are color models other than palette.
    const auto basic = model.basicPixelType();
    switch (model.dataModelType()) {
    case DataModelAttributes::kPaletteModel:
    case DataModelAttributes::kGrayModel:
        return basic == DataModelAttributes::kEightBit && model.bitsUsed() == 8;
    case DataModelAttributes::kBitonalModel:
        return basic == DataModelAttributes::kOneBit && model.bitsUsed() == 1;
    default:
        return false;
    }
}

Pixa::ReadImageFileInterface* PcxFormatCodec::openForRead(const Pixa::FileSpecifier& file,
                                                          Pixa::FindFileInterface* finder)
{
    return new PcxReadFile(this, file, PixaFormats::openCorrelations(this, file, finder));
}

Pixa::WriteImageFileInterface* PcxFormatCodec::openForWrite()
{
    return new PcxWriteFile(this);
}
