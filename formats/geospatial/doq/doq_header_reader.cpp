/*
 * Reads the keyword header of a DOQ file line by line and turns its values into text, numbers,
 * dates and angles. readHeaderLine cuts one line out of a fixed block of bytes, findKeyword steps
 * from line to line until a keyword matches, and the getters parse the line it returns. A getter
 * starts again at byte 0, so getters may be called in any order. The data offset is different:
 * isValidHeader records it and doqLayoutStatus needs it, so that check comes first. The file is
 * either borrowed from the caller or opened and owned here.
 */
#include "formats/geospatial/doq/doq_header_reader.h"

#include <cstdio>
#include <cstring>

namespace {

// The block reaches 20 bytes past the first break byte of a full line, which leaves room for a CR
// LF pair and blank lines.
constexpr int kReadSize = 100;
// Counted from 0: a full line has 79 characters with its asterisk, and its break starts at index
// 79.
constexpr int kAsteriskColumn = 78;
// Every line of a header is shorter than this, so a scanned word always fits.
constexpr int kWordSize = 128;

// The position is the code: keywordCode returns index + 1, so RASTER_ORDER at index 9 is 10.
// Entries must stay in step with the DoqKeyword values. No keyword here is the beginning of
// another, so the prefix comparison finds the same entry in whatever order it looks.
const char* const kDoqKeywords[] = {
    "BEGIN_USGS_DOQ_HEADER", "END_USGS_HEADER", "QUADRANGLE_NAME", "QUADRANT", "WEST_LONGITUDE",
    "EAST_LONGITUDE", "NORTH_LATITUDE", "SOUTH_LATITUDE", "PRODUCTION_DATE", "RASTER_ORDER",
    "BAND_ORGANIZATION", "BAND_CONTENT", "BITS_PER_PIXEL", "SAMPLES_AND_LINES", "HORIZONTAL_DATUM",
    "HORIZONTAL_COORDINATE_SYSTEM", "COORDINATE_ZONE", "HORIZONTAL_UNITS", "HORIZONTAL_RESOLUTION",
    "SECONDARY_HORIZONTAL_DATUM", "XY_ORIGIN", "SECONDARY_XY_ORIGIN", "NATION", "STATE",
    "NW_QUAD_CORNER_XY", "NE_QUAD_CORNER_XY", "SE_QUAD_CORNER_XY", "SW_QUAD_CORNER_XY",
    "SECONDARY_NW_QUAD_XY", "SECONDARY_NE_QUAD_XY", "SECONDARY_SE_QUAD_XY", "SECONDARY_SW_QUAD_XY",
    "RMSE_XY", "IMAGE_SOURCE", "SOURCE_IMAGE_ID", "SOURCE_IMAGE_DATE", "SOURCE_DEM_DATE", "AGENCY",
    "PRODUCER", "PRODUCTION_SYSTEM", "COMPRESSION", "STANDARD_VERSION", "METADATA_DATE",
    "DATA_FILE_SIZE", "BYTE_COUNT",
};

bool isBreak(char c)
{
    return c == '\r' || c == '\n';
}

enum class Line { kNone, kLine, kLast };

// One line at offset. kLast: the line break runs to the end of the bytes read, which
// ends the header; the offset is then left as it was.
Line readHeaderLine(const PixaFormats::FileHandle* file, int64_t& offset, std::string& text)
{
    text.clear();
    char bytes[kReadSize];
    if (!file || !file->isOpen() || offset < 0 || !file->readExactly(offset, bytes, kReadSize))
        return Line::kNone;
    int breakAt = 0;
    if (bytes[kAsteriskColumn] == '*' && isBreak(bytes[kAsteriskColumn + 1])) {
        breakAt = kAsteriskColumn + 1;
        text.assign(bytes, size_t(breakAt));
    } else if (bytes[0] == ' ') {
        // A short line ends at the last asterisk before the column that a line break
        // follows; without one the line is its leading blank.
        text.assign(1, ' ');
        // Without an asterisk the line counts as its blank and one break byte. For a blank
        // followed by CR LF, the loop below moves next on to 3.
        breakAt = 2;
        for (int i = kAsteriskColumn - 1; i >= 0; --i) {
            if (bytes[i] == '*' && isBreak(bytes[i + 1])) {
                breakAt = i + 1;
                text.assign(bytes, size_t(breakAt));
                break;
            }
        }
    } else {
        // Text at the start of a line with no asterisk in the fixed column is not a header line,
        // and the scans stop there.
        return Line::kNone;
    }
    // The whole run of breaks is taken at once, blank lines included: a full line ending in CR LF
    // moves the offset by 81.
    int next = breakAt;
    while (next < kReadSize && isBreak(bytes[next]))
        ++next;
    if (next >= kReadSize)
        return Line::kLast;
    offset += next;
    return Line::kLine;
}

// The keyword is the line's first word; the values follow.
bool scanLine(const std::string& line, const char* format, int needed, auto*... values)
{
    char keyword[kWordSize];
    char rest[kWordSize];
    // sscanf counts the keyword too: "SAMPLES_AND_LINES 700 800 *" gives 4 where 3 are needed. The
    // last word takes the closing asterisk or a unit and may be missing. The pointers must match
    // the format in order and type.
    return std::sscanf(line.c_str(), format, keyword, values..., rest) >= needed;
}

}  // namespace

