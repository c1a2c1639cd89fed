/*
 * Finds the companion files of a raw image and turns their text into a layout, a colour table and
 * a georeference. SpotCompanions answers each extension once and keeps the answer, while
 * SpotHeader does its whole work in the constructor, so its getters are plain reads afterwards.
 * parse() collects the layout first, then colours, resolution and rotation, and compares the raw
 * file's size with the layout last. The status starts as kNotSpot, so leaving early without
 * setting it means the file is not of this format.
 */
#include "formats/geospatial/geospot/spot_header.h"

#include "formats/framework/file_handle.h"
#include "formats/framework/side_file_names_p.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The factor the format's rotation files have always been read with (a little short of
// 180/π); kept so rotations come out as before.
constexpr double kDegreesPerRadian = 57.29577950560105;

std::string withDot(const std::string& extension)
{
    // Gives both spellings one key in SpotCompanions::m_found; an empty extension becomes a single
    // dot.
    return !extension.empty() && extension[0] == '.' ? extension : "." + extension;
}

// The whole text of a file of at most SpotHeader::kMostTextBytes; none otherwise.
std::optional<std::string> readText(const std::string& path)
{
    const auto file = PixaFormats::FileHandle::openForReading(path);
    // An unopened file gets size -1, so one range test turns away both it and a text that is too
    // long.
    const int64_t size = file.isOpen() ? file.size() : -1;
    if (size < 0 || size > SpotHeader::kMostTextBytes)
        return std::nullopt;
    std::string text(size_t(size), '\0');
    if (!file.readExactly(0, text.data(), text.size()))
        return std::nullopt;
    // The text ends at its first zero, as the format's readers have always seen it.
    text.resize(std::strlen(text.c_str()));
    return text;
}

