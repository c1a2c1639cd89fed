// A DEM frame's property list and the georeference built from the header.

#include "formats/framework/module_functions.h"
#include "formats/geospatial/dem/dem_properties.h"
#include "formats/geospatial/dem/dem_record_model.h"

#include <iterator>

namespace {

// Consecutive State Plane zone codes and the indexes they map to.
struct ZoneRange {
    // A row stands for a run of codes: {401, 7, 18} covers codes 401 to 407 and gives them indexes
    // 18 to 24.
    int firstCode;
    int count;
    int firstIndex;
};

// Rows stand in index order, each starting where the previous one ends, so indexes 1 to 138 have
// no gap. The codes are not sorted (2500 follows 2501 to 2503), so a binary search by code would
// fail. No two code runs overlap, which leaves each code a single index.
constexpr ZoneRange kStatePlaneZones[] = {
    {101, 2, 1},     {5001, 10, 3},   {201, 3, 13},    {301, 2, 16},    {401, 7, 18},    {501, 3, 25},
    {600, 1, 28},    {700, 1, 29},    {901, 3, 30},    {1001, 2, 33},   {5101, 5, 35},   {1101, 3, 40},
    {1201, 2, 43},   {1301, 2, 45},   {1401, 2, 47},   {1501, 2, 49},   {1601, 2, 51},   {1701, 3, 53},
    {1801, 2, 56},   {1900, 1, 58},   {2001, 2, 59},   {2101, 3, 61},   {2111, 3, 64},   {2201, 3, 67},
    {2301, 2, 70},   {2401, 3, 72},   {2501, 3, 75},   {2500, 1, 78},   {2601, 2, 79},   {2600, 1, 81},
    {2701, 3, 82},   {2800, 1, 85},   {2900, 1, 86},   {3001, 3, 87},   {3101, 4, 90},   {3200, 1, 94},
    {3301, 2, 95},   {3401, 2, 97},   {3501, 2, 99},   {3601, 2, 101},  {3701, 2, 103},  {3800, 1, 105},
    {3901, 2, 106},  {3900, 1, 108},  {4001, 2, 109},  {4100, 1, 111},  {4201, 5, 112},  {4301, 3, 117},
    {4400, 1, 120},  {4501, 2, 121},  {4601, 2, 123},  {4701, 2, 125},  {4801, 3, 127},  {4901, 4, 130},
    {5201, 2, 134},  {5200, 1, 136},  {5300, 1, 137},  {5400, 1, 138},
};

// The datum codes of the coordinate-system texts, by the header's horizontal datum 1-6.
constexpr int kDatumCodes[] = {1, 3, 4, 2, 5, 6};

Pixa::FormatCodecCorrelation::Units resolutionUnits(int planimetricUnits)
{
    // Radians and arc-seconds are cast from the plain numbers 21 and 22; a code outside the four
    // cases ends as kNoUnits, not as an error.
    switch (planimetricUnits) {
    case DemHeaderRecord::kRadians: return Pixa::FormatCodecCorrelation::Units(21);
    case DemHeaderRecord::kFeet: return Pixa::FormatCodecCorrelation::kFeet;
    case DemHeaderRecord::kMeters: return Pixa::FormatCodecCorrelation::kMeters;
    case DemHeaderRecord::kArcSeconds: return Pixa::FormatCodecCorrelation::Units(22);
    default: return Pixa::FormatCodecCorrelation::kNoUnits;
    }
}

void describeSystem(const DemHeaderRecord& header, Pixa::StringBuffer& text)
{
    // The datum is optional, so its presence is tested first, then its range, and only then is the
    // table indexed. Datum 2 reads entry 1 and becomes 3; datum 4 becomes 2. A missing datum, or
    // one outside 1 to 6, is passed on as 0.
    const int datum = header.hasHorizontalDatum() && header.horizontalDatum() >= 1 && header.horizontalDatum() <= 6
                          ? kDatumCodes[header.horizontalDatum() - 1]
                          : 0;
    switch (header.referenceSystem()) {
    case DemHeaderRecord::kGeographic:
        describeGeographicSystem(text, datum);
        break;
    case DemHeaderRecord::kUtm:
        describeZoneSystem(text, datum, 2, header.zone());
        break;
    case DemHeaderRecord::kStatePlane:
        // Index 0 means the zone code is not in the table. Such a zone still gets a text, from the
        // general zone description with system number 3 and the raw code.
        if (const int index = PixaFormats::demStatePlaneZoneIndex(header.zone()))
            describeStatePlaneZone(text, datum, index);
        else
            describeZoneSystem(text, datum, 3, header.zone());
        break;
    default:
        describeOtherSystem(text, datum);
        break;
    }
}

// Appends the fields in a fixed order that differs from their numbers: 21 comes between 10 and 11,
// and 22 before 12. Optional fields are left out when the header lacks them, so a property's
// position in the list varies from file to file.
void appendHeaderProperties(const DemHeaderRecord& h, int64_t profiles, Pixa::FormatCodecPropertySetIterator& set)
{
    set.append(DemStringProperty(h.title().c_str(), 19200, 19201, 1, true));
    if (h.hasCorner()) {
        const DemAngle& lat = h.cornerLatitude();
        const DemAngle& lon = h.cornerLongitude();
        set.append(DemLatLonProperty(lat.degrees(), lat.minutes(), lat.seconds(), lon.degrees(), lon.minutes(),
                                     lon.seconds(), 19206, 19207, 4, false));
    }
    if (h.hasProcessCode()) {
        // A string property is built from C text, so the single character needs a terminated
        // buffer.
        const char code[2] = {h.processCode(), '\0'};
        set.append(DemStringProperty(code, 19208, 19209, 5, false));
    }
    if (h.hasSectionalIndicator())
        set.append(DemStringProperty(h.sectionalIndicator().c_str(), 19210, 19211, 6, false));
    if (h.hasOriginCode())
        set.append(DemStringProperty(h.originCode().c_str(), 19212, 19213, 7, false));
    if (h.hasDemLevel())
        set.append(DemIntProperty(h.demLevel(), 19214, 19215, 8, false));
    set.append(DemExclusivePropertySet(19216, 19217, 9, true, {19121, 19122, 19123}, 19120, h.referenceSystem()));
    if (h.referenceSystem() == DemHeaderRecord::kUtm || h.referenceSystem() == DemHeaderRecord::kStatePlane)
        set.append(DemIntProperty(h.zone(), 19218, 19219, 10, true));
    set.append(DemPointProperty(h.xResolution(), h.yResolution(), 19240, 19241, 21, true));
    set.append(
        DemExclusivePropertySet(19220, 19221, 11, true, {19111, 19112, 19113, 19114}, 19110, h.planimetricUnits()));
    set.append(DemDoubleProperty(h.zResolution(), 19242, 19243, 22, true));
    // Elevation units count from 1 and selections from 0, so feet, code 1, selects 0, the id
    // 19112. The planimetric list above has one more id in front, which is why its code needs no
    // shift.
    set.append(DemExclusivePropertySet(19222, 19223, 12, true, {19112, 19113}, 19110, h.elevationUnits() - 1));
    set.append(DemDoubleProperty(h.minimumElevation(), 19232, 19233, 17, true));
    set.append(DemDoubleProperty(h.maximumElevation(), 19234, 19235, 18, true));
    // Corner k takes two consecutive ids and one number: corner 2 gets 19228, 19229 and 15. There
    // is room for four corners, because 19232 and 17 belong to the minimum elevation.
    for (int k = 0; k < DemHeaderRecord::kCorners; ++k) {
        double x = 0;
        double y = 0;
        h.corner(k, x, y);
        set.append(DemPointProperty(x, y, 19224 + 2 * k, 19225 + 2 * k, 13 + k, true));
    }
    // The header's angle is in radians and the property shows degrees: 0.5 becomes about 28.65.
    // The correlation receives the same angle unconverted.
    set.append(DemDoubleProperty(h.angle() * 180 / 3.141592653589793, 19236, 19237, 19, true));
    // Only the presence of accuracy data is told: the property is true or absent, never false.
    if (h.hasAccuracy())
        set.append(DemBooleanProperty(true, 19238, 19239, 20, false));
    set.append(DemIntProperty(int(profiles), 19244, 19245, 23, true));
    if (h.hasSourceDate())
        set.append(DemDateProperty(h.sourceDate(), 19300, 19301, 24, false));
    if (h.hasRevisionDate())
        set.append(DemDateProperty(h.revisionDate(), 19302, 19303, 25, false));
    // This flag is passed unshifted, while the two datum codes below count from 1 and are reduced
    // by one: horizontal datum 4 selects 3, the id 19164.
    if (h.hasSuspectVoidFlag())
        set.append(DemExclusivePropertySet(19304, 19305, 26, false, {19170, 19171, 19172, 19173}, 19305,
                                           h.suspectVoidFlag()));
    if (h.hasVerticalDatum())
        set.append(
            DemExclusivePropertySet(19306, 19307, 27, false, {19151, 19152, 19153}, 19150, h.verticalDatum() - 1));
    if (h.hasHorizontalDatum())
        set.append(DemExclusivePropertySet(19308, 19309, 28, false, {19161, 19162, 19163, 19164, 19165, 19166}, 19160,
                                           h.horizontalDatum() - 1));
    if (h.hasDataEdition())
        set.append(DemIntProperty(h.dataEdition(), 19310, 19311, 29, false));
    if (h.hasPercentVoid())
        set.append(DemIntProperty(h.percentVoid(), 19312, 19313, 30, false));
    if (h.hasDatumShift())
        set.append(DemDoubleProperty(h.datumShift(), 19314, 19315, 31, false));
}

}  // namespace

