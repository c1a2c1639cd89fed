#pragma once
// The USGS DEM record model: the type A header, one type B record per elevation profile
// and the optional type C accuracy record, read from fixed-width 1024-character logical
// records (bare, or separated and shortened by line breaks). The header is read at once,
// profiles lazily in file order and cached; the model also writes DEM files and dumps its
// header and profiles as text.

#include "formats/framework/export.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class DemRecordModel;
class DemRecordFile;

// An angle in degrees, minutes and seconds; the sign lives in the degrees.
class TEV_FORMATS_API DemAngle {
public:
    DemAngle() = default;
    DemAngle(int32_t degrees, int32_t minutes, double seconds)
        : m_degrees(degrees), m_minutes(minutes), m_seconds(seconds) {}
    static DemAngle fromArcSeconds(double seconds);
    static DemAngle fromDegrees(double degrees);

    double toArcSeconds() const;
    double toDegrees() const;
    // "%d %d' %.4f\"".
    std::string toText() const;

    int32_t degrees() const { return m_degrees; }
    int32_t minutes() const { return m_minutes; }
    double seconds() const { return m_seconds; }

private:
    int32_t m_degrees = 0;
    int32_t m_minutes = 0;
    double m_seconds = 0;
};

// The largest float and double: the void marker and the "no value" answers.
constexpr float kDemVoid = 3.4028235e38f;
constexpr double kDemNoCoordinate = 1.7976931348623157e308;

class TEV_FORMATS_API DemHeaderRecord {
public:
    enum ReferenceSystem : int32_t { kGeographic = 0, kUtm = 1, kStatePlane = 2 };
    enum PlanimetricUnits : int32_t { kRadians = 0, kFeet = 1, kMeters = 2, kArcSeconds = 3 };
    static constexpr int kParameters = 15;
    static constexpr int kCorners = 4;

    // The defaults of a new model's header.
    DemHeaderRecord();

    // Parses a type A record (1024 characters); false when a field is out of range.
    bool parse(const char* record);
    // Parses a type C record (1024 characters) into the accuracy statistics.
    void parseAccuracy(const char* record);
    // The type A and type C records as written (1024 characters each).
    void format(char* record) const;
    void formatAccuracy(char* record) const;
    // The header dump, or "DEM Header is not valid".
    std::string toText() const;

    bool isValid() const { return m_valid; }
    void setValid(bool valid) { m_valid = valid; }

