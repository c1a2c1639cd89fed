#pragma once
// The keyword header of a DOQ file: 80-column text lines from BEGIN_USGS_DOQ_HEADER to
// END_USGS_HEADER, the pixel rows right after. The reader finds keyword lines and reads
// their values typed; every query rescans from the top, so the first line of a keyword
// wins. Nothing throws: a missing keyword, a short line or an unreadable value answers
// false and leaves the outputs as they were.

#include "formats/framework/export.h"
#include "formats/framework/file_handle.h"
#include "imaging/core/values/file_specifier.h"
#include "imaging/core/values/string_buffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DoqKeyword {
enum Code : int {
    kNone = 0,
    kBeginHeader = 1,
    kEndHeader,
    kQuadrangleName,
    kQuadrant,
    kWestLongitude,
    kEastLongitude,
    kNorthLatitude,
    kSouthLatitude,
    kProductionDate,
    kRasterOrder,
    kBandOrganization,
    kBandContent,
    kBitsPerPixel,
    kSamplesAndLines,
    kHorizontalDatum,
    kHorizontalCoordinateSystem,
    kCoordinateZone,
    kHorizontalUnits,
    kHorizontalResolution,
    kSecondaryHorizontalDatum,
    kXyOrigin,
    kSecondaryXyOrigin,
    kNation,
    kState,
    kNwQuadCornerXy,
    kNeQuadCornerXy,
    kSeQuadCornerXy,
    kSwQuadCornerXy,
    kSecondaryNwQuadXy,
    kSecondaryNeQuadXy,
    kSecondarySeQuadXy,
    kSecondarySwQuadXy,
    kRmseXy,
    kImageSource,
    kSourceImageId,
    kSourceImageDate,
    kSourceDemDate,
    kAgency,
    kProducer,
    kProductionSystem,
    kCompression,
    kStandardVersion,
    kMetadataDate,
    kDataFileSize,
    kByteCount,
    // A line that begins with a blank: a continuation, never a keyword.
    kBlankLed = 47,
};
}  // namespace DoqKeyword

// Band content flags and band organization codes.
constexpr int kDoqBlackAndWhite = 1;
constexpr int kDoqRed = 2;
constexpr int kDoqGreen = 4;
constexpr int kDoqBlue = 8;
constexpr int kDoqRgb = kDoqRed | kDoqGreen | kDoqBlue;
constexpr int kDoqBip = 1;
constexpr int kDoqBil = 2;
constexpr int kDoqBsq = 3;

struct DoqDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

struct DoqAngle {
    int degrees = 0;
    unsigned minutes = 0;
    double seconds = 0;
};

class TEV_FORMATS_API DoqHeaderReader {
public:
    DoqHeaderReader();
    // Borrows a handle the caller keeps open.
    explicit DoqHeaderReader(const PixaFormats::FileHandle& file);
    ~DoqHeaderReader();
    DoqHeaderReader(const DoqHeaderReader&) = delete;
    DoqHeaderReader& operator=(const DoqHeaderReader&) = delete;

    // Opens a specifier that names a real file, for reading; the reader owns the handle.
    bool open(const Pixa::FileSpecifier& file);
    void close();

    // One header line at offset: its text up to and including the asterisk, the offset
    // moved past its line break. False (offset kept) when no line reads there.
    bool readLine(int64_t& offset, std::string& text) const;
    static int keywordCode(const std::string& text);
    // From offset, the next line of that code; false at END_USGS_HEADER or a line that
    // does not read.
    bool findKeyword(int64_t& offset, int code, std::string& text) const;
    bool countKeyword(int code, int& count) const;
    // The value of a line: after the keyword and blanks, a quoted text without its
    // quotes or a word.
    static bool getValueText(const std::string& line, std::string& value);

    bool isValidHeader();
    // Where the pixel rows start, once isValidHeader held.
    int64_t dataOffset() const { return m_dataOffset; }

    bool getText(int code, std::string& value) const;
    bool getInteger(int code, int& value) const;
    bool getReal(int code, double& value) const;
    bool getRealPair(int code, double& x, double& y) const;
    bool getIntegerPair(int code, int& first, int& second) const;
    bool getDate(int code, DoqDate& date) const;
    bool getAngle(int code, DoqAngle& angle) const;

    bool getQuadrangleName(std::string& v) const { return getText(DoqKeyword::kQuadrangleName, v); }
    bool getQuadrant(std::string& v) const { return getText(DoqKeyword::kQuadrant, v); }
    bool getWestLongitude(DoqAngle& v) const { return getAngle(DoqKeyword::kWestLongitude, v); }
    bool getEastLongitude(DoqAngle& v) const { return getAngle(DoqKeyword::kEastLongitude, v); }
    bool getNorthLatitude(DoqAngle& v) const { return getAngle(DoqKeyword::kNorthLatitude, v); }
    bool getSouthLatitude(DoqAngle& v) const { return getAngle(DoqKeyword::kSouthLatitude, v); }
    bool getProductionDate(DoqDate& v) const { return getDate(DoqKeyword::kProductionDate, v); }
    bool getBitsPerPixel(int& v) const { return getInteger(DoqKeyword::kBitsPerPixel, v); }
    // Samples first, lines second.
    bool getSamplesAndLines(int& samples, int& lines) const
    {
        return getIntegerPair(DoqKeyword::kSamplesAndLines, samples, lines);
    }
    bool getHorizontalDatum(std::string& v) const { return getText(DoqKeyword::kHorizontalDatum, v); }
    bool getHorizontalCoordinateSystem(std::string& v) const
    {
        return getText(DoqKeyword::kHorizontalCoordinateSystem, v);
    }
    bool getCoordinateZone(int& v) const { return getInteger(DoqKeyword::kCoordinateZone, v); }
    bool getHorizontalUnits(std::string& v) const { return getText(DoqKeyword::kHorizontalUnits, v); }
    bool getHorizontalResolution(double& v) const { return getReal(DoqKeyword::kHorizontalResolution, v); }
    bool getRmseXy(double& v) const { return getReal(DoqKeyword::kRmseXy, v); }
    bool getSourceDemDate(DoqDate& v) const { return getDate(DoqKeyword::kSourceDemDate, v); }
    bool getMetadataDate(DoqDate& v) const { return getDate(DoqKeyword::kMetadataDate, v); }
    bool getStandardVersion(int& major, int& minor) const
    {
        return getIntegerPair(DoqKeyword::kStandardVersion, major, minor);
    }

    // The value texts of the first count lines of the code, in header order; true when
    // exactly count were read.
    bool getStrings(int code, std::vector<std::unique_ptr<Pixa::StringBuffer>>& values, int count) const;
    // Every SOURCE_IMAGE_DATE line (at most count stored); true when exactly count exist.
    bool getDates(std::vector<DoqDate>& dates, int count) const;
    bool getBandContent(int& flags) const;
    bool getBandOrganization(int& code) const;

private:
    // The first line of the code from the top of the header.
    bool firstLine(int code, std::string& text) const;

    std::unique_ptr<PixaFormats::FileHandle> m_owned;
    const PixaFormats::FileHandle* m_file = nullptr;
    int64_t m_dataOffset = 0;
};

// Whether a file of fileSize bytes holds the rows its valid header describes: 0 when it
// does, 2 for sizes that are not positive, 3 when the rows run past its end.
TEV_FORMATS_API int doqLayoutStatus(const DoqHeaderReader& header, int64_t fileSize);
// Bytes of one pixel in the file: 3 for red, green and blue bands, else 1.
TEV_FORMATS_API int doqBytesPerPixel(int bandContent);
