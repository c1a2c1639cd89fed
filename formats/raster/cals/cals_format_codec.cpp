#include "formats/raster/cals/cals_format_codec.h"

#include <cstring>

namespace {

constexpr int32_t kFormatTexts[] = {1100, 1101, 1102, 1103, 1104, 1118};
// The header's record keywords name the codec's own properties.
constexpr const char* kRecordKeywords[] = {
    "srcdocid:", "dstdocid:", "txtfilid:", "figid:", "srcgph:", "doccls:",
    "rtype:",    "rorient:",  "rpelcnt:",  "rdensty:", "notes:",
};

const PixaFormats::CodecIdentity kIdentity = {
    .versionText = ",2,0,1,1,0510,CalsFormatCodec,PIXABUILD",
    .accessModes = 0x11,
    .outputProbe = PixaFormats::OutputProbe::kCreate,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0, 6}),
    .propertyIds = PixaFormats::codeSet({3, 7}),
    .formatTextIds = kFormatTexts,
    .descriptionId = 1105,
    .notesId = 1116,
    .extraTextId = 1117,
};

}  // namespace

CalsFormatCodec::CalsFormatCodec() : CommonFormatCodec(kIdentity) {}

CalsFormatCodec::~CalsFormatCodec() = default;

Pixa::ReadImageFileInterface* CalsFormatCodec::openForRead(Pixa::DataStreamInterface*)
{
    return nullptr;
}

Pixa::WriteImageFileInterface* CalsFormatCodec::openForWrite(Pixa::DataStreamInterface*)
{
    return nullptr;
}

bool CalsFormatCodec::isOwnPropertyName(const Pixa::StringBuffer& name)
{
    // Compared with the terminator, so a keyword followed by more text does not match.
    for (const char* keyword : kRecordKeywords) {
        const size_t bytes = std::strlen(keyword) + 1;
        if (static_cast<size_t>(name.numBytes()) == bytes && name.data() &&
            std::memcmp(name.data(), keyword, bytes) == 0)
            return true;
    }
    return false;
}
