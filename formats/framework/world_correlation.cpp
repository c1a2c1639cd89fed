#include "formats/framework/world_correlation.h"

#include "formats/framework/file_handle.h"
#include "formats/framework/side_file_names_p.h"
#include "formats/framework/text_numbers_p.h"
#include "formats/framework/write_file.h"
#include "imaging/core/values/exceptions.h"

#include <strings.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr int kWorldNameText = 15121;
constexpr int kWorldDescriptionText = 15122;
constexpr int64_t kMaxWorldFileBytes = 1048576;
constexpr int kNumberWidth = 37;
constexpr int kNumberPrecision = 14;

// The candidate extensions (with their dots), first the one a writer uses. Three letters
// L1 L2 L3 give L1 L3 w and L1 L2 w; none gives w; any other length the whole extension
// followed by w, which cannot name an image as a shortened extension could. A shortened
// name equal to the image's own (L1 L2 w for an extension ending in w) is left out: the
// image would be read as its world file, or a world file written over the image.
std::vector<std::string> worldExtensions(const std::string& imageExtension)
{
    const std::string& e = imageExtension;
    std::vector<std::string> names;
    if (e.size() == 3)
        names = {std::string{'.', e[0], e[2], 'w'}, std::string{'.', e[0], e[1], 'w'}};
    std::erase_if(names, [&](const std::string& name) { return strcasecmp(name.c_str() + 1, e.c_str()) == 0; });
    if (names.empty())
        names.push_back("." + e + "w");
    return names;
}

std::string writtenExtension(const Pixa::FileSpecifier& output)
{
    return worldExtensions(PixaFormats::splitPath(PixaFormats::nativePath(output)).extension)[0];
}

// The start of the line after the one at position: past the first line feed (or the
// first carriage return when there is none) and every line end that follows it.
std::optional<size_t> nextLine(const std::string& text, size_t position)
{
    size_t end = text.find('\n', position);
    if (end == std::string::npos)
        end = text.find('\r', position);
    if (end == std::string::npos)
        return std::nullopt;
    return text.find_first_not_of("\r\n", end);
}

// The six numbers A, D, B, E, C, F, one from the start of each line.
std::optional<std::array<double, 6>> parseWorldFile(const std::string& text)
{
    std::array<double, 6> values{};
    size_t line = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            const auto next = nextLine(text, line);
            if (!next)
                return std::nullopt;
            line = *next;
        }
        std::string_view rest(text);
        rest.remove_prefix(std::min(line, rest.size()));
        const auto value = PixaFormats::readDouble(rest);
        if (!value)
            return std::nullopt;
        values[i] = *value;
    }
    return values;
}

}  // namespace

FormatCodecWorldCorrelation::FormatCodecWorldCorrelation(const Pixa::ImageFormatCodec* codec,
                                                         const Pixa::FileSpecifier& image,
                                                         Pixa::FindFileInterface* finder)
    : WritableSideFileCorrelation(codec, image, kWorldNameText, kWorldDescriptionText)
{
    using namespace PixaFormats;
    if (image.kind() != Pixa::FileSpecifier::kPath) {
        if (const auto found = askFinder(finder, codec, image, "WLD"))
            foundSideFile(*found);
        return;
    }
    if (!namesRealFile(image))
        return;
    const PathParts parts = splitPath(nativePath(image));
    for (const std::string& extension : worldExtensions(parts.extension)) {
        if (!finder) {
            // Each name looked for once: the look tells whether it is there.
            const auto name = besideImage(image, extension);
            if (!name)
                continue;
            foundSideFile(fileSpecifierFor(name->path), name->found);
            m_valid = name->found;
            if (m_valid)
                return;
            continue;
        }
        const auto candidate = askFinder(finder, codec, image, extension.c_str());
        if (!candidate)
            continue;
        foundSideFile(*candidate);
        m_valid = fileExists(nativePath(*candidate));
        if (m_valid)
            return;
    }
}

FormatCodecWorldCorrelation::FormatCodecWorldCorrelation(const Pixa::FileSpecifier& output)
    : WritableSideFileCorrelation(output, writtenExtension(output), kWorldNameText, kWorldDescriptionText)
{
}

FormatCodecWorldCorrelation::FormatCodecWorldCorrelation(const FormatCodecWorldCorrelation& other) =
    default;

FormatCodecWorldCorrelation::~FormatCodecWorldCorrelation() = default;

Pixa::FormatCodecPropertyInterface* FormatCodecWorldCorrelation::clone() const
{
    return new FormatCodecWorldCorrelation(*this);
}

void FormatCodecWorldCorrelation::readFile()
{
    m_valid = false;
    m_numbers.reset();
    const auto text = readSideFileText(kMaxWorldFileBytes);
    const auto values = text ? parseWorldFile(*text) : std::nullopt;
    if (!values)
        return;
    m_numbers = *values;
    auto [a, d, b, e, c, f] = *values;
    if ((b > 0 && d < 0) || (b < 0 && d > 0))
        b = -b;

    // The outer corners lie half a pixel beyond the outer pixel centres.
    const double rows = m_imageHeight;
    m_insertionPoint = {c + (rows - 0.5) * b - 0.5 * a, f + (rows - 0.5) * e - 0.5 * d, 0};
    // The bottom edge runs along (A, D) for each column, the left edge along (B, E) for
    // each row: the pixel size is their length, the rotation the bottom edge's angle.
    m_resolution.set(std::hypot(a, d), std::hypot(b, e));
    m_scale.set(1, 1);
    const Pixa::Vector2d bottom(a, d);
    const double angle = bottom.length() > 0 ? bottom.angleTo(Pixa::Vector2d(1, 0)) : 0;
    m_rotation = d < 0 ? 2 * std::numbers::pi - angle : angle;
    m_resolutionUnits = kNoUnits;
    m_valid = true;
}

bool FormatCodecWorldCorrelation::getWorldNumbers(std::array<double, 6>& numbers) const
{
    if (m_numbers)
        numbers = *m_numbers;
    return m_numbers.has_value();
}

void FormatCodecWorldCorrelation::writeFile()
{
    const std::string path = writePath(m_readFileName.c_str());
    wroteSideFile(PixaFormats::fileSpecifierFor(path));
    const auto file = PixaFormats::FileHandle::createOrReplace(path);
    if (!file.isOpen())
        PixaFormats::throwWriteError("File Create Error");

    const double u = m_resolution.x * m_scale.x;
    const double v = m_resolution.y * m_scale.y;
    const double a = u * std::cos(m_rotation);
    const double d = u * std::sin(m_rotation);
    const double b = v * std::sin(m_rotation);
    const double e = -v * std::cos(m_rotation);
    const double rows = m_imageHeight;
    const double c = m_insertionPoint.x + 0.5 * a - (rows - 0.5) * b;
    const double f = m_insertionPoint.y + 0.5 * d - (rows - 0.5) * e;

    // Each line is 38 bytes; a number too large for its 37 columns keeps all its digits.
    std::string text;
    for (double value : {a, d, b, e, c, f})
        text += PixaFormats::formatFixed(value, kNumberWidth, kNumberPrecision) + '\n';
    if (!file.writeAt(0, text.data(), text.size())) {
        const int error = errno;
        ::unlink(path.c_str());
        PixaFormats::throwWriteError(error ? std::strerror(error) : "Unknown Error");
    }
}