DoqHeaderReader::DoqHeaderReader() = default;

// Keeps only the address of the handle, which must outlive the reader.
DoqHeaderReader::DoqHeaderReader(const PixaFormats::FileHandle& file) : m_file(&file) {}

DoqHeaderReader::~DoqHeaderReader() = default;

bool DoqHeaderReader::open(const Pixa::FileSpecifier& file)
{
    // Closing first means a failed open leaves no file, rather than the earlier one.
    close();
    if (!PixaFormats::namesRealFile(file))
        return false;
    auto handle = std::make_unique<PixaFormats::FileHandle>(
        PixaFormats::FileHandle::openForReading(PixaFormats::nativePath(file)));
    if (!handle->isOpen())
        return false;
    // m_owned holds the handle's lifetime, while reading goes through m_file, just as with a
    // borrowed handle.
    m_owned = std::move(handle);
    m_file = m_owned.get();
    return true;
}

void DoqHeaderReader::close()
{
    m_owned.reset();
    m_file = nullptr;
}

bool DoqHeaderReader::readLine(int64_t& offset, std::string& text) const
{
    return readHeaderLine(m_file, offset, text) != Line::kNone && !text.empty();
}

int DoqHeaderReader::keywordCode(const std::string& text)
{
    if (!text.empty() && text[0] == ' ')
        return DoqKeyword::kBlankLed;
    for (int i = 0; i < int(std::size(kDoqKeywords)); ++i)
        if (text.compare(0, std::strlen(kDoqKeywords[i]), kDoqKeywords[i]) == 0)
            return i + 1;
    return DoqKeyword::kNone;
}

// Except on a kLast line, a match leaves offset at the following line, so another call with it
// finds the next line of the same keyword.
bool DoqHeaderReader::findKeyword(int64_t& offset, int code, std::string& text) const
{
    for (;;) {
        const Line line = readHeaderLine(m_file, offset, text);
        if (line == Line::kNone || text.empty())
            return false;
        const int found = keywordCode(text);
        // Tested before the end of the header, so the end keyword itself can be looked up.
        if (found == code)
            return true;
        if (found == DoqKeyword::kEndHeader || line == Line::kLast)
            return false;
    }
}

bool DoqHeaderReader::countKeyword(int code, int& count) const
{
    count = 0;
    int64_t offset = 0;
    std::string text;
    while (findKeyword(offset, code, text))
        ++count;
    return count > 0;
}

