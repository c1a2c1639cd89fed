/*
 * Recognises CALS type 1 files and hands out the readers and writers for them. Identification
 * looks only at the start of a few fixed header records, so it is cheap and decodes no image data.
 * Opening by file name also opens the correlations that go with the file, while opening on a
 * caller's stream passes the stream on with neither identification nor correlations.
 */
#include "formats/raster/cals/cals_format_codec.h"

#include "formats/framework/correlation_set.h"
#include "formats/raster/cals/cals_header.h"
#include "formats/raster/cals/cals_properties.h"
#include "formats/raster/cals/cals_read_file.h"
#include "formats/raster/cals/cals_write_file.h"
#include "imaging/core/values/data_model.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kCalsFormatTexts[] = {1100, 1101, 1102, 1103, 1104, 1118};

const PixaFormats::CodecIdentity kCalsIdentity = {
    .versionText = ",2,0,1,1,0510,CalsFormatCodec,PIXABUILD",
    .accessModes = 0x11,
    .outputProbe = PixaFormats::OutputProbe::kCreate,
    .lateProbe = false,
    .companionFiles = false,
    .features = PixaFormats::codeSet({0, 6}),
    .propertyIds = PixaFormats::codeSet({3, 7}),
    .formatTextIds = kCalsFormatTexts,
    .descriptionId = 1105,
    .notesId = 1116,
    .extraTextId = 1117,
};

// A prefix test, so whatever value follows the keyword is ignored. A record cut short by a zero
// byte does not match.
bool startsWith(const char* record, const char* keyword)
{
    return std::strncmp(record, keyword, std::strlen(keyword)) == 0;
}

int probeCals(const PixaFormats::FileHandle& file)
{
    // The extra byte is never read into and stays 0, so strncmp and strtol stop inside the buffer
    // even when a record has no terminator.
    char record[CalsHeader::kRecordBytes + 1] = {};
    const bool first = file.readExactly(0, record, CalsHeader::kRecordBytes) && startsWith(record, "srcdocid:");
    // The second record is tried only when the first fails, and overwrites it in the same buffer.
    // Either one is enough.
    if (!first && !(file.readExactly(CalsHeader::kRecordBytes, record, CalsHeader::kRecordBytes) &&
                    startsWith(record, "dstdocid:")))
        return Pixa::ImageFormatCodec::kNotThisFormat;
    if (!file.readExactly(CalsHeader::kRType * CalsHeader::kRecordBytes, record, CalsHeader::kRecordBytes) ||
        !startsWith(record, "rtype:"))
        return Pixa::ImageFormatCodec::kNotThisFormat;
    // Skips the six characters of "rtype:"; strtol then passes over the blanks, so "rtype: 1"
    // gives 1. A record without digits gives 0 and counts as an unsupported variant.
    return std::strtol(record + 6, nullptr, 10) == 1 ? Pixa::ImageFormatCodec::kIdentified
                                                     : Pixa::ImageFormatCodec::kUnsupportedVariant;
}

}  // namespace

CalsFormatCodec::CalsFormatCodec() : CommonFormatCodec(kCalsIdentity) {}

CalsFormatCodec::~CalsFormatCodec() = default;

int CalsFormatCodec::identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*)
{
    return PixaFormats::identifyFileWith(file, probeCals);
}

bool CalsFormatCodec::canWrite(const Pixa::DataModel& model, Pixa::Size)
{
    // The size plays no part in the answer; only the pixel type decides.
    return model.basicPixelType() == Pixa::DataModelAttributes::kOneBit;
}

Pixa::ReadImageFileInterface* CalsFormatCodec::openForRead(const Pixa::FileSpecifier& file,
                                                           Pixa::FindFileInterface* finder)
{
    // The reader's constructor calls back into identifyFile() through this pointer, so a file of
    // another kind still yields a reader, but one with no frames.
    return new CalsReadFile(this, file, PixaFormats::openCorrelations(this, file, finder));
}

Pixa::WriteImageFileInterface* CalsFormatCodec::openForWrite()
{
    return new CalsWriteFile(this);
}

Pixa::ReadImageFileInterface* CalsFormatCodec::openForRead(Pixa::DataStreamInterface* stream)
{
    return new CalsReadFile(this, stream);
}

Pixa::WriteImageFileInterface* CalsFormatCodec::openForWrite(Pixa::DataStreamInterface* stream)
{
    return new CalsWriteFile(this, stream);
}

bool CalsFormatCodec::isOwnPropertyName(const Pixa::StringBuffer& name)
{
    // Goes through all eleven records, so "rtype:", "rorient:" and "rpelcnt:" count as own names
    // although calsPropertyByName() returns null for them.
    for (int record = 0; record < CalsHeader::kRecords; ++record)
        if (PixaFormats::isCalsKeyword(name, CalsHeader::Record(record)))
            return true;
    return false;
}
