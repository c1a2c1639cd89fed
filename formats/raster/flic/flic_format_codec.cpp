/*
 * Presents the FLIC reader to the codec framework. The identity table supplies the codec's fixed
 * traits, identifyFile recognises a file by its type word, and openForRead builds the reader
 * together with the file's correlations. Identification looks at nothing beyond that word, so an
 * identified file can still turn out to have no readable frame.
 */
#include "formats/raster/flic/flic_format_codec.h"

#include "formats/framework/correlation_set.h"
#include "formats/raster/flic/flic_read_file.h"

namespace {

constexpr int32_t kFlicFormatTexts[] = {3103, 3104};

const PixaFormats::CodecIdentity kFlicIdentity = {
    .versionText = ",2,0,1,0,0510,FlicFormatCodec,PIXABUILD",
    .accessModes = 0x01,
    .outputProbe = PixaFormats::OutputProbe::kCreate,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0}),
    .propertyIds = 0,
    .formatTextIds = kFlicFormatTexts,
    .descriptionId = 3100,
    .notesId = 3101,
    .extraTextId = 3102,
};

}  // namespace

FlicFormatCodec::FlicFormatCodec() : CommonFormatCodec(kFlicIdentity) {}

FlicFormatCodec::~FlicFormatCodec() = default;

int FlicFormatCodec::identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*)
{
    return PixaFormats::identifyFileWith(file, [](const PixaFormats::FileHandle& handle) {
        uint8_t bytes[6];
        if (!handle.readExactly(0, bytes, sizeof bytes))
            return kNotThisFormat;
        // The low byte comes first: 0x12 followed by 0xAF gives 0xAF12.
        const int type = bytes[4] | bytes[5] << 8;
        return type == 0xAF11 || type == 0xAF12 ? kIdentified : kNotThisFormat;
    });
}

bool FlicFormatCodec::canWrite(const Pixa::DataModel& model, Pixa::Size)
{
    // Only the pixel type decides; the size is ignored.
    return model.basicPixelType() == Pixa::DataModelAttributes::kEightBit;
}

Pixa::ReadImageFileInterface* FlicFormatCodec::openForRead(const Pixa::FileSpecifier& file,
                                                           Pixa::FindFileInterface* finder)
{
    return new FlicReadFile(this, file, PixaFormats::openCorrelations(this, file, finder));
}