namespace PixaFormats {

int demStatePlaneZoneIndex(int zoneCode)
{
    // Code 403 falls in {401, 7, 18} and gives 18 + 403 - 401 = 20. The end of a run is exclusive,
    // so 408 matches no row.
    for (const ZoneRange& range : kStatePlaneZones)
        if (zoneCode >= range.firstCode && zoneCode < range.firstCode + range.count)
            return range.firstIndex + zoneCode - range.firstCode;
    return 0;
}

bool buildDemCorrelation(DemRecordModel& model, DemCorrelation& correlation)
{
    // Both tests come before any change, so a false result leaves the correlation as it was.
    const DemHeaderRecord* header = model.header();
    if (!model.isValid() || !header)
        return false;
    correlation.setResolutionUnits(resolutionUnits(header->planimetricUnits()));
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    model.geoExtent(x, y, width, height);
    // One missing coordinate resets both, so the insertion point never mixes a known value with a
    // placeholder.
    if (x == kDemNoCoordinate || y == kDemNoCoordinate)
        x = y = 0;
    correlation.setInsertionPoint(Pixa::Point3d{x, y, 0});
    correlation.setResolution(Pixa::Vector2d{header->xResolution(), header->yResolution()});
    correlation.setRotation(header->angle());
    Pixa::StringBuffer text;
    describeSystem(*header, text);
    correlation.setCoordinateText(text);
    return true;
}

DemPropertySetIterator* buildDemPropertySet(DemRecordModel* model, int frameIndex, bool coloured)
{
    // The caller owns the returned list, the empty one included.
    auto* set = new DemPropertySetIterator;
    if (!model || !model->isValid() || !model->header())
        return set;
    appendHeaderProperties(*model->header(), model->numProfiles(), *set);
    if (frameIndex == 0 && coloured) {
        // Colour rows carry their void cells in the ramp's colour 0, alpha and all.
        set->append(DemSampleFormat(0));
    } else if (frameIndex == 0) {
        set->append(DemTransparency());
        set->append(DemSampleFormat(1));
    } else {
        // Any index other than 0 gets the gray alpha table, matching the gray data model those
        // frames report.
        set->append(DemVizTransparency(Pixa::FormatCodecTransparency::kGrayAlphas));
        set->append(DemSampleFormat(0));
        set->append(DemAssociation(0, 0));
    }
    DemCorrelation correlation;
    if (buildDemCorrelation(*model, correlation))
        set->append(correlation);
    return set;
}

}  // namespace PixaFormats
