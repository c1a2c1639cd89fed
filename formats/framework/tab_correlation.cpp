/*
 * Turns the control points of a .tab file into an image placement. The constructor looks for the
 * file; readFile loads its text, parseTabFile collects the points, and pixelsPerUnit and originOf
 * then solve each axis on its own before the results go into the inherited fields. The image
 * height must be set before readFile, because the lower-left corner is computed from it.
 */
#include "formats/framework/tab_correlation.h"

#include "formats/framework/text_numbers_p.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

constexpr int kTabNameText = 15119;
constexpr int kTabDescriptionText = 15120;
constexpr int64_t kMaxTabFileBytes = 1048576;
constexpr size_t kMaxControlPoints = 100;

struct ControlPoint {
    double x;
    double y;
    int32_t column;
    int32_t row;
};

// "( x , y ) ( column , row )", blanks anywhere between the parts.
std::optional<ControlPoint> parseControlPoint(std::string_view line)
{
    using namespace PixaFormats;
    // Each reader moves line past what it took, so the order of these calls is the grammar. line
    // is a copy of the view, and whatever follows the last parenthesis, such as a label, is
    // ignored.
    if (!readMark(line, '('))
        return std::nullopt;
    const auto x = readDouble(line);
    if (!x || !readMark(line, ','))
        return std::nullopt;
    const auto y = readDouble(line);
    if (!y || !readMark(line, ')') || !readMark(line, '('))
        return std::nullopt;
    const auto column = readInt32(line);
    if (!column || !readMark(line, ','))
        return std::nullopt;
    const auto row = readInt32(line);
    if (!row || !readMark(line, ')'))
        return std::nullopt;
    return ControlPoint{*x, *y, *column, *row};
}

std::vector<ControlPoint> parseTabFile(const std::string& text)
{
    std::vector<ControlPoint> points;
    size_t start = 0;
    // Points past the limit are ignored rather than treated as an error.
    while (start < text.size() && points.size() < kMaxControlPoints) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line;
        // Lower case lets the test below match "Type" in any spelling; dropping carriage returns
        // makes both line end styles read alike.
        for (size_t i = start; i < end; ++i)
            if (text[i] != '\r')
                line += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        start = end + 1;
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '!' || line.compare(first, 4, "type") == 0)
            continue;
        // A line that is not a control point is passed over, so headers and other keywords need no
        // handling of their own.
        if (const auto point = parseControlPoint(std::string_view(line).substr(first)))
            points.push_back(*point);
    }
    return points;
}

// Pixels per world unit along one axis: decided by the last point that differs from the
// first in both pixel and world position, else the value the correlation had.
template <typename Pixel, typename World>
double pixelsPerUnit(const std::vector<ControlPoint>& points, double start, Pixel pixel, World world)
{
    // Later points overwrite earlier results; nothing is averaged. Columns 0 and 100 at x 500 and
    // 700 give 100 / 200 = 0.5. Rows 0 and 100 at y 1000 and 800 give -0.5, and the sign matters
    // to the caller.
    double perUnit = start;
    for (size_t k = 1; k < points.size(); ++k) {
        const double pixels = pixel(points[k]) - pixel(points[0]);
        const double units = world(points[k]) - world(points[0]);
        if (units != 0 && pixels != 0)
            perUnit = pixels / units;
    }
    return perUnit;
}

// The world position of pixel 0 along one axis: a point at pixel 0, else extrapolated.
template <typename Pixel, typename World>
double originOf(const std::vector<ControlPoint>& points, double perUnit, Pixel pixel, World world)
{
    const auto atZero = std::find_if(points.begin(), points.end(),
                                     [&](const ControlPoint& p) { return pixel(p) == 0; });
    if (atZero != points.end())
        return world(*atZero);
    // Needs at least one point and a perUnit other than 0, which readFile ensures. Column 10 at x
    // 520 with 0.5 pixels per unit gives 520 - 10 / 0.5 = 500.
    return world(points[0]) - pixel(points[0]) / perUnit;
}

double usable(double perUnit)
{
    return perUnit == 0 ? 1 : perUnit;
}

}  // namespace

FormatCodecTabCorrelation::FormatCodecTabCorrelation(const Pixa::ImageFormatCodec* codec,
                                                     const Pixa::FileSpecifier& image,
                                                     Pixa::FindFileInterface* finder)
    : SideFileCorrelation(codec, image, kTabNameText, kTabDescriptionText)
{
    findSideFile(finder, ".tab");
}

FormatCodecTabCorrelation::FormatCodecTabCorrelation(const FormatCodecTabCorrelation& other) = default;

FormatCodecTabCorrelation::~FormatCodecTabCorrelation() = default;

Pixa::FormatCodecPropertyInterface* FormatCodecTabCorrelation::clone() const
{
    return new FormatCodecTabCorrelation(*this);
}

void FormatCodecTabCorrelation::readFile()
{
    // Cleared first, so a missing, oversized or pointless file leaves the correlation invalid
    // through the early return.
    m_valid = false;
    const auto text = readSideFileText(kMaxTabFileBytes);
    const std::vector<ControlPoint> points = text ? parseTabFile(*text) : std::vector<ControlPoint>();
    if (points.empty())
        return;

    const auto column = [](const ControlPoint& p) { return static_cast<double>(p.column); };
    const auto row = [](const ControlPoint& p) { return static_cast<double>(p.row); };
    const auto worldX = [](const ControlPoint& p) { return p.x; };
    const auto worldY = [](const ControlPoint& p) { return p.y; };
    // A scale of 0 pixels per unit would put the corner at infinity; it counts as 1.
    double kx = usable(pixelsPerUnit(points, m_resolution.x, column, worldX));
    double ky = usable(pixelsPerUnit(points, m_resolution.y, row, worldY));
    // From the centre of pixel 0 to the image's lower-left corner; rows running
    // southwards make ky negative, so y moves down by R - 0.5 pixel heights.
    const double x = originOf(points, kx, column, worldX) - 0.5 / kx;
    // With 200 rows, ky -0.5 and row 0 centred at y 1000, this is 1000 - 400 + 1 = 601: the last
    // row's centre lies at 602, and its lower edge half a pixel height of 2 below that.
    const double y = originOf(points, ky, row, worldY) + m_imageHeight / ky - 0.5 / ky;
    // The signs are dropped only now, since the corner above depends on them; from here on only
    // the pixel size counts.
    kx = std::abs(kx);
    ky = std::abs(ky);

    m_resolutionUnits = kNoUnits;
    m_rotation = 0;
    m_scale.set(1, 1);
    // Stored the other way up, as world units per pixel: 0.5 pixels per unit becomes 2.
    m_resolution.set(1 / kx, 1 / ky);
    m_insertionPoint = {x, y, 0};
    m_valid = true;
}

// Does nothing and throws nothing, so a caller may treat this like other correlations and no file
// appears.
void FormatCodecTabCorrelation::writeFile() {}