    const std::string& title() const { return m_title; }
    const std::string& fileName() const { return m_fileName; }
    const std::string& freeText() const { return m_freeText; }
    bool hasCorner() const { return m_hasCorner; }
    const DemAngle& cornerLongitude() const { return m_cornerLongitude; }
    const DemAngle& cornerLatitude() const { return m_cornerLatitude; }
    const std::string& cornerText() const { return m_cornerText; }
    bool hasProcessCode() const { return m_hasProcessCode; }
    char processCode() const { return m_processCode; }
    char fillerCharacter() const { return m_filler; }
    bool hasSectionalIndicator() const { return m_hasSectionalIndicator; }
    const std::string& sectionalIndicator() const { return m_sectionalIndicator; }
    bool hasOriginCode() const { return m_hasOriginCode; }
    const std::string& originCode() const { return m_originCode; }
    bool hasDemLevel() const { return m_hasDemLevel; }
    int32_t demLevel() const { return m_demLevel; }
    int32_t elevationPattern() const { return m_elevationPattern; }
    int32_t referenceSystem() const { return m_referenceSystem; }
    int32_t zone() const { return m_zone; }
    // Index 0-14; another index gives the largest double.
    double projectionParameter(int index) const;
    int32_t planimetricUnits() const { return m_planimetricUnits; }
    int32_t elevationUnits() const { return m_elevationUnits; }
    int32_t sides() const { return m_sides; }
    // Corner 0-3 (south-west, north-west, north-east, south-east); another index gives 0.
    void corner(int index, double& x, double& y) const;
    float minimumElevation() const { return m_minimum; }
    float maximumElevation() const { return m_maximum; }
    double angle() const { return m_angle; }
    int32_t accuracyCode() const { return m_accuracyCode; }
    bool hasAccuracy() const { return m_hasAccuracy; }
    void setHasAccuracy(bool has) { m_hasAccuracy = has; }
    double xResolution() const { return m_xResolution; }
    double yResolution() const { return m_yResolution; }
    float zResolution() const { return m_zResolution; }
    int32_t rows() const { return m_rows; }
    int32_t columns() const { return m_columns; }
    // rows × columns, in 64 bits: the header's I6 pair can exceed 32 bits.
    int64_t profileCount() const { return int64_t(m_rows) * m_columns; }
    bool hasLargestContour() const { return m_hasLargestContour; }
    int32_t largestContour() const { return m_largestContour; }
    int32_t largestContourUnits() const { return m_largestContourUnits; }
    bool hasSmallestContour() const { return m_hasSmallestContour; }
    int32_t smallestContour() const { return m_smallestContour; }
    int32_t smallestContourUnits() const { return m_smallestContourUnits; }
    bool hasSourceDate() const { return m_hasSourceDate; }
    int32_t sourceDate() const { return m_sourceDate; }
    bool hasRevisionDate() const { return m_hasRevisionDate; }
    int32_t revisionDate() const { return m_revisionDate; }
    bool hasRevisionFlag() const { return m_hasRevisionFlag; }
    char revisionFlag() const { return m_revisionFlag; }
    bool hasValidationFlag() const { return m_hasValidationFlag; }
    int32_t validationFlag() const { return m_validationFlag; }
    bool hasSuspectVoidFlag() const { return m_hasSuspectVoid; }
    int32_t suspectVoidFlag() const { return m_suspectVoid; }
    bool hasVerticalDatum() const { return m_hasVerticalDatum; }
    int32_t verticalDatum() const { return m_verticalDatum; }
    bool hasHorizontalDatum() const { return m_hasHorizontalDatum; }
    int32_t horizontalDatum() const { return m_horizontalDatum; }
    bool hasDataEdition() const { return m_hasDataEdition; }
    int32_t dataEdition() const { return m_dataEdition; }
    bool hasPercentVoid() const { return m_hasPercentVoid; }
    int32_t percentVoid() const { return m_percentVoid; }
    bool hasEdgeMatch() const { return m_hasEdgeMatch; }
    int32_t edgeMatch(int index) const { return index >= 0 && index < 4 ? m_edgeMatch[index] : 0; }
    bool hasDatumShift() const { return m_hasDatumShift; }
    float datumShift() const { return m_datumShift; }
    // Accuracy statistics: datum 0 (the file's datum against the absolute one) and 1 (the
    // data against the file's datum); values 0-2 the x, y, z errors, 3 the sample size.
    bool accuracyAvailable(int datum) const { return datum >= 0 && datum < 2 && m_accuracyAvailable[datum]; }
    int32_t accuracyValue(int datum, int value) const;
    // Offset from one elevation of a profile to the next (−sin θ·Δy, cos θ·Δy).
    double stepX() const { return m_stepX; }
    double stepY() const { return m_stepY; }

private:
    bool parseTitle(const char* record);
    bool parseSdtsTitle();

    bool m_valid = false;
    std::string m_title;
    std::string m_fileName;
    std::string m_freeText;
    bool m_hasCorner = false;
    DemAngle m_cornerLongitude;
    DemAngle m_cornerLatitude;
    std::string m_cornerText;
    bool m_hasProcessCode = false;
    char m_processCode = ' ';
    char m_filler = ' ';
    bool m_hasSectionalIndicator = false;
    std::string m_sectionalIndicator;
    bool m_hasOriginCode = false;
    std::string m_originCode;
    bool m_hasDemLevel = false;
    int32_t m_demLevel = 0;
    int32_t m_elevationPattern = 1;
    int32_t m_referenceSystem = 0;
    int32_t m_zone = 0;
    double m_parameters[kParameters] = {};
    int32_t m_planimetricUnits = kArcSeconds;
    int32_t m_elevationUnits = 2;
    int32_t m_sides = 4;
    double m_corners[kCorners][2] = {};
    float m_minimum = kDemVoid;
    float m_maximum = kDemVoid;
    double m_angle = 0;
    int32_t m_accuracyCode = 0;
    bool m_hasAccuracy = false;
    double m_xResolution = 0;
    double m_yResolution = 0;
    float m_zResolution = 0;
    int32_t m_rows = 0;
    int32_t m_columns = 0;
    bool m_hasLargestContour = false;
    int32_t m_largestContour = 0;
    int32_t m_largestContourUnits = 2;
    bool m_hasSmallestContour = false;
    int32_t m_smallestContour = 0;
    int32_t m_smallestContourUnits = 2;
    bool m_hasSourceDate = false;
    int32_t m_sourceDate = 0;
    bool m_hasRevisionDate = false;
    int32_t m_revisionDate = 0;
    bool m_hasRevisionFlag = false;
    char m_revisionFlag = ' ';
    bool m_hasValidationFlag = false;
    int32_t m_validationFlag = 0;
    bool m_hasSuspectVoid = false;
    int32_t m_suspectVoid = 0;
    bool m_hasVerticalDatum = false;
    int32_t m_verticalDatum = 1;
    bool m_hasHorizontalDatum = false;
    int32_t m_horizontalDatum = 1;
    bool m_hasDataEdition = false;
    int32_t m_dataEdition = 0;
    bool m_hasPercentVoid = false;
    int32_t m_percentVoid = 0;
    bool m_hasEdgeMatch = false;
    int32_t m_edgeMatch[4] = {};
    bool m_hasDatumShift = false;
    float m_datumShift = 0;
    bool m_accuracyAvailable[2] = {};
    int32_t m_accuracy[2][4] = {};
    double m_stepX = 0;
    double m_stepY = 0;
};

