/*
 * Holds two kinds of position: a point of two or three integer or real coordinates, and a latitude
 * and longitude. A point takes its shape, the count and kind of its coordinates, from the first
 * value stored; later writes and reads must ask for that same shape or get false. A latitude and
 * longitude are kept in seconds of arc whichever form they arrive in, and the getters and the text
 * are derived from those. Input is checked before it is stored, so a refused call changes nothing.
 */
#include "imaging/core/codec/format_codec_point_properties.h"

#include "imaging/core/codec/format_codec_property_p.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Pixa {

FormatCodecPointProperty::FormatCodecPointProperty()
    : FormatCodecPropertyInterface(kPointId, kStructuredData, 1)
{
}

FormatCodecPointProperty::FormatCodecPointProperty(const double& x, const double& y)
    : FormatCodecPointProperty()
{
    // The default constructor has already run and no shape is fixed yet, so store cannot refuse
    // and its result is ignored.
    store(kTwoCoordinates, kRealValues, x, y, 0);
}

FormatCodecPointProperty::FormatCodecPointProperty(const double& x, const double& y, const double& z)
    : FormatCodecPointProperty()
{
    store(kThreeCoordinates, kRealValues, x, y, z);
}

// The argument types pick the shape: (1, 2) makes an integer point and (1.0, 2.0) a real one. A
// mixed call such as (1, 2.0) is ambiguous and does not compile; the same goes for setPoint.
FormatCodecPointProperty::FormatCodecPointProperty(const int& x, const int& y)
    : FormatCodecPointProperty()
{
    store(kTwoCoordinates, kIntegerValues, x, y, 0);
}

FormatCodecPointProperty::FormatCodecPointProperty(const int& x, const int& y, const int& z)
    : FormatCodecPointProperty()
{
    store(kThreeCoordinates, kIntegerValues, x, y, z);
}

PIXA_DEFINE_PROPERTY_VALUE(FormatCodecPointProperty)

bool FormatCodecPointProperty::hasShape(Format format, Precision precision) const
{
    return m_set && m_format == format && m_precision == precision;
}

bool FormatCodecPointProperty::store(Format format, Precision precision, double x, double y, double z)
{
    // The first store fixes the shape. After setPoint(1, 2), setPoint(3, 4) succeeds, while
    // setPoint(3.0, 4.0) and setPoint(3, 4, 5) return false and leave 1, 2 in place.
    if (m_set && !hasShape(format, precision))
        return false;
    m_set = true;
    m_format = format;
    m_precision = precision;
    m_x = x;
    m_y = y;
    m_z = z;
    return true;
}

bool FormatCodecPointProperty::getPoint(int& x, int& y, int& z) const
{
    if (!hasShape(kThreeCoordinates, kIntegerValues))
        return false;
    // Exact, although the members are doubles: a double holds any 32-bit int without rounding.
    x = static_cast<int>(m_x);
    y = static_cast<int>(m_y);
    z = static_cast<int>(m_z);
    return true;
}

bool FormatCodecPointProperty::getPoint(int& x, int& y) const
{
    if (!hasShape(kTwoCoordinates, kIntegerValues))
        return false;
    x = static_cast<int>(m_x);
    y = static_cast<int>(m_y);
    return true;
}

bool FormatCodecPointProperty::getPoint(double& x, double& y, double& z) const
{
    // Integer points are not converted for a caller that asks for doubles; on a mismatch the
    // arguments stay untouched.
    if (!hasShape(kThreeCoordinates, kRealValues))
        return false;
    x = m_x;
    y = m_y;
    z = m_z;
    return true;
}

bool FormatCodecPointProperty::getPoint(double& x, double& y) const
{
    if (!hasShape(kTwoCoordinates, kRealValues))
        return false;
    x = m_x;
    y = m_y;
    return true;
}

bool FormatCodecPointProperty::setPoint(int x, int y, int z)
{
    return store(kThreeCoordinates, kIntegerValues, x, y, z);
}

bool FormatCodecPointProperty::setPoint(int x, int y)
{
    // The 0 is a filler that no getPoint hands out, because the three-coordinate getters refuse
    // this shape.
    return store(kTwoCoordinates, kIntegerValues, x, y, 0);
}

bool FormatCodecPointProperty::setPoint(double x, double y, double z)
{
    return store(kThreeCoordinates, kRealValues, x, y, z);
}

bool FormatCodecPointProperty::setPoint(double x, double y)
{
    return store(kTwoCoordinates, kRealValues, x, y, 0);
}

int FormatCodecPointProperty::getFormat() const
{
    return m_format;
}

int FormatCodecPointProperty::getPrecision() const
{
    return m_precision;
}

