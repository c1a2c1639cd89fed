/*
 * Rotates an image row by row: quarter turns first, then a horizontal, a vertical and a second
 * horizontal shear for the remaining angle, and last a crop to the box of the rotated corners.
 * shapeShears computes the whole geometry before any filter is made, because the shear factors,
 * the intermediate sizes and the crop origin all depend on it. The Rotate constructor then chains
 * the filters and begin attaches the last one, from which getNextRow pulls and crops one row at a
 * time. The transform methods send points through the same turns, shears and origin, so they land
 * where the pixels do. Input that cannot be rotated leaves an empty image with no rows.
 */
#include "imaging/filters/transform/rotate.h"

#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/transform/orient.h"
#include "imaging/filters/transform/shear_p.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

namespace Pixa {
namespace {

// Rounding takes halves upward, truncation goes toward zero: -2.7 becomes -3 when rounded and -2
// when truncated.
double toInteger(double v, bool round)
{
    return round ? std::floor(v + 0.5) : std::trunc(v);
}

}  // namespace

ShearRotation::ShearRotation(const double& angle)
    : m_angle(angle)
{
}

ShearRotation::~ShearRotation() = default;

// With no rows remaining, getNextRow returns before it touches m_lastShear, which begin has not
// set.
void ShearRotation::refuse()
{
    initEmpty();
    m_rowsRemaining = 0;
}

// Leaves in angle what the shears must still do and returns the orientation code of the turns, 4
// meaning none. Angles up to a quarter turn either way are left whole.
int ShearRotation::takeQuarterTurns(double& angle)
{
    constexpr double kQuarter = std::numbers::pi / 2;
    if (!(std::fabs(angle) > kQuarter))
        return 4;
    // The remainder is exact, and the quotient's low bits count the quarter turns
    // however large the angle.
    int quotient = 0;
    // The quotient is rounded to nearest, so the rest lies within an eighth of a turn either way:
    // 100 degrees gives quotient 1 and a rest of 10 degrees.
    double rest = std::remquo(angle, kQuarter, &quotient);
    // What a whole number of quarter turns leaves of rounding is no turn at all.
    if (std::fabs(rest) <= 1e-10)
        rest = 0;
    angle = rest;
    // Read orientations of clockwise turns by one, two and three quarters.
    static constexpr int kTurns[] = {4, 2, 7, 1};
    // % keeps the sign of a negative quotient, so 4 is added before the second one: -1 becomes 3,
    // a three-quarter turn.
    return kTurns[((quotient % 4) + 4) % 4];
}

// m_turnedSize is the size before the turn and m_inputSize the size the shears receive. Codes 1
// and 2 swap width and height; 4 and 7 keep them.
void ShearRotation::setQuarterTurns(int turn, const Size& size)
{
    m_turn = turn;
    m_turnedSize = size;
    m_inputSize = turn < 4 ? Size(size.height, size.width) : size;
}

// Works in the size before the turn. For a 4 x 3 image and code 2, the point (0, 0) goes to (2,
// 0), the top right of the 3 x 4 result.
void ShearRotation::turn(Point2d& p) const
{
    const double right = m_turnedSize.width - 1;
    const double bottom = m_turnedSize.height - 1;
    // New points: set takes its coordinates by reference.
    switch (m_turn) {
    case 2: p = Point2d(bottom - p.y, p.x); break;
    case 7: p = Point2d(right - p.x, bottom - p.y); break;
    case 1: p = Point2d(p.y, right - p.x); break;
    default: break;
    }
}

// Takes a point that is already turned and makes it whole after each shear, with the sizes in the
// order of the passes. It subtracts m_origin, which therefore has to be zero while placeBox is
// still looking for it.
void ShearRotation::shearCorner(Point2d& p, bool round) const
{
    xShearPoint(m_inputSize, m_shear, p);
    p.set(toInteger(p.x, round), toInteger(p.y, round));
    yShearPoint(m_firstShearSize, m_sine, p);
    p.set(toInteger(p.x, round), toInteger(p.y, round));
    xShearPoint(m_verticalShearSize, m_shear, p);
    p.set(toInteger(p.x, round) - m_origin.x, toInteger(p.y, round) - m_origin.y);
}

void ShearRotation::transform(Point2d& p, bool round)
{
    turn(p);
    shearCorner(p, round);
}

// Fractions are kept between the shears, unlike in the overload with a rounding flag. The result
// is relative to the cropped output.
void ShearRotation::transform(Point2d& p)
{
    turn(p);
    xShearPoint(m_inputSize, m_shear, p);
    yShearPoint(m_firstShearSize, m_sine, p);
    xShearPoint(m_verticalShearSize, m_shear, p);
    p.set(p.x - m_origin.x, p.y - m_origin.y);
}

void ShearRotation::transform(Offset& p)
{
    Point2d q(p.x, p.y);
    // Rounding once at the end keeps the errors of the three shears from adding up.
    transform(q);
    p = Offset(roundToInt(q.x), roundToInt(q.y));
}

bool ShearRotation::placeBox()
{
    const int w = m_inputSize.width;
    const int h = m_inputSize.height;
    const Point2d corners[] = {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}};
    m_origin = Offset(0, 0);
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        // Each corner is sheared twice: truncated values feed the minima and rounded ones the
        // maxima.
        Point2d low = corners[i];
        Point2d high = corners[i];
        shearCorner(low, false);
        shearCorner(high, true);
        minX = i ? std::min(minX, low.x) : low.x;
        minY = i ? std::min(minY, low.y) : low.y;
        maxX = i ? std::max(maxX, high.x) : high.x;
        maxY = i ? std::max(maxY, high.y) : high.y;
    }
    // Both ends are pixels of the box, so corners at 0 and 9 span 10.
    const double width = maxX - minX + 1;
    const double height = maxY - minY + 1;
    // The factor 8 keeps row byte counts within int for pixels of up to eight bytes. The negated
    // test also rejects NaN.
    if (!(width >= 1 && height >= 1 && width * 8 <= INT32_MAX && height <= INT32_MAX))
        return false;
    m_origin = Offset(int(minX), int(minY));
    m_maximum = Offset(int(maxX), int(maxY));
    m_outputSize = Size(int(width), int(height));
    return true;
}

