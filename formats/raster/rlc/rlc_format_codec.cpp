/*
 * Recognises RLC files and opens them for reading. Identification looks first for a trailer with
 * the RLC format number, and the result of reading that trailer then decides the answer; otherwise
 * the rows themselves are walked, since the file starts with nothing but two sizes. Opening does
 * not identify the file here: the reader it creates calls back into identifyFile, for the file
 * itself and for files its trailer references.
 */
#include "formats/raster/rlc/rlc_format_codec.h"

#include "formats/framework/correlation_set.h"
#include "formats/framework/module_functions.h"
#include "formats/raster/kg4/kg4_properties.h"
#include "formats/raster/kg4/kg4_trailer.h"
#include "formats/raster/rlc/rlc_read_file.h"

#include <vector>

namespace {

constexpr int32_t kRlcFormatTexts[] = {12103};
constexpr int32_t kRlcPropertyNames[] = {
    12108, 12106, 12110, 12112, 12114, 12116, 12118, 12120,
};

const PixaFormats::CodecIdentity kRlcIdentity = {
    .versionText = ",2,0,1,0,0510,RlcFormatCodec,PIXABUILD",
    .accessModes = 0x01,
    .outputProbe = PixaFormats::OutputProbe::kNone,
    .lateProbe = false,
    .companionFiles = true,
    .features = PixaFormats::codeSet({0, 4}),
    .propertyIds = PixaFormats::codeSet({7}),
    .formatTextIds = kRlcFormatTexts,
    .descriptionId = 12100,
    .notesId = 12101,
    .extraTextId = 12102,
    .propertyNameIds = kRlcPropertyNames,
};

// Whether the rows from offset 0 are valid runs with at least one black pixel.
bool validRows(const PixaFormats::FileHandle& file, int64_t size)
{
    uint8_t header[4];
    if (!file.readExactly(0, header, sizeof header))
        return false;
    const int32_t lines = PixaFormats::bigEndian16At(header);
    const int32_t pixels = PixaFormats::bigEndian16At(header + 2);
    // Each row costs at least its two-byte run count, so a file too short for the claimed lines is
    // refused before the loop: 1000 lines need 2000 bytes.
    if (lines < 1 || size < 2 * int64_t(lines) || pixels < 1)
        return false;
    int64_t position = 4;
    int64_t total = 0;
    std::vector<uint8_t> pairs;
    for (int32_t line = 0; line < lines; ++line) {
        uint8_t count[2];
        if (!file.readExactly(position, count, 2))
            return false;
        const int32_t runs = PixaFormats::bigEndian16At(count);
        // The run count has 16 bits, so this buffer stays within 4 * 65535 = 262140 bytes.
        pairs.resize(size_t(4 * runs));
        if (position + 2 + int64_t(pairs.size()) > size || !file.readExactly(position + 2, pairs.data(), pairs.size()))
            return false;
        int32_t previous = 0;
        for (int32_t i = 0; i < runs; ++i) {
            const int32_t a = PixaFormats::bigEndian16At(pairs.data() + 4 * i);
            const int32_t b = PixaFormats::bigEndian16At(pairs.data() + 4 * i + 2);
            // A pair is a start and an exclusive end, and runs may touch: in a row 16 wide, (4, 8)
            // then (8, 10) passes, while (4, 8) then (6, 10) fails because 6 lies before the
            // previous end.
            if (a < previous || a > pixels || b < a || b > pixels)
                return false;
            previous = b;
        }
        total += runs;
        position += 2 + int64_t(pairs.size());
    }
    // Rows without a single run prove nothing: a header followed by zero counts would otherwise
    // pass as a white image.
    return total > 0;
}

int probeRlc(const PixaFormats::FileHandle& file)
{
    const int64_t size = file.size();
    if (size <= 4)
        return Pixa::ImageFormatCodec::kNotThisFormat;
    PixaFormats::Trailer trailer;
    const PixaFormats::TrailerRead read = PixaFormats::readTrailer(file, trailer);
    // A trailer of another format falls through to the row test. An RLC number in a trailer that
    // could not be read in full means damage, and good rows do not overrule that.
    if (read != PixaFormats::TrailerRead::kNone && trailer.formatNumber == PixaFormats::kRlcFormatNumber)
        return read == PixaFormats::TrailerRead::kRead ? Pixa::ImageFormatCodec::kIdentified
                                                       : Pixa::ImageFormatCodec::kDamaged;
    return validRows(file, size) ? Pixa::ImageFormatCodec::kIdentified : Pixa::ImageFormatCodec::kNotThisFormat;
}

}  // namespace

RlcFormatCodec::RlcFormatCodec() : CommonFormatCodec(kRlcIdentity) {}

RlcFormatCodec::~RlcFormatCodec() = default;

int RlcFormatCodec::identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*)
{
    return PixaFormats::identifyFileWith(file, probeRlc);
}

Pixa::ReadImageFileInterface* RlcFormatCodec::openForRead(const Pixa::FileSpecifier& file,
                                                          Pixa::FindFileInterface* finder)
{
    // The reader keeps this codec's pointer, so the codec must outlive it.
    return new RlcReadFile(this, file, PixaFormats::openCorrelations(this, file, finder), finder);
}

bool RlcFormatCodec::propertyKindName(int kind, Pixa::StringBuffer& name)
{
    const int id = PixaFormats::trailerKindNameId(PixaFormats::TrailerFamily::kRlc, kind);
    // Id 0 means the kind has no name and leaves the buffer untouched. The comma makes the result
    // true whatever the string load does.
    return id != 0 && (loadResourceString(id, name), true);
}
