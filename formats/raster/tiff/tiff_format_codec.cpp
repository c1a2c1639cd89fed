#include "formats/raster/tiff/tiff_format_codec.h"

namespace {

constexpr int32_t kFormatTexts[] = {14103, 14104};
constexpr int32_t kPropertyNames[] = {
    14147, 14149, 14151, 14153, 14155, 14157, 14159, 14161,
    14133, 14139, 14145, 14175, 14180,
};

const PixaFormats::CodecIdentity kIdentity = {
    .versionText = ",2,0,1,0,0510,TiffFormatCodec,PIXABUILD",
    .accessModes = 0x11,
    .outputProbe = PixaFormats::OutputProbe::kCreateRealFiles,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0, 1, 2, 3, 4, 5}),
    .propertyIds = PixaFormats::codeSet({2, 3, 4, 5, 6}),
    .formatTextIds = kFormatTexts,
    .descriptionId = 14100,
    .notesId = 14101,
    .extraTextId = 14102,
    .propertyNameIds = kPropertyNames,
};

}  // namespace

TiffFormatCodec::TiffFormatCodec() : CommonFormatCodec(kIdentity) {}

TiffFormatCodec::~TiffFormatCodec() = default;