// Needs the output size and origin from placeBox, so it runs after shapeShears has succeeded.
void ShearRotation::begin(RowProviderInterface* lastShear)
{
    connect(lastShear);
    m_lastShear = input(0);
    init(m_outputSize, *m_lastShear->dataModel());
    const auto type = m_lastShear->dataModel()->basicPixelType();
    m_staging.setSize(m_lastShear->bytesPerRow());
    m_bytesPerPixel = DataModelAttributes::bitsPerPixel(type) / 8;
    // Negative when the box starts left of the sheared rows; getNextRow then leaves a margin.
    m_cropOffset = m_origin.x * m_bytesPerPixel;
    m_outputRowBytes = m_outputSize.width * m_bytesPerPixel;
    m_rowsRemaining = m_outputSize.height;
    m_copier = PixelCopier::construct(type, false, nullptr);
}

void ShearRotation::getNextRow(DataBuffer& out)
{
    if (m_rowsRemaining <= 0)
        return;
    m_lastShear->getNextRow(m_staging);
    // The rounded box may reach a pixel past the sheared rows or start left of them.
    const int available = std::max(0, m_staging.numBytes() - std::max(m_cropOffset, 0));
    // With a crop offset of -4, a staged row of 40 bytes and an output row of 44, the first 4
    // bytes keep the fill and all 40 are copied after them.
    const int skip = std::max(0, -m_cropOffset);
    const int bytes = std::clamp(std::min(m_outputRowBytes - skip, available), 0, m_outputRowBytes);
    // The fill covers the whole row, so it has to come before the copy.
    if (skip > 0 || bytes < m_outputRowBytes)
        m_copier->fill(out.data(), 0, m_fill, m_outputSize.width);
    if (bytes > 0)
        std::memcpy(out.data() + skip, m_staging.data() + std::max(m_cropOffset, 0), size_t(bytes));
    --m_rowsRemaining;
}

int ShearRotation::rowsRemaining()
{
    return m_rowsRemaining;
}