namespace {

// A double on purpose of the arithmetic: 1 / kSecondsPerDegree below would be 0 in integers.
constexpr double kSecondsPerDegree = 3600;
// 1,296,000 seconds; as a limit for within it is itself excluded.
constexpr double kFullTurnSeconds = 360 * kSecondsPerDegree;

// Strictly inside (-limit, limit); NaN is outside.
bool within(double value, double limit)
{
    return value > -limit && value < limit;
}

// One coordinate from degrees, minutes and seconds; false when a part is out of range.
bool dmsToSeconds(int degrees, int minutes, double seconds, double& result)
{
    // The seconds test is a negated range so that NaN fails it too. Whole degrees run from -359 to
    // 359, and 60 minutes or 60 seconds is refused, not carried over.
    if (!within(degrees, 360) || minutes < 0 || minutes > 59 || !(seconds >= 0 && seconds < 60))
        return false;
    const double magnitude = minutes * 60.0 + seconds;
    // Minutes and seconds come without a sign and follow that of the degrees: -10, 30, 0 gives
    // -36000 - 1800 = -37800, which is -10.5 degrees. Adding them unsigned would give -9.5.
    result = degrees * kSecondsPerDegree + (degrees < 0 ? -magnitude : magnitude);
    return true;
}

void secondsToDms(double value, int& degrees, int& minutes, double& seconds)
{
    // The cast truncates toward zero, so the rest has the sign of the value: -37800 gives -10
    // degrees, a rest of -1800 and -30 signed minutes, handed out as 30 minutes and 0 seconds.
    degrees = static_cast<int>(value / kSecondsPerDegree);
    const double rest = value - degrees * kSecondsPerDegree;
    const int signedMinutes = static_cast<int>(rest / 60);
    minutes = std::abs(signedMinutes);
    seconds = std::fabs(rest - signedMinutes * 60.0);
}

}  // namespace

FormatCodecLatLonProperty::FormatCodecLatLonProperty()
    : FormatCodecPropertyInterface(kLatLonId, kStructuredData, 1)
{
}

PIXA_DEFINE_PROPERTY_VALUE(FormatCodecLatLonProperty)

bool FormatCodecLatLonProperty::store(double latSeconds, double lonSeconds)
{
    m_latitude = latSeconds;
    m_longitude = lonSeconds;
    m_set = true;
    return true;
}

bool FormatCodecLatLonProperty::setSeconds(double lat, double lon)
{
    if (!within(lat, kFullTurnSeconds) || !within(lon, kFullTurnSeconds))
        return false;
    return store(lat, lon);
}

bool FormatCodecLatLonProperty::setDegrees(double lat, double lon)
{
    // The range is tested in degrees, before scaling; 12.5 is then stored as 45000 seconds.
    if (!within(lat, 360) || !within(lon, 360))
        return false;
    return store(lat * kSecondsPerDegree, lon * kSecondsPerDegree);
}

bool FormatCodecLatLonProperty::setDegreesMinutesSeconds(int latDegrees, int latMinutes,
                                                         double latSeconds, int lonDegrees,
                                                         int lonMinutes, double lonSeconds)
{
    double lat, lon;
    // Both coordinates must convert before anything is stored, so a bad longitude cannot leave a
    // new latitude beside an old longitude.
    if (!dmsToSeconds(latDegrees, latMinutes, latSeconds, lat) ||
        !dmsToSeconds(lonDegrees, lonMinutes, lonSeconds, lon))
        return false;
    return store(lat, lon);
}

bool FormatCodecLatLonProperty::getSeconds(double& lat, double& lon) const
{
    if (m_set) {
        lat = m_latitude;
        lon = m_longitude;
    }
    return m_set;
}

bool FormatCodecLatLonProperty::getDegrees(double& lat, double& lon) const
{
    // Before the first successful store the arguments are left as they were, so callers must look
    // at the result.
    if (m_set) {
        lat = m_latitude * (1 / kSecondsPerDegree);
        lon = m_longitude * (1 / kSecondsPerDegree);
    }
    return m_set;
}

bool FormatCodecLatLonProperty::getDegreesMinutesSeconds(int& latDegrees, int& latMinutes,
                                                         double& latSeconds, int& lonDegrees,
                                                         int& lonMinutes, double& lonSeconds) const
{
    if (m_set) {
        secondsToDms(m_latitude, latDegrees, latMinutes, latSeconds);
        secondsToDms(m_longitude, lonDegrees, lonMinutes, lonSeconds);
    }
    return m_set;
}

bool FormatCodecLatLonProperty::getText(StringBuffer& text) const
{
    int latDegrees, latMinutes, lonDegrees, lonMinutes;
    double latSeconds, lonSeconds;
    // The locals have no values unless this succeeds, so the return has to come before they are
    // formatted.
    if (!getDegreesMinutesSeconds(latDegrees, latMinutes, latSeconds, lonDegrees, lonMinutes,
                                  lonSeconds))
        return false;
    // 0xBA, the masculine ordinal of Windows-1252, serves the host as the degree sign.
    char buffer[256];
    // The space after \xBA is needed: a hex escape takes in any hex digits that follow it. Seconds
    // are printed with six decimals, so 45000 comes out as 12, 30 and 0.000000.
    const int length = std::snprintf(buffer, sizeof buffer, "%4d\xBA %2d' %f  %4d\xBA %2d' %f",
                                     latDegrees, latMinutes, latSeconds, lonDegrees, lonMinutes,
                                     lonSeconds);
    // snprintf returns the length the full text needs, so a value of 256 or more means it was cut
    // short, and a cut text is not handed out.
    if (length < 0 || length >= static_cast<int>(sizeof buffer))
        return false;
    // The count includes the terminating zero, which snprintf leaves out of its result.
    text.set(length + 1, buffer, StringBuffer::kAscii);
    return true;
}

}  // namespace Pixa
