#include "formats/raster/jfif/jfif_format_codec.h"

namespace {

constexpr int32_t kFormatTexts[] = {7103};
constexpr int32_t kPropertyNames[] = {
    7106,
};

const PixaFormats::CodecIdentity kIdentity = {
    .versionText = ",2,0,1,1,0510,JfifFormatCodec,PIXABUILD",
    .accessModes = 0x11,
    .outputProbe = PixaFormats::OutputProbe::kCreate,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({1, 6}),
    .propertyIds = 0,
    .formatTextIds = kFormatTexts,
    .descriptionId = 7100,
    .notesId = 7101,
    .extraTextId = 7102,
    .propertyNameIds = kPropertyNames,
};

}  // namespace

JfifFormatCodec::JfifFormatCodec() : CommonFormatCodec(kIdentity) {}

JfifFormatCodec::~JfifFormatCodec() = default;

Pixa::ReadImageFileInterface* JfifFormatCodec::openForRead(Pixa::DataStreamInterface*)
{
    return nullptr;
}

Pixa::WriteImageFileInterface* JfifFormatCodec::openForWrite(Pixa::DataStreamInterface*)
{
    return nullptr;
}