// ---- Rotate ------------------------------------------------------------------------------

Rotate::Rotate(RowProviderInterface* input, const double& angle, ImagePixel fill, bool alpha)
    : ShearRotation(angle)
{
    // Owned from the start, so that an early return deletes the input.
    std::unique_ptr<RowProviderInterface> owned(input);
    const DataModel* model = input ? input->dataModel() : nullptr;
    if (!model || !std::isfinite(angle) || !isShearable(*model, alpha)) {
        refuse();
        return;
    }
    const int turns = shapeShears(input->size());
    if (turns < 0) {
        refuse();
        return;
    }
    if (turns != 4) {
        // The turns take the rows into an image of their own, out of reach of the fill's
        // conversion through the input: the fill is converted first.
        if (auto* filter = dynamic_cast<ImageFilter*>(owned.get()))
            filter->convertColor(fill);
        owned.reset(new Orient(owned.release(), turns));
        if (!owned->isValid()) {
            refuse();
            return;
        }
    }
    auto* first = static_cast<ImageFilter*>(newGrayOrRgbXShear(owned.release(), m_shear, fill, alpha));
    first->convertColor(fill);
    // The vertical filter gets the sine negated while yShearPoint gets it as it is; changing one
    // sign alone would part the points from the pixels. The fill is converted after each stage and
    // handed on in that form to the next.
    auto* vertical = static_cast<ImageFilter*>(newGrayOrRgbYShear(first, -m_sine, fill, alpha));
    vertical->convertColor(fill);
    auto* last = static_cast<ImageFilter*>(newGrayOrRgbXShear(vertical, m_shear, fill, alpha));
    last->convertColor(fill);
    m_fill = fill;
    begin(last);
    // getNextRow crops columns but not rows, so the rows above the box are skipped here, by the
    // same number in the last shear and in the vertical one that feeds it.
    if (m_origin.y > 0) {
        dynamic_cast<ShearInterface*>(vertical)->skipRows(m_origin.y);
        dynamic_cast<ShearInterface*>(last)->skipRows(m_origin.y);
    }
}

Rotate::~Rotate() = default;

// Returns the orientation code of the quarter turns, or -1 when a size is empty or a shear would
// not fit.
int Rotate::shapeShears(const Size& turnedSize)
{
    double rest = m_angle;
    const int turns = takeQuarterTurns(rest);
    if (turnedSize.width < 1 || turnedSize.height < 1)
        return -1;
    setQuarterTurns(turns, turnedSize);
    const Size size = m_inputSize;
    // Shears by -tan(a/2), sin(a) and -tan(a/2) make up a rotation by a. The rest is at most a
    // quarter turn, so no factor exceeds 1 beyond rounding.
    m_shear = -std::tan(rest / 2);
    m_sine = std::sin(rest);
    // Each fit test precedes the int arithmetic for the size it guards.
    if (!shearFits(size.width, size.height, m_shear, 4))
        return -1;
    m_firstShearSize = xShearSize(size.width, size.height, m_shear);
    // Height and width trade places because this shear moves columns.
    if (!shearFits(m_firstShearSize.height, m_firstShearSize.width, m_sine, 4))
        return -1;
    // The vertical shear keeps the width and adds height: sine 0.5 and width 102 give 50.5, so 51
    // rows more.
    m_verticalShearSize = Size(m_firstShearSize.width,
                               size.height + int(std::ceil(std::fabs(m_sine) * (m_firstShearSize.width - 1))));
    if (!shearFits(m_verticalShearSize.width, m_verticalShearSize.height, m_shear, 4) || !placeBox())
        return -1;
    return turns;
}

// The shears' geometry alone: no rows go through it.
Rotate::Rotate(const double& angle) : ShearRotation(angle) {}

// Finds where a source point lands without needing an image; p is changed only when the result is
// true.
bool Rotate::landing(const Size& size, const double& angle, Point2d& p)
{
    if (!std::isfinite(angle))
        return false;
    Rotate geometry(angle);
    if (geometry.shapeShears(size) < 0)
        return false;
    geometry.transform(p);
    return true;
}

}  // namespace Pixa
