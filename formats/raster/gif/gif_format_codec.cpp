#include "formats/raster/gif/gif_format_codec.h"

namespace {

constexpr int32_t kFormatTexts[] = {5103};

const PixaFormats::CodecIdentity kIdentity = {
    .versionText = ",2,0,1,0,0510,GifFormatCodec,PIXABUILD",
    .accessModes = 0x01,
    .outputProbe = PixaFormats::OutputProbe::kNone,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0}),
    .propertyIds = PixaFormats::codeSet({7}),
    .formatTextIds = kFormatTexts,
    .descriptionId = 5100,
    .notesId = 5101,
    .extraTextId = 5102,
};

}  // namespace

GifFormatCodec::GifFormatCodec() : CommonFormatCodec(kIdentity) {}

GifFormatCodec::~GifFormatCodec() = default;