// Takes the first word after the keyword, or the whole text between quotes: NATION US * gives US,
// and STATE "NEW YORK" * gives NEW YORK. A quote left open runs to the end of the line. An empty
// value fails and leaves value unchanged.
bool DoqHeaderReader::getValueText(const std::string& line, std::string& value)
{
    const size_t blank = line.find(' ');
    if (blank == std::string::npos)
        return false;
    size_t from = line.find_first_not_of(' ', blank + 1);
    if (from == std::string::npos)
        return false;
    size_t to;
    if (line[from] == '"') {
        ++from;
        to = line.find('"', from);
    } else {
        to = line.find(' ', from);
    }
    std::string text = line.substr(from, to == std::string::npos ? std::string::npos : to - from);
    if (text.empty())
        return false;
    value = std::move(text);
    return true;
}

// Only the presence of the four keywords counts, in any order ahead of the end keyword; their
// values are left to the getters. Unknown and blank-led lines are passed over.
bool DoqHeaderReader::isValidHeader()
{
    bool begin = false;
    bool rasterOrder = false;
    bool bits = false;
    bool size = false;
    int64_t offset = 0;
    std::string text;
    for (;;) {
        const Line line = readHeaderLine(m_file, offset, text);
        if (line == Line::kNone || text.empty())
            return false;
        switch (keywordCode(text)) {
        case DoqKeyword::kBeginHeader: begin = true; break;
        case DoqKeyword::kRasterOrder: rasterOrder = true; break;
        case DoqKeyword::kBitsPerPixel: bits = true; break;
        case DoqKeyword::kSamplesAndLines: size = true; break;
        case DoqKeyword::kEndHeader:
            // On kLast the offset still points at the end line itself, so there is no start of the
            // image data to record.
            if (line == Line::kLast)
                return false;
            // readHeaderLine has moved offset past the end line and its breaks, which is where the
            // rows are taken to start.
            m_dataOffset = offset;
            return begin && rasterOrder && bits && size;
        default: break;
        }
        if (line == Line::kLast)
            return false;
    }
}

bool DoqHeaderReader::firstLine(int code, std::string& text) const
{
    int64_t offset = 0;
    return findKeyword(offset, code, text);
}

bool DoqHeaderReader::getText(int code, std::string& value) const
{
    std::string line;
    return firstLine(code, line) && getValueText(line, value);
}

bool DoqHeaderReader::getInteger(int code, int& value) const
{
    std::string line;
    int v = 0;
    // Scanned into a local, so a failure leaves the caller's value alone; the getters for reals,
    // pairs, dates and angles do the same.
    if (!firstLine(code, line) || !scanLine(line, "%127s %d %127s", 2, &v))
        return false;
    value = v;
    return true;
}

bool DoqHeaderReader::getReal(int code, double& value) const
{
    std::string line;
    double v = 0;
    if (!firstLine(code, line) || !scanLine(line, "%127s %lf %127s", 2, &v))
        return false;
    value = v;
    return true;
}

bool DoqHeaderReader::getRealPair(int code, double& x, double& y) const
{
    std::string line;
    double a = 0;
    double b = 0;
    if (!firstLine(code, line) || !scanLine(line, "%127s %lf %lf %127s", 3, &a, &b))
        return false;
    x = a;
    y = b;
    return true;
}

bool DoqHeaderReader::getIntegerPair(int code, int& first, int& second) const
{
    std::string line;
    int a = 0;
    int b = 0;
    if (!firstLine(code, line) || !scanLine(line, "%127s %d %d %127s", 3, &a, &b))
        return false;
    first = a;
    second = b;
    return true;
}

bool DoqHeaderReader::getDate(int code, DoqDate& date) const
{
    std::string line;
    DoqDate d;
    if (!firstLine(code, line) || !scanLine(line, "%127s %d %d %d %127s", 4, &d.year, &d.month, &d.day))
        return false;
    date = d;
    return true;
}