class TEV_FORMATS_API DemProfile {
public:
    explicit DemProfile(const DemRecordModel* model) : m_model(model) {}

    // Reads the profile's records from the file's position. False leaves it invalid.
    bool read(DemRecordFile& file, const DemHeaderRecord& header);
    // Writes its records; false at the first failed write.
    bool write(DemRecordFile& file, const DemHeaderRecord& header) const;
    // The profile dump, or "DEM Profile is not valid".
    std::string toText(bool withElevations) const;

    bool isValid() const { return m_valid; }
    int32_t rowId() const { return m_rowId; }
    int32_t columnId() const { return m_columnId; }
    int32_t rows() const { return m_rows; }
    int32_t columns() const { return m_columns; }
    int64_t elevationCount() const { return int64_t(m_elevations.size()); }
    double firstX() const { return m_firstX; }
    double firstY() const { return m_firstY; }
    float localDatum() const { return m_localDatum; }
    float minimumElevation() const { return m_minimum; }
    float maximumElevation() const { return m_maximum; }
    // The elevations in file order; void cells hold kDemVoid.
    const float* elevations() const { return m_elevations.data(); }
    // Element k: its ground position and elevation; outside the profile the largest
    // double for both coordinates and kDemVoid.
    float elevation(int64_t k) const;
    void position(int64_t k, double& x, double& y) const;

    // The element cursor: before the first after a read.
    void resetCursor() { m_cursor = -1; }
    // Moves to the next element; false past the last. The element's values follow.
    bool nextElement();
    double currentX() const { return m_currentX; }
    double currentY() const { return m_currentY; }
    float currentZ() const { return m_currentZ; }

private:
    const DemRecordModel* m_model;
    bool m_valid = false;
    int32_t m_rowId = 0;
    int32_t m_columnId = 0;
    int32_t m_rows = 0;
    int32_t m_columns = 0;
    double m_firstX = 0;
    double m_firstY = 0;
    float m_localDatum = 0;
    float m_minimum = 0;
    float m_maximum = 0;
    std::vector<float> m_elevations;
    int64_t m_cursor = -1;
    double m_currentX = kDemNoCoordinate;
    double m_currentY = kDemNoCoordinate;
    float m_currentZ = kDemVoid;
};

class TEV_FORMATS_API DemRecordModel {
public:
    DemRecordModel();
    DemRecordModel(const DemRecordModel&) = delete;
    DemRecordModel& operator=(const DemRecordModel&) = delete;
    ~DemRecordModel();

    // Opens the path (as a descriptor with useHandle, else as a C stream) and reads the
    // header; the model owns the file. False leaves the model closed and invalid.
    bool open(const std::string& path, bool useHandle);
    // Reads the header from a file the caller opened and keeps.
    bool attach(int descriptor);
    bool attach(FILE* stream);
    void close();

    bool isValid() const { return m_valid; }
    const DemHeaderRecord* header() const { return m_header.get(); }
    // rows × columns of the header; 0 when invalid.
    int64_t numProfiles() const;

    // Profile i, reading every uncached profile up to it in file order; null when the
    // model is invalid, i out of range or the read fails.
    DemProfile* profile(int64_t i);
    bool nextProfile();

    // The row span and the number of profiles; −1 and −1 when they cannot be had.
    void gridSize(int32_t& rowSpan, int32_t& profileCount);
    // Where profile i's first elevation lies along the row, from the same base as the row
    // span (the lowest first elevation); 0 before the grid size is known.
    int64_t profileStart(int64_t i) const;
    void geoExtent(double& originX, double& originY, double& width, double& height);

    // Writes header, profiles and, with the accuracy flag, the type C record.
    bool save(const std::string& path, bool useHandle);

private:
    bool readHeader();
    bool ensureCache();
    bool computeGrid();

    std::unique_ptr<DemRecordFile> m_file;
    bool m_valid = false;
    std::unique_ptr<DemHeaderRecord> m_header;
    std::vector<std::unique_ptr<DemProfile>> m_profiles;
    bool m_cacheMade = false;
    int64_t m_cursor = 0;
    bool m_gridComputed = false;
    int32_t m_rowSpan = 0;
    int32_t m_profileCount = 0;
    double m_originX = 0;
    double m_originY = 0;
    std::vector<int64_t> m_starts;
};
