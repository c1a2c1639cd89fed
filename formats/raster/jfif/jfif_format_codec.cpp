/*
 * Describes the JPEG codec to the framework, recognises files by their first bytes and creates the
 * objects that read and write them. Each openFor call returns a new read or write file tied to
 * this codec, for a named file or a data stream, and the codec keeps no record of it. canWrite is
 * a separate test of data model and size that the open calls do not repeat.
 */
#include "formats/raster/jfif/jfif_format_codec.h"

#include "formats/framework/correlation_set.h"
#include "formats/framework/module_functions.h"
#include "formats/raster/jfif/jfif_read_file.h"
#include "formats/raster/jfif/jfif_write_file.h"

#include <climits>

namespace {

constexpr int32_t kJfifFormatTexts[] = {7103};
constexpr int32_t kJfifPropertyNames[] = {
    7106,
};

const PixaFormats::CodecIdentity kJfifIdentity = {
    .versionText = ",2,0,1,1,0510,JfifFormatCodec,PIXABUILD",
    .accessModes = 0x11,
    .outputProbe = PixaFormats::OutputProbe::kCreate,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({1, 6}),
    .propertyIds = 0,
    .formatTextIds = kJfifFormatTexts,
    .descriptionId = 7100,
    .notesId = 7101,
    .extraTextId = 7102,
    .propertyNameIds = kJfifPropertyNames,
};

int probeJfif(const PixaFormats::FileHandle& file)
{
    // The test needs four bytes to be present but compares three, so a file of just FF D8 FF is
    // not identified.
    uint8_t start[4] = {};
    const bool jpeg = file.readAt(0, start, sizeof start) == sizeof start && start[0] == 0xFF && start[1] == 0xD8 &&
                      start[2] == 0xFF;
    return jpeg ? Pixa::ImageFormatCodec::kIdentified : Pixa::ImageFormatCodec::kNotThisFormat;
}

}  // namespace

JfifFormatCodec::JfifFormatCodec() : CommonFormatCodec(kJfifIdentity) {}

JfifFormatCodec::~JfifFormatCodec() = default;

int JfifFormatCodec::identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*)
{
    return PixaFormats::identifyFileWith(file, probeJfif);
}

bool JfifFormatCodec::canWrite(const Pixa::DataModel& model, Pixa::Size size)
{
    using Types = Pixa::DataModelAttributes;
    const bool sized = size.width >= 1 && size.height >= 1 && size.width < INT_MAX && size.height < INT_MAX;
    // The pixel's storage size and the bits used in it are tested apart: 24-bit colour passes only
    // when it is stored in 32-bit pixels.
    const bool colour = model.dataModelType() == Types::kRgbModel && model.basicPixelType() == Types::kThirtyTwoBit &&
                        (model.bitsUsed() == 24 || model.bitsUsed() == 32);
    const bool gray = model.dataModelType() == Types::kGrayModel && model.basicPixelType() == Types::kEightBit &&
                      model.bitsUsed() == 8;
    return sized && (colour || gray);
}

Pixa::ReadImageFileInterface* JfifFormatCodec::openForRead(const Pixa::FileSpecifier& file,
                                                           Pixa::FindFileInterface* finder)
{
    return new JfifReadFile(this, file, PixaFormats::openCorrelations(this, file, finder));
}

Pixa::WriteImageFileInterface* JfifFormatCodec::openForWrite()
{
    return new JfifWriteFile(this);
}

Pixa::ReadImageFileInterface* JfifFormatCodec::openForRead(Pixa::DataStreamInterface* stream)
{
    // Unlike the overload for named files, this one passes no correlations, as there is no file
    // specifier to open them from.
    return new JfifReadFile(this, stream);
}

Pixa::WriteImageFileInterface* JfifFormatCodec::openForWrite(Pixa::DataStreamInterface* stream)
{
    return new JfifWriteFile(this, stream);
}

bool JfifFormatCodec::propertyKindName(int kind, Pixa::StringBuffer& name)
{
    // Other kinds return before the lookup, so name keeps its old content.
    if (kind != 0 && kind != 1)
        return false;
    loadResourceString(kind == 0 ? 7106 : 7108, name);
    return true;
}
