/*
 * Recognises BMP files, decides which images can be written as BMP, and hands out the objects that
 * read and write them. Identification fills a layout from the file, turns the verdict into the
 * codec's result code and drops the layout. Opening for reading doesn't repeat that check: the
 * file goes straight to a new BmpReadFile, together with its correlations.
 */
#include "formats/raster/bmp/bmp_format_codec.h"

#include "formats/framework/correlation_set.h"
#include "formats/raster/bmp/bmp_layout_p.h"
#include "formats/raster/bmp/bmp_read_file.h"
#include "formats/raster/bmp/bmp_write_file.h"

#include <climits>

using Pixa::DataModelAttributes;
using PixaFormats::BmpCheck;

namespace {

constexpr int32_t kBmpFormatTexts[] = {101, 102, 103};

const PixaFormats::CodecIdentity kBmpIdentity = {
    .versionText = ",2,0,1,0,0510,BmpFormatCodec,PIXABUILD",
    .accessModes = 0x11,
    .outputProbe = PixaFormats::OutputProbe::kCreate,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0}),
    .propertyIds = PixaFormats::codeSet({3, 7}),
    .formatTextIds = kBmpFormatTexts,
    .descriptionId = 104,
    .notesId = 105,
    .extraTextId = 0,
};

}  // namespace

BmpFormatCodec::BmpFormatCodec() : CommonFormatCodec(kBmpIdentity) {}

BmpFormatCodec::~BmpFormatCodec() = default;

int BmpFormatCodec::identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*)
{
    return PixaFormats::identifyFileWith(file, [](const PixaFormats::FileHandle& handle) {
        PixaFormats::BmpLayout layout;
        // False skips loading the palette and masks; their extent is still checked against the
        // file's length.
        switch (PixaFormats::readBmpLayout(handle, layout, false)) {
        case BmpCheck::kUsable:
            return kIdentified;
        case BmpCheck::kUnsupported:
            return kUnsupportedVariant;
        // Missing pixels count as damage, missing padding after the last row doesn't: 10 rows of 3
        // pixels at 24 bits need 9 * 12 + 9 = 117 bytes, so 116 end here.
        case BmpCheck::kDamaged:
        case BmpCheck::kTruncated:
            return kDamaged;
        case BmpCheck::kNotBmp:
            break;
        }
        return kNotThisFormat;
    });
}

bool BmpFormatCodec::canWrite(const Pixa::DataModel& model, Pixa::Size size)
{
    if (size.width < 1 || size.height < 1 || size.width == INT_MAX || size.height == INT_MAX)
        return false;
    // The storage size and the bits used must both fit: RGB with 16 bits used is refused, although
    // 16-bit files can be read.
    const auto basic = model.basicPixelType();
    const int bits = model.bitsUsed();
    switch (model.dataModelType()) {
    case DataModelAttributes::kRgbModel:
        return basic == DataModelAttributes::kThirtyTwoBit && (bits == 24 || bits == 32);
    case DataModelAttributes::kPaletteModel:
    case DataModelAttributes::kGrayModel:
        return basic == DataModelAttributes::kEightBit && (bits == 2 || bits == 4 || bits == 8);
    case DataModelAttributes::kBitonalModel:
        return basic == DataModelAttributes::kOneBit && bits == 1;
    default:
        return false;
    }
}

Pixa::ReadImageFileInterface* BmpFormatCodec::openForRead(const Pixa::FileSpecifier& file,
                                                          Pixa::FindFileInterface* finder)
{
    return new BmpReadFile(this, file, PixaFormats::openCorrelations(this, file, finder));
}

Pixa::WriteImageFileInterface* BmpFormatCodec::openForWrite()
{
    return new BmpWriteFile(this);
}
