// The type A and type C records: parsing with the format's range checks, writing, and
// the header dump.

#include "formats/geospatial/dem/dem_fields_p.h"
#include "formats/geospatial/dem/dem_record_file_p.h"
#include "formats/geospatial/dem/dem_record_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace DemFields;

namespace {

// The text part of the header, from file name to origin code, fills bytes 0 to 143; the numeric
// fields start at 144.
constexpr int kTitleBytes = 144;

std::string printed(const char* format, double a)
{
    // The largest double has 309 digits before the point under %.2f, which fits here; the
    // two-value form has twice the room.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, a);
    return buffer;
}

std::string printed(const char* format, double a, double b)
{
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

std::string printedInt(const char* format, int a, int b = 0)
{
    char buffer[128];
    // A format with a single conversion ignores the extra b, so one helper serves both cases.
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

const char* unitText(int units)
{
    switch (units) {
    case 0: return "radians\n";
    case 1: return "feet\n";
    case 2: return "meters\n";
    case 3: return "arc-seconds\n";
    default: return "unknown\n";
    }
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isNumberCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// One number of an SDTS position at position: a run of digits, signs and points with at
// least one digit, after blanks. Moves position past it.
bool sdtsNumber(const std::string& text, size_t& position, double& value)
{
    // Works on a copy, so position stays put when no number is found and the caller can treat the
    // number as optional.
    size_t at = position;
    while (at < text.size() && isBlank(text[at]))
        ++at;
    const size_t start = at;
    bool digit = false;
    while (at < text.size() && isNumberCharacter(text[at]))
        digit |= std::isdigit(static_cast<unsigned char>(text[at++])) != 0;
    if (!digit)
        return false;
    value = readReal(std::string_view(text).substr(start, at - start));
    position = at;
    return true;
}

// Degrees, optional minutes and seconds, and the hemisphere letter that makes it negative.
bool sdtsPosition(const std::string& text, size_t position, char negativeLetter, double& degrees)
{
    double value = 0;
    if (!sdtsNumber(text, position, value))
        return false;
    // The sign is noted once and magnitudes are summed, so minutes and seconds lead away from
    // zero. With S as the negative letter, "45 30 0 S" gives 45 + 30/60 = 45.5, then -45.5.
    const bool negative = value < 0;
    degrees = std::fabs(value);
    // Seconds are looked for only after minutes were found; a missing part adds nothing.
    if (sdtsNumber(text, position, value)) {
        degrees += std::fabs(value) / 60;
        if (sdtsNumber(text, position, value))
            degrees += std::fabs(value) / 3600;
    }
    while (position < text.size() && isBlank(text[position]))
        ++position;
    if (negative || (position < text.size() && text[position] == negativeLetter))
        degrees = -degrees;
    return true;
}

// Whole degrees of a value read from a file, kept within the 32-bit range.
int32_t wholePart(double value)
{
    // The negated test also catches NaN, which fails every comparison. Converting NaN or an
    // oversized value to int32_t would be undefined, so both give 0.
    if (!(std::fabs(value) < 2147483647.0))
        return 0;
    return int32_t(std::trunc(value));
}

}  // namespace

DemAngle DemAngle::fromArcSeconds(double s)
{
    // Integer division truncates toward zero and the remainder is taken as a magnitude, so minutes
    // and seconds are not negative. -401400 gives -111 degrees with 1800 seconds left, which is 30
    // minutes and 0 seconds.
    const int32_t degrees = wholePart(s) / 3600;
    const double r = std::fabs(s - degrees * 3600.0);
    const int32_t minutes = wholePart(r) / 60;
    return DemAngle(degrees, minutes, r - minutes * 60.0);
}

DemAngle DemAngle::fromDegrees(double d)
{
    const int32_t degrees = wholePart(d);
    // 45.5125 degrees leaves 30.75 minutes, split into 30 minutes and 45 seconds.
    const double r = std::fabs(d - degrees) * 60;
    const int32_t minutes = wholePart(r);
    return DemAngle(degrees, minutes, (r - minutes) * 60);
}

double DemAngle::toArcSeconds() const
{
    // The sign is put back last, because adding minutes to negative degrees would pull the result
    // toward zero. -111 degrees 30 minutes gives 399600 + 1800 = 401400, returned as -401400.
    const double magnitude = std::abs(m_degrees) * 3600.0 + m_minutes * 60.0 + m_seconds;
    return m_degrees < 0 ? -magnitude : magnitude;
}

double DemAngle::toDegrees() const
{
    const double magnitude = std::abs(m_degrees) + m_minutes / 60.0 + m_seconds / 3600.0;
    return m_degrees < 0 ? -magnitude : magnitude;
}

std::string DemAngle::toText() const
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%d %d' %.4f\"", m_degrees, m_minutes, m_seconds);
    return buffer;
}

DemHeaderRecord::DemHeaderRecord() = default;

double DemHeaderRecord::projectionParameter(int index) const
{
    // An index out of range yields the no-coordinate marker instead of a read past the array.
    return index >= 0 && index < kParameters ? m_parameters[index] : kDemNoCoordinate;
}

void DemHeaderRecord::corner(int index, double& x, double& y) const
{
    // A bad index falls back to corner 0, the south-west one, so x and y are set in every case.
    const int k = index >= 0 && index < kCorners ? index : 0;
    x = m_corners[k][0];
    y = m_corners[k][1];
}

int32_t DemHeaderRecord::accuracyValue(int datum, int value) const
{
    // A bad index and a datum without accuracy data both give 0, which cannot be told from a
    // stored 0.
    return datum >= 0 && datum < 2 && value >= 0 && value < 4 ? m_accuracy[datum][value] : 0;
}

// Takes the corner from a title in which LAT::, LONG:: and SDTS follow in that order. Every check
// comes before the first member is changed, so after false parseTitle can go on with the fixed
// columns.
bool DemHeaderRecord::parseSdtsTitle()
{
    const size_t lat = m_title.find("LAT::");
    const size_t lon = m_title.find("LONG::");
    // The form with the parenthesis is tried first, so that the cut below ends before it and the
    // parenthesis stays with the SDTS note.
    size_t mark = m_title.find("(SDTS");
    if (mark == std::string::npos)
        mark = m_title.find("SDTS");
    if (lat == std::string::npos || lon == std::string::npos || mark == std::string::npos ||
        !(lat < lon && lon < mark) || lon == 0 || mark == 0)
        return false;
    double latitude = 0;
    double longitude = 0;
    // Each number ends where the next keyword starts.
    const std::string latitudeText = m_title.substr(lat + 5, lon - lat - 5);
    const std::string longitudeText = m_title.substr(lon + 6, mark - lon - 6);
    if (!sdtsPosition(latitudeText, 0, 'S', latitude) || !sdtsPosition(longitudeText, 0, 'W', longitude))
        return false;
    m_cornerLatitude = DemAngle::fromDegrees(latitude);
    m_cornerLongitude = DemAngle::fromDegrees(longitude);
    m_hasCorner = true;
    m_cornerText.clear();
    // Only the coordinates are cut out and the title closes up around them. Name and free text
    // then come from the shortened title, at most 40 and 69 characters.
    m_title.erase(lat, mark - lat);
    m_fileName = trimmed(std::string_view(m_title).substr(0, std::min<size_t>(40, m_title.size())));
    // substr throws for a start past the end, hence the size test.
    m_freeText = m_title.size() > 40 ? trimmed(std::string_view(m_title).substr(40, 69)) : std::string();
    // The single-column and short codes are marked absent for this layout, so format leaves their
    // columns blank.
    m_hasProcessCode = m_hasSectionalIndicator = m_hasOriginCode = false;
    m_filler = ' ';
    return true;
}

// Tries the SDTS layout, then the fixed columns: name at 0, free text at 40, corner at 109, codes
// from 135. Both paths return true, and parse does not look at the result.
bool DemHeaderRecord::parseTitle(const char* record)
{
    m_title = trimmed(field(record, 0, kTitleBytes));
    if (parseSdtsTitle())
        return true;
    m_fileName = trimmed(field(record, 0, 40));
    m_freeText = trimmed(field(record, 40, 69));
    // Kept as raw text so that format can write these columns back when they hold no numeric
    // corner.
    m_cornerText = std::string(field(record, 109, 26));
    // The degree columns alone decide; blank minutes or seconds read as 0. Longitude comes first,
    // at 109, and latitude follows at 122.
    m_hasCorner = isNumericField(field(record, 109, 4)) && isNumericField(field(record, 122, 4));
    if (m_hasCorner) {
        m_cornerLongitude = DemAngle(readInt(field(record, 109, 4)), readInt(field(record, 113, 2)),
                                     readReal(field(record, 115, 7)));
        m_cornerLatitude = DemAngle(readInt(field(record, 122, 4)), readInt(field(record, 126, 2)),
                                    readReal(field(record, 128, 7)));
    }
    m_processCode = record[135];
    m_hasProcessCode = !isBlankField(field(record, 135, 1)) && record[135] != '\0';
    m_filler = record[136];
    m_sectionalIndicator = std::string(field(record, 137, 3));
    m_hasSectionalIndicator = !isBlankField(m_sectionalIndicator);
    m_originCode = std::string(field(record, 140, 4));
    m_hasOriginCode = !isBlankField(m_originCode);
    return true;
}

// Reads the type A record and returns false at the first value out of range, with the members read
// so far already changed. The buffer must have at least 915 readable bytes, where the last field
// ends. Optional fields carry a presence flag of their own, because readInt gives 0 for a blank
// field just as for a stored 0.
bool DemHeaderRecord::parse(const char* record)
{
    *this = DemHeaderRecord();
    parseTitle(record);

    const std::string_view level = field(record, 144, 6);
    m_hasDemLevel = isNumericField(level);
    m_demLevel = readInt(level);
    // A blank level passes and is noted as missing; one that is present must be 1 to 4.
    if (m_hasDemLevel && (m_demLevel < 1 || m_demLevel > 4))
        return false;
    m_elevationPattern = readInt(field(record, 150, 6));
    // Here a blank field is refused, since it reads as 0.
    if (m_elevationPattern != 1 && m_elevationPattern != 2)
        return false;
    m_referenceSystem = readInt(field(record, 156, 6));
    m_zone = readInt(field(record, 162, 6));
    // Each parameter takes 24 columns from byte 168 on, so index 2 is read at 216; the next field
    // starts at 528.
    for (int i = 0; i < kParameters; ++i)
        m_parameters[i] = readReal(field(record, 168 + 24 * i, 24));
    m_planimetricUnits = readInt(field(record, 528, 6));
    // A blank field reads as 0 and so passes as radians. The elevation units below allow only feet
    // (1) or meters (2), so blank fails there.
    if (m_planimetricUnits < 0 || m_planimetricUnits > 3)
        return false;
    m_elevationUnits = readInt(field(record, 534, 6));
    if (m_elevationUnits != 1 && m_elevationUnits != 2)
        return false;
    m_sides = readInt(field(record, 540, 6));
    // Each corner takes 48 bytes, x then y, in the order south-west, north-west, north-east,
    // south-east. Corner 2 has x at 642 and y at 666.
    for (int k = 0; k < kCorners; ++k) {
        m_corners[k][0] = readReal(field(record, 546 + 48 * k, 24));
        m_corners[k][1] = readReal(field(record, 570 + 48 * k, 24));
    }
    m_minimum = float(readReal(field(record, 738, 24)));
    m_maximum = float(readReal(field(record, 762, 24)));
    m_angle = readReal(field(record, 786, 24));
    m_accuracyCode = readInt(field(record, 810, 6));
    // Any code but 1 counts as no type C accuracy data, and format then writes 0.
    m_hasAccuracy = m_accuracyCode == 1;
    m_xResolution = readReal(field(record, 816, 12));
    m_yResolution = readReal(field(record, 828, 12));
    m_zResolution = float(readReal(field(record, 840, 12)));
    m_rows = readInt(field(record, 852, 6));
    m_columns = readInt(field(record, 858, 6));

    // A contour interval counts only together with its unit digit; otherwise both members keep
    // their defaults.
    if ((m_hasLargestContour = isNumericField(field(record, 864, 5)) && isNumericField(field(record, 869, 1)))) {
        m_largestContour = readInt(field(record, 864, 5));
        m_largestContourUnits = readInt(field(record, 869, 1));
    }
    if ((m_hasSmallestContour = isNumericField(field(record, 870, 5)) && isNumericField(field(record, 875, 1)))) {
        m_smallestContour = readInt(field(record, 870, 5));
        m_smallestContourUnits = readInt(field(record, 875, 1));
    }
    // Columns without a number leave value at the default set by the reset at the top, so present
    // has to be tested before value is used.
    auto optionalInt = [&](int offset, int width, bool& present, int32_t& value) {
        present = isNumericField(field(record, offset, width));
        if (present)
            value = readInt(field(record, offset, width));
    };
    optionalInt(876, 4, m_hasSourceDate, m_sourceDate);
    optionalInt(880, 4, m_hasRevisionDate, m_revisionDate);
    m_hasRevisionFlag = !isBlankField(field(record, 884, 1)) && record[884] != '\0';
    if (m_hasRevisionFlag)
        m_revisionFlag = record[884];
    optionalInt(885, 1, m_hasValidationFlag, m_validationFlag);
    optionalInt(886, 2, m_hasSuspectVoid, m_suspectVoid);
    optionalInt(888, 2, m_hasVerticalDatum, m_verticalDatum);
    optionalInt(890, 2, m_hasHorizontalDatum, m_horizontalDatum);
    optionalInt(892, 4, m_hasDataEdition, m_dataEdition);
    optionalInt(896, 4, m_hasPercentVoid, m_percentVoid);
    // The four values stand or fall together: one blank pair of columns makes the whole group
    // absent.
    m_hasEdgeMatch = true;
    for (int i = 0; i < 4; ++i)
        m_hasEdgeMatch = m_hasEdgeMatch && isNumericField(field(record, 900 + 2 * i, 2));
    if (m_hasEdgeMatch)
        for (int i = 0; i < 4; ++i)
            m_edgeMatch[i] = readInt(field(record, 900 + 2 * i, 2));
    if ((m_hasDatumShift = isNumericField(field(record, 908, 7))))
        m_datumShift = float(readReal(field(record, 908, 7)));

    // The step is the y resolution turned by m_angle, in radians, away from the y axis. With angle
    // 0 and resolution 30 it is (0, 30); a quarter turn makes it (-30, 0). It is derived here, so
    // a later change of angle or resolution needs it computed again.
    m_stepX = -std::sin(m_angle) * m_yResolution;
    m_stepY = std::cos(m_angle) * m_yResolution;
    return true;
}

// The record has two blocks of 30 columns, each a flag and four values of 6 columns. Value 2 of
// datum 1 is at 30 + 6 + 12 = 48. A block whose flag is not 1 gives zeros, whatever its columns
// hold.
void DemHeaderRecord::parseAccuracy(const char* record)
{
    for (int datum = 0; datum < 2; ++datum) {
        const int base = 30 * datum;
        m_accuracyAvailable[datum] = readInt(field(record, base, 6)) == 1;
        for (int value = 0; value < 4; ++value)
            m_accuracy[datum][value] =
                m_accuracyAvailable[datum] ? readInt(field(record, base + 6 + 6 * value, 6)) : 0;
    }
}

// Mirrors parse, so an offset or width changed in one must change in the other. The record is
// blanked first, which leaves missing optional fields blank for parse to find missing again. The
// buffer must hold kRecordBytes.
void DemHeaderRecord::format(char* record) const
{
    std::memset(record, ' ', DemRecordFile::kRecordBytes);
    writeText(record, 0, 40, m_fileName);
    writeText(record, 40, 69, m_freeText);
    if (m_hasCorner) {
        writeInt(record, 109, 4, m_cornerLongitude.degrees());
        writeInt(record, 113, 2, m_cornerLongitude.minutes());
        // Seven columns with 4 decimals leave two digits before the point, enough for seconds.
        writeReal(record, 115, 7, 4, 'F', m_cornerLongitude.seconds());
        writeInt(record, 122, 4, m_cornerLatitude.degrees());
        writeInt(record, 126, 2, m_cornerLatitude.minutes());
        writeReal(record, 128, 7, 4, 'F', m_cornerLatitude.seconds());
    } else {
        writeText(record, 109, 26, m_cornerText);
    }
    if (m_hasProcessCode)
        record[135] = m_processCode;
    record[136] = m_filler;
    if (m_hasSectionalIndicator)
        writeText(record, 137, 3, m_sectionalIndicator);
    if (m_hasOriginCode)
        writeText(record, 140, 4, m_originCode);
    // Optional values are written only under their flags; writing a missing one would put digits
    // there, which parse takes as present.
    if (m_hasDemLevel)
        writeInt(record, 144, 6, m_demLevel);
    writeInt(record, 150, 6, m_elevationPattern);
    writeInt(record, 156, 6, m_referenceSystem);
    writeInt(record, 162, 6, m_zone);
    // With 15 decimals the D form needs 21 columns, or 22 with a minus sign, so 24 hold it without
    // losing digits.
    for (int i = 0; i < kParameters; ++i)
        writeReal(record, 168 + 24 * i, 24, 15, 'D', m_parameters[i]);
    writeInt(record, 528, 6, m_planimetricUnits);
    writeInt(record, 534, 6, m_elevationUnits);
    writeInt(record, 540, 6, m_sides);
    for (int k = 0; k < kCorners; ++k) {
        writeReal(record, 546 + 48 * k, 24, 15, 'D', m_corners[k][0]);
        writeReal(record, 570 + 48 * k, 24, 15, 'D', m_corners[k][1]);
    }
    writeReal(record, 738, 24, 15, 'D', m_minimum);
    writeReal(record, 762, 24, 15, 'D', m_maximum);
    writeReal(record, 786, 24, 15, 'D', m_angle);
    writeInt(record, 810, 6, m_hasAccuracy ? 1 : 0);
    // A positive value fills all 12 columns, as 0.300000E+02 does for 30; a minus sign costs one
    // decimal in writeReal.
    writeReal(record, 816, 12, 6, 'E', m_xResolution);
    writeReal(record, 828, 12, 6, 'E', m_yResolution);
    writeReal(record, 840, 12, 6, 'E', m_zResolution);
    writeInt(record, 852, 6, m_rows);
    writeInt(record, 858, 6, m_columns);
    if (m_hasLargestContour) {
        writeInt(record, 864, 5, m_largestContour);
        writeInt(record, 869, 1, m_largestContourUnits);
    }
    if (m_hasSmallestContour) {
        writeInt(record, 870, 5, m_smallestContour);
        writeInt(record, 875, 1, m_smallestContourUnits);
    }
    if (m_hasSourceDate)
        writeInt(record, 876, 4, m_sourceDate);
    if (m_hasRevisionDate)
        writeInt(record, 880, 4, m_revisionDate);
    if (m_hasRevisionFlag)
        record[884] = m_revisionFlag;
    if (m_hasValidationFlag)
        writeInt(record, 885, 1, m_validationFlag);
    if (m_hasSuspectVoid)
        writeInt(record, 886, 2, m_suspectVoid);
    if (m_hasVerticalDatum)
        writeInt(record, 888, 2, m_verticalDatum);
    if (m_hasHorizontalDatum)
        writeInt(record, 890, 2, m_horizontalDatum);
    if (m_hasDataEdition)
        writeInt(record, 892, 4, m_dataEdition);
    if (m_hasPercentVoid)
        writeInt(record, 896, 4, m_percentVoid);
    // Written as a group, because parse accepts the four only together.
    if (m_hasEdgeMatch)
        for (int i = 0; i < 4; ++i)
            writeInt(record, 900 + 2 * i, 2, m_edgeMatch[i]);
    if (m_hasDatumShift)
        writeReal(record, 908, 7, 2, 'F', m_datumShift);
}

void DemHeaderRecord::formatAccuracy(char* record) const
{
    std::memset(record, ' ', DemRecordFile::kRecordBytes);
    for (int datum = 0; datum < 2; ++datum) {
        const int base = 30 * datum;
        // Unlike optional header fields, a missing datum is written out in digits, and its flag 0
        // makes parseAccuracy pass over the values.
        writeInt(record, base, 6, m_accuracyAvailable[datum] ? 1 : 0);
        for (int value = 0; value < 4; ++value)
            writeInt(record, base + 6 + 6 * value, 6, m_accuracy[datum][value]);
    }
}

std::string DemHeaderRecord::toText() const
{
    if (!m_valid)
        return "DEM Header is not valid";
    // Corners are shown in degrees, minutes and seconds only for geographic coordinates in
    // arc-seconds; any other combination prints the plain numbers.
    const bool angles = m_referenceSystem == kGeographic && m_planimetricUnits == kArcSeconds;
    std::string text = m_fileName + "\n" + m_freeText + "\n";
    if (m_hasCorner)
        text += "SE Corner: " + m_cornerLongitude.toText() + " lon   " + m_cornerLatitude.toText() + " lat\n";
    if (m_hasSectionalIndicator)
        text += "Section indicator: " + m_sectionalIndicator + "\n";
    if (m_hasOriginCode)
        text += "Origin code: " + m_originCode + "\n";
    if (m_hasDemLevel)
        text += printedInt("DEM Level: DEM-%d\n", m_demLevel);
    text += m_elevationPattern == 1 ? "Regular elevation pattern\n" : "Random elevation pattern\n";
    text += "Ground reference system: ";
    // parse sets no limit on this code, so a system without a name here is shown by its number.
    switch (m_referenceSystem) {
    case kGeographic: text += "geographic (lat/lon)\n"; break;
    case kUtm: text += "UTM\n"; break;
    case kStatePlane: text += "State Plane\n"; break;
    default: text += printedInt("%2d\n", m_referenceSystem); break;
    }
    if (m_referenceSystem != kGeographic)
        text += printedInt("Ground reference system zone: %d\n", m_zone);
    // unitText ends with the line break, so lines closed by a unit add none of their own.
    text += std::string("Horizontal units: ") + unitText(m_planimetricUnits);
    text += std::string("Elevation units: ") + unitText(m_elevationUnits);
    text += printedInt("Number of boundary sides: %d\n", m_sides);
    text += "Corners:\n";
    // The names are picked by the same index as m_corners, so they must keep the corner order of
    // the record.
    static const char* const kCornerNames[kCorners] = {"SW  ", "NW  ", "NE  ", "SE  "};
    for (int k = 0; k < kCorners; ++k) {
        text += kCornerNames[k];
        if (angles)
            text += DemAngle::fromArcSeconds(m_corners[k][0]).toText() + " lon   " +
                    DemAngle::fromArcSeconds(m_corners[k][1]).toText() + " lat\n";
        else
            text += printed("%.2f   %.2f\n", m_corners[k][0], m_corners[k][1]);
    }
    text += printed("Min. elevation: %.2f ", m_minimum) + unitText(m_elevationUnits);
    text += printed("Max. elevation: %.2f ", m_maximum) + unitText(m_elevationUnits);
    text += m_hasAccuracy ? "Has accuracy code in Record Type C\n" : "Does not have accuracy code in Record Type C\n";
    text += printed("Horizontal resolution: x = %g, y = %g ", m_xResolution, m_yResolution) +
            unitText(m_planimetricUnits);
    text += printed("Vertical resolution: %g ", m_zResolution) + unitText(m_elevationUnits);
    text += printedInt("DEM Size: %d rows, %d cols\n", m_rows, m_columns);
    if (m_hasSourceDate)
        text += printedInt("Source date: %d\n", m_sourceDate);
    if (m_hasRevisionDate)
        text += printedInt("Revision date: %d\n", m_revisionDate);
    if (m_hasSuspectVoid) {
        static const char* const kFlags[] = {"no suspect or void areas\n", "suspect areas\n", "void areas\n",
                                             "suspect and void areas\n"};
        // parse does not check the range of this flag, so it is tested before the table is used.
        // Codes start at 0 and index the table directly.
        text += std::string("Suspect/Void flag: ") +
                (m_suspectVoid >= 0 && m_suspectVoid <= 3 ? kFlags[m_suspectVoid] : "illegal value\n");
    } else {
        text += "Does not have suspect/void flag\n";
    }
    if (m_hasVerticalDatum) {
        static const char* const kDatums[] = {"local mean sea level\n", "NGVD 29\n", "NAVD 88\n"};
        text += "Vertical datum: ";
        // These codes start at 1, so the table is read at code minus one: 2 gives NGVD 29. Others
        // are shown by number.
        text += m_verticalDatum >= 1 && m_verticalDatum <= 3 ? std::string(kDatums[m_verticalDatum - 1])
                                                              : printedInt("unknown (%d)\n", m_verticalDatum);
    } else {
        text += "Does not have vertical datum info\n";
    }
    if (m_hasHorizontalDatum) {
        static const char* const kDatums[] = {"NAD 27\n", "WGS 72\n", "WGS 84\n", "NAD 83\n", "Old Hawaii Datum\n",
                                              "Puerto Rico Datum\n"};
        text += "Horizontal datum: ";
        // Again code minus one, so 4 gives NAD 83.
        text += m_horizontalDatum >= 1 && m_horizontalDatum <= 6
                    ? std::string(kDatums[m_horizontalDatum - 1])
                    : printedInt("unknown (%d)\n", m_horizontalDatum);
    } else {
        text += "Does not have horizontal datum info\n";
    }
    if (m_hasPercentVoid)
        text += printedInt("Percent void: %d\n", m_percentVoid);
    return text;
}