// The parts are kept as written: -122 30 0.0 gives degrees -122, minutes 30 and seconds 0, so a
// sign shows in the degrees alone.
bool DoqHeaderReader::getAngle(int code, DoqAngle& angle) const
{
    std::string line;
    DoqAngle a;
    if (!firstLine(code, line) ||
        !scanLine(line, "%127s %d %u %lf %127s", 4, &a.degrees, &a.minutes, &a.seconds))
        return false;
    angle = a;
    return true;
}

bool DoqHeaderReader::getStrings(int code, std::vector<std::unique_ptr<Pixa::StringBuffer>>& values,
                                 int count) const
{
    values.clear();
    int64_t offset = 0;
    std::string line;
    // The search stops once count values are found, so further lines of the keyword do not make
    // the call fail. A line without a value ends it early, and values then keeps what was found so
    // far.
    while (int(values.size()) < count && findKeyword(offset, code, line)) {
        std::string value;
        if (!getValueText(line, value))
            break;
        values.push_back(std::make_unique<Pixa::AsciiStringBuffer>(value.c_str()));
    }
    return count > 0 && int(values.size()) == count;
}

bool DoqHeaderReader::getDates(std::vector<DoqDate>& dates, int count) const
{
    dates.clear();
    int64_t offset = 0;
    std::string line;
    int found = 0;
    while (findKeyword(offset, DoqKeyword::kSourceImageDate, line)) {
        DoqDate d;
        // found goes on counting past count, so three date lines fail a request for two; the
        // surplus lines are not scanned.
        if (found++ < count && scanLine(line, "%127s %d %d %d %127s", 4, &d.year, &d.month, &d.day))
            dates.push_back(d);
    }
    return count > 0 && found == count;
}

bool DoqHeaderReader::getBandContent(int& flags) const
{
    int result = 0;
    int64_t offset = 0;
    std::string line;
    // A header may name its bands on separate lines, and their flags are joined; lines without a
    // value or with an unknown one add nothing.
    while (findKeyword(offset, DoqKeyword::kBandContent, line)) {
        std::string value;
        if (!getValueText(line, value))
            continue;
        if (value == "BLACK&WHITE")
            result |= kDoqBlackAndWhite;
        else if (value == "RED")
            result |= kDoqRed;
        else if (value == "GREEN")
            result |= kDoqGreen;
        else if (value == "BLUE")
            result |= kDoqBlue;
    }
    // Written on failure too, as 0. doqLayoutStatus ignores the result and relies on this,
    // counting one byte per pixel.
    flags = result;
    return result != 0;
}

bool DoqHeaderReader::getBandOrganization(int& code) const
{
    std::string value;
    code = 0;
    if (!getText(DoqKeyword::kBandOrganization, value))
        return false;
    // SINGLE FILE contains a blank, so it matches only when the header puts it in quotes.
    if (value == "SINGLE FILE" || value == "BIP")
        code = kDoqBip;
    else if (value == "BIL")
        code = kDoqBil;
    else if (value == "BSQ")
        code = kDoqBsq;
    return code != 0;
}

int doqBytesPerPixel(int bandContent)
{
    // An exact comparison: flags that differ from kDoqRgb in whatever way count as one byte.
    return bandContent == kDoqRgb ? 3 : 1;
}

int doqLayoutStatus(const DoqHeaderReader& header, int64_t fileSize)
{
    int samples = 0;
    int lines = 0;
    if (!header.getSamplesAndLines(samples, lines) || samples <= 0 || lines <= 0)
        return 2;
    int flags = 0;
    header.getBandContent(flags);
    // Both sizes are below 2^31, so the product stays within 64 bits.
    const int64_t rows = int64_t(samples) * lines * doqBytesPerPixel(flags);
    // With data from byte 2000 and 100 samples by 200 lines of 3 bytes, the rows end at 62000: a
    // file of that size passes, one of 61999 gives 3. Bytes after the rows are accepted.
    return header.dataOffset() + rows > fileSize ? 3 : 0;
}