int32_t toInt32(const std::string& value)
{
    // Parsing stops at the first character that is no digit and gives 0 when there is none: "512
    // pixels" is 512 and "abc" is 0. A value such as 3000000000 is held at 2147483647 instead of
    // wrapping to a negative size.
    const long long v = std::strtoll(value.c_str(), nullptr, 10);
    return int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

std::string firstWord(const std::string& value)
{
    // The carriage return counts as an end, so words compare equal in files with CR LF lines.
    // Without a blank, find_first_of() gives npos and the whole value is returned.
    return value.substr(0, value.find_first_of(" \t\r\v\f"));
}

bool equalsIgnoringCase(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

}  // namespace

SpotCompanions::SpotCompanions(const Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& raw,
                               Pixa::FindFileInterface* finder)
    : m_codec(codec), m_raw(raw), m_finder(finder)
{
}

std::optional<Pixa::FileSpecifier> SpotCompanions::find(const std::string& extension)
{
    const std::string key = withDot(extension);
    // A failed lookup is kept as an empty optional too, so a missing companion is neither asked
    // for nor searched again.
    if (const auto known = m_found.find(key); known != m_found.end())
        return known->second;
    std::optional<Pixa::FileSpecifier> found;
    if (auto offered = PixaFormats::askFinder(m_finder, m_codec, m_raw, extension.c_str());
        offered && PixaFormats::namesRealFile(*offered) &&
        PixaFormats::fileExists(PixaFormats::nativePath(*offered)))
        found = *offered;
    // Reached when there was no usable offer. The companion's path is the raw file's folder and
    // base name followed by the dotted extension, in the case the caller wrote it.
    if (!found && PixaFormats::namesRealFile(m_raw)) {
        const auto parts = PixaFormats::splitPath(PixaFormats::nativePath(m_raw));
        const std::string path = parts.folder + parts.baseName + key;
        if (PixaFormats::fileExists(path))
            found = PixaFormats::fileSpecifierFor(path);
    }
    m_found[key] = found;
    return found;
}

SpotCompanions SpotCompanions::again() const
{
    SpotCompanions copy(m_codec, m_raw, nullptr);
    // The copied answers include the failed ones, so a companion that appeared in the meantime is
    // not picked up.
    copy.m_found = m_found;
    return copy;
}

std::optional<std::string> SpotHeader::findValue(const std::string& text, const char* keyword)
{
    const size_t length = std::strlen(keyword);
    size_t at = std::string::npos;
    // Lines that end in a newline match only at their start, in either case, and the first match
    // wins. In "ncols 100\nnrows 50\n" the keyword NROWS is found at the second line and gives
    // "50". Just the keyword's own length is compared, so a longer word beginning with it matches
    // as well.
    for (size_t line = 0; line < text.size();) {
        const size_t end = text.find('\n', line);
        if (end == std::string::npos) {
            // The last line: the keyword anywhere in it, in its own case.
            const size_t found = text.find(keyword, line);
            if (found != std::string::npos)
                at = found;
            break;
        }
        if (end - line >= length && strncasecmp(text.c_str() + line, keyword, length) == 0) {
            at = line;
            break;
        }
        line = end + 1;
    }
    if (at == std::string::npos)
        return std::nullopt;
    // The value: after the keyword and the character that follows it, blanks skipped,
    // to the end of its line.
    size_t from = at + length;
    const size_t end = std::min(text.find('\n', from), text.size());
    // Exactly one character is passed over whatever it is, which allows "NCOLS=100" as well as
    // "NCOLS 100". A keyword with nothing behind it gives an empty value, not none, so integer
    // keywords then read as 0 and not as their fallback.
    if (from < end)
        ++from;
    while (from < end && text[from] == ' ')
        ++from;
    return text.substr(from, end - from);
}

SpotHeader::SpotHeader(SpotCompanions& companions, int64_t rawSize)
{
    // A gray ramp to start from: entries the colour file does not set keep red, green and blue
    // equal to their index.
    for (int i = 0; i < 256; ++i)
        m_colors[size_t(3 * i)] = m_colors[size_t(3 * i + 1)] = m_colors[size_t(3 * i + 2)] = uint8_t(i);
    const auto header = companions.find(".hdr");
    if (!header)
        return;
    if (const auto text = readText(PixaFormats::nativePath(*header)))
        parse(companions, rawSize, *text);
}

void SpotHeader::parse(SpotCompanions& companions, int64_t rawSize, const std::string& text)
{
    const auto integer = [&](const char* keyword, int32_t fallback) {
        const auto value = findValue(text, keyword);
        return value ? toInt32(*value) : fallback;
    };
    // Tested before the sizes, so a header with this byte order is reported as unsupported even
    // when its dimensions are missing.
    if (const auto order = findValue(text, "BYTEORDER"); order && equalsIgnoringCase(firstWord(*order), "MOTOROLA")) {
        m_status = kUnsupported;
        return;
    }
    const auto columns = findValue(text, "NCOLS");
    const auto rows = findValue(text, "NROWS");
    if (!columns || !rows)
        return;
    m_columns = toInt32(*columns);
    m_rows = toInt32(*rows);
    m_bits = integer("NBITS", 8);
    m_skipBytes = integer("SKIPBYTES", 0);
    m_bands = integer("NBANDS", 1);
    m_recordSkipBytes = integer("RECORDSKIPBYTES", 0);
    // The defaults in 64 bits: a size that does not fit is no layout at all.
    const int64_t bandRow = int64_t(m_recordSkipBytes) + int64_t(m_columns) * m_bits / 8;
    m_bandRowBytes = integer("BANDROWBYTES", int32_t(std::clamp<int64_t>(bandRow, -1, INT32_MAX)));
    const int64_t totalRow = int64_t(m_bands) * m_bandRowBytes;
    m_totalRowBytes = integer("TOTALROWBYTES", int32_t(std::clamp<int64_t>(totalRow, -1, INT32_MAX)));
    if (m_bands == 3) {
        // With three bands the keyword is required in effect: when missing it reads as 0, which is
        // not among the accepted orders.
        m_bandRgb = integer("BAND_RGB", 0);
        if (m_bandRgb != 1 && m_bandRgb != 3 && m_bandRgb != 123 && m_bandRgb != 321) {
            m_status = kUnsupported;
            return;
        }
    } else if (m_bands != 1) {
        m_status = kUnsupported;
        return;
    }
    if (m_bits == 8) {
        auto colors = companions.find(".pal");
        if (!colors)
            colors = companions.find(".clr");
        if (colors && readColorFile(PixaFormats::nativePath(*colors))) {
            // A colour file first counts as a lookup table. For a single band, one entry with
            // unequal channels, such as 10 20 10, makes it a palette instead, and m_colorTableSize
            // goes back to 0 so that the two uses exclude each other. With three bands the loop
            // ends at once and the table stays.
            m_colorTableSize = 256;
            bool coloured = false;
            for (int i = 0; i < 256 && m_bands == 1; ++i)
                coloured = coloured || m_colors[size_t(3 * i)] != m_colors[size_t(3 * i + 1)] ||
                           m_colors[size_t(3 * i)] != m_colors[size_t(3 * i + 2)];
            if (coloured) {
                m_paletteEntries = 256;
                m_colorTableSize = 0;
            }
        }
    }
    resolveAxis(text, "XDIM", m_columns, m_resolutionX);
    resolveAxis(text, "YDIM", m_rows, m_resolutionY);
    const auto ulx = findValue(text, "ULXMAP");
    const auto uly = findValue(text, "ULYMAP");
    // Both coordinates are needed; with one missing the insertion point stays at 0, 0.
    if (ulx && uly) {
        m_insertionX = std::strtod(ulx->c_str(), nullptr);
        m_insertionY = std::strtod(uly->c_str(), nullptr) - m_rows * m_resolutionY;
    }
    if (const auto rotation = companions.find(".rep"))
        readRotationFile(PixaFormats::nativePath(*rotation));
    // The size must match exactly: 100 rows of 3000 bytes after 128 leading bytes need a raw file
    // of 300128. layoutFits() goes first and keeps the sum positive, so a raw size of -1 for an
    // unreadable file cannot match.
    m_status = layoutFits() && rawSize == int64_t(m_rows) * m_totalRowBytes + m_skipBytes ? kValid : kNotSpot;
    // Checked after the size, so that a well-formed file with deeper samples is reported as an
    // unsupported variant and not as a foreign file.
    if (m_bands == 1 && m_bits > 16 && m_status == kValid)
        m_status = kUnsupported;
}

void SpotHeader::resolveAxis(const std::string& text, const char* dimension, int32_t pixels, double& resolution)
{
    // Runs once for each axis and both runs write m_units, so the Y axis decides last: without
    // YDIM the units fall back to none even when XDIM had some. The missing axis then gets one
    // over its pixel count as its resolution.
    const auto size = findValue(text, dimension);
    if (!size) {
        m_units = kNoUnits;
        resolution = 1.0 / pixels;
        return;
    }
    // The dimension is the size of one pixel and the resolution its inverse. 30 meters give 1/30
    // per meter, then 0.01 of that, about 0.000333 per centimeter; 2 feet give 0.5 per foot and a
    // twelfth of that, about 0.0417, per inch. An unknown unit word leaves m_units as it was.
    resolution = 1.0 / std::strtod(size->c_str(), nullptr);
    const auto units = findValue(text, "MAPUNITS");
    const std::string word = units ? firstWord(*units) : std::string();
    if (equalsIgnoringCase(word, "inches")) {
        m_units = kInches;
    } else if (equalsIgnoringCase(word, "feet")) {
        m_units = kInches;
        resolution *= 0.08333333333333333;
    } else if (equalsIgnoringCase(word, "meters")) {
        m_units = kCentimeters;
        resolution *= 0.01;
    }
}

bool SpotHeader::layoutFits() const
{
    // Every band row of a record, each sample of it, lies inside the record; the record
    // and the file's leading bytes are real sizes.
    if (m_columns <= 0 || m_rows <= 0 || m_bits <= 0 || m_bandRowBytes <= 0 || m_totalRowBytes <= 0 ||
        m_skipBytes < 0 || m_recordSkipBytes < 0)
        return false;
    // A single band deeper than 8 bits is stored in two bytes per sample. 100 columns of 12 bits
    // need 200 bytes, so the default row of 150 bytes fails here and the header has to give a
    // larger one.
    const int64_t sampleBytes = m_bands == 1 && m_bits > 8 ? 2 : 1;
    return int64_t(m_recordSkipBytes) + int64_t(m_bands - 1) * m_bandRowBytes + m_columns * sampleBytes <=
           m_totalRowBytes;
}

bool SpotHeader::readColorFile(const std::string& path)
{
    const auto text = readText(path);
    if (!text)
        return false;
    bool accepted = false;
    for (size_t line = 0; line < text->size();) {
        const size_t end = std::min(text->find('\n', line), text->size());
        const std::string row = text->substr(line, end - line);
        line = end + 1;
        int index = 0;
        int red = 0;
        int green = 0;
        int blue = 0;
        // Lines short of an index and three colours are left out.
        if (row.empty() || row[0] == '!' ||
            std::sscanf(row.c_str(), "%d %d %d %d", &index, &red, &green, &blue) != 4)
            continue;
        // Entry 0 cannot be set from the file and stays black, its value in the gray ramp.
        if (index < 1 || index > 255)
            continue;
        m_colors[size_t(3 * index)] = uint8_t(red);
        m_colors[size_t(3 * index + 1)] = uint8_t(green);
        m_colors[size_t(3 * index + 2)] = uint8_t(blue);
        accepted = true;
    }
    // One usable line is enough; without any, the caller treats the colour file as absent.
    return accepted;
}

void SpotHeader::readRotationFile(const std::string& path)
{
    const auto text = readText(path);
    if (!text)
        return;
    // The sine wins when both are given, and the cosine is read only without it. A sine of 0.5
    // gives about 30 degrees; a value outside -1 to 1 gives NaN.
    if (const auto sine = findValue(*text, "PIXEL_ROTATION_SIN"))
        m_rotation = std::asin(std::strtod(sine->c_str(), nullptr)) * kDegreesPerRadian;
    else if (const auto cosine = findValue(*text, "PIXEL_ROTATION_COS"))
        m_rotation = std::acos(std::strtod(cosine->c_str(), nullptr)) * kDegreesPerRadian;
}

std::array<uint8_t, 256> SpotHeader::channel(int which) const
{
    std::array<uint8_t, 256> values{};
    // Takes every third byte of the triplets, starting at the channel. A number outside 0 to 2 is
    // held at the nearest channel, which keeps the index within the 768 bytes.
    for (size_t i = 0; i < 256; ++i)
        values[i] = m_colors[3 * i + size_t(std::clamp(which, 0, 2))];
    return values;
}
