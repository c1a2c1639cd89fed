/*
 * Recognises PICT files and opens them for reading. Identification has two stages: identifyPict
 * looks at the first bytes behind the header, and only when they fit does a PictParser walk the
 * whole picture to tell a damaged one from an intact one. That walk draws nothing, since the
 * raster is composed only when a row is read. Opening repeats neither check here and hands the
 * file on to a new PictReadFile.
 */
#include "formats/raster/pict/pict_format_codec.h"

#include "formats/framework/correlation_set.h"
#include "formats/raster/pict/pict_parser.h"
#include "formats/raster/pict/pict_read_file.h"

#include <cstdint>

namespace {

constexpr int32_t kPictFormatTexts[] = {10103, 10104};

const PixaFormats::CodecIdentity kPictIdentity = {
    .versionText = ",2,0,1,0,0510,PictFormatCodec,PIXABUILD",
    .accessModes = 0x01,
    .outputProbe = PixaFormats::OutputProbe::kCreate,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0}),
    .propertyIds = PixaFormats::codeSet({7}),
    .formatTextIds = kPictFormatTexts,
    .descriptionId = 10100,
    .notesId = 10101,
    .extraTextId = 10102,
};

}  // namespace

int identifyPict(const PixaFormats::FileHandle& file)
{
    uint8_t bytes[512];
    const size_t read = file.readAt(512, bytes, sizeof bytes);
    // Twelve bytes are the shortest start: a two-byte size, the eight-byte frame, 0x11 and the
    // version.
    if (read < 12)
        return Pixa::ImageFormatCodec::kNotThisFormat;
    const auto s16 = [&](size_t at) { return int16_t(bytes[at] << 8 | bytes[at + 1]); };
    // The frame is stored as top, left, bottom, right, signed, so negative origins pass.
    if (s16(2) >= s16(6) || s16(4) >= s16(8))
        return Pixa::ImageFormatCodec::kNotThisFormat;
    size_t at = 10;
    while (at < read && bytes[at] == 0)
        ++at;
    // A picture starting 00 11 02 FF at offset 10 stops the scan at 11 and needs 14 bytes read.
    // Nothing but zeros ends here as well.
    if (at + 1 >= read || bytes[at] != 0x11)
        return Pixa::ImageFormatCodec::kNotThisFormat;
    if (bytes[at + 1] == 1 || (bytes[at + 1] == 2 && at + 2 < read && bytes[at + 2] == 0xFF))
        return Pixa::ImageFormatCodec::kIdentified;
    return Pixa::ImageFormatCodec::kNotThisFormat;
}

PictFormatCodec::PictFormatCodec() : CommonFormatCodec(kPictIdentity) {}

PictFormatCodec::~PictFormatCodec() = default;

void PictFormatCodec::getFormatText(int index, Pixa::StringBuffer& text)
{
    // The first name for index 0 only; every other index gives the second.
    CommonFormatCodec::getFormatText(index == 0 ? 0 : 1, text);
}

int PictFormatCodec::identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*)
{
    const int answer = PixaFormats::identifyFileWith(file, identifyPict);
    if (answer != kIdentified)
        return answer;
    // The picture itself is walked too, so that a damaged one is named so before it is
    // opened rather than read as an empty image.
    return PictParser(file).isDamaged() ? kDamaged : kIdentified;
}

Pixa::ReadImageFileInterface* PictFormatCodec::openForRead(const Pixa::FileSpecifier& file,
                                                           Pixa::FindFileInterface* finder)
{
    return new PictReadFile(this, file, PixaFormats::openCorrelations(this, file, finder));
}
