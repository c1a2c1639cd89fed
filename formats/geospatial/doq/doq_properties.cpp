/*
 * Turns the keyword header of a DOQ file into a list of typed imaging properties.
 * buildDoqPropertySet reads the header through a DoqHeaderReader and appends a property for each
 * value that reads, so a missing keyword costs only the property that needs it. Related values
 * become groups whose members carry number 18, apart from the production date, and group accessors
 * hand out clones found by name text or by position. buildDoqCorrelation derives the georeference
 * from the same header and can also be called on its own.
 */
#include "formats/geospatial/doq/doq_properties.h"

#include "formats/framework/module_functions.h"
#include "formats/framework/numbered_property_p.h"

#include <algorithm>
#include <strings.h>

namespace {

// Name and description texts of the DOQ properties 1 to 17 (the description is the next id).
constexpr int kPropertyNameIds[kDoqPropertyCount] = {
    16115, 16149, 16151, 16173, 16171, 16175, 16121, 16183, 16145,
    16137, 16139, 16141, 16147, 16143, 16135, 16155, 16157,
};

// Members of groups carry number 18 and may be edited.
constexpr bool kMemberReadOnly = false;

}  // namespace

// Defines the copy constructor, destructor and clone that a concrete property class declares. Each
// concrete class needs its own clone: an inherited one would build the base type and drop the
// derived part. The caller owns the returned copy.
#define DOQ_CLONE(Class)                                          \
    Class::Class(const Class& other) = default;                   \
    Class::~Class() = default;                                    \
    Pixa::FormatCodecPropertyInterface* Class::clone() const      \
    {                                                             \
        return new Class(*this);                                  \
    }

DoqProperty::~DoqProperty() = default;

int DoqProperty::propertyNumber() const
{
    return m_number;
}

DoqStringProperty::DoqStringProperty(const std::string& text, int nameId, int descriptionId, int number,
                                     bool readOnly)
    : Pixa::FormatCodecStringProperty(Pixa::AsciiStringBuffer(text.c_str()), int(text.size())), DoqProperty(number)
{
    // The read-only choice is left to the caller because this type serves both as a list property
    // and as an editable group member.
    VEXI_NUMBERED_PROPERTY_SETUP(nameId, descriptionId, readOnly, false);
}
DOQ_CLONE(DoqStringProperty)

DoqIntProperty::DoqIntProperty(int value, int nameId, int descriptionId, int number)
    : Pixa::FormatCodecIntProperty(value, value, value), DoqProperty(number)
{
    VEXI_NUMBERED_PROPERTY_SETUP(nameId, descriptionId, true, false);
}
DOQ_CLONE(DoqIntProperty)

DoqDoubleProperty::DoqDoubleProperty(double value, int nameId, int descriptionId, int number)
    : Pixa::FormatCodecDoubleProperty(value, value, value), DoqProperty(number)
{
    VEXI_NUMBERED_PROPERTY_SETUP(nameId, descriptionId, true, false);
}
DOQ_CLONE(DoqDoubleProperty)

DoqDateProperty::DoqDateProperty(const DoqDate& date, int nameId, int descriptionId, int number)
    : Pixa::FormatCodecDateProperty(date.year, date.month, date.day), DoqProperty(number)
{
    // Only number 18 makes a date editable. The date of a source image is built with 18 and can be
    // changed, while the production date of a quadrangle is built with 15 and stays read-only
    // although it sits in a group.
    VEXI_NUMBERED_PROPERTY_SETUP(nameId, descriptionId, number == kDoqMemberNumber ? kMemberReadOnly : true, false);
}
DoqDateProperty::DoqDateProperty(int year, int month, int nameId, int descriptionId, int number)
    : Pixa::FormatCodecDateProperty(year, month), DoqProperty(number)
{
    VEXI_NUMBERED_PROPERTY_SETUP(nameId, descriptionId, true, false);
}
DOQ_CLONE(DoqDateProperty)

DoqInternalLatLong::DoqInternalLatLong(const DoqAngle& latitude, const DoqAngle& longitude, int nameId,
                                       int descriptionId)
    : DoqProperty(kDoqMemberNumber)
{
    // Latitude comes first, then longitude. Minutes are unsigned in DoqAngle, hence the casts.
    setDegreesMinutesSeconds(latitude.degrees, int(latitude.minutes), latitude.seconds, longitude.degrees,
                             int(longitude.minutes), longitude.seconds);
    VEXI_NUMBERED_PROPERTY_SETUP(nameId, descriptionId, kMemberReadOnly, true);
}
DOQ_CLONE(DoqInternalLatLong)

DoqCoordinatePair::DoqCoordinatePair(double x, double y, int nameId, int descriptionId)
    : Pixa::FormatCodecPointProperty(x, y), DoqProperty(kDoqMemberNumber)
{
    VEXI_NUMBERED_PROPERTY_SETUP(nameId, descriptionId, kMemberReadOnly, true);
}
DOQ_CLONE(DoqCoordinatePair)

DoqPropertyGroup::DoqPropertyGroup(int nameId, int descriptionId, int number, bool readOnly)
    : DoqProperty(number)
{
    VEXI_NUMBERED_PROPERTY_SETUP(nameId, descriptionId, readOnly, false);
}
// Written out instead of using DOQ_CLONE because this base declares no clone; the concrete groups
// supply it.
DoqPropertyGroup::DoqPropertyGroup(const DoqPropertyGroup& other) = default;
DoqPropertyGroup::~DoqPropertyGroup() = default;

// Matches on the loaded name text, not on the id, so two members whose names read the same cannot
// be told apart here. The loop runs to the end without a break, which is what makes a later member
// win over an earlier one. The caller owns the result.
Pixa::FormatCodecPropertyInterface* DoqPropertyGroup::memberNamed(int nameId) const
{
    Pixa::StringBuffer name;
    loadResourceString(nameId, name);
    const Pixa::FormatCodecPropertyInterface* found = nullptr;
    for (int i = 0; i < m_count; ++i)
        if (const auto& member = m_entries[size_t(i)]; member && Pixa::stringBuffersEqual(member->getName(), name))
            found = member.get();
    return found ? found->clone() : nullptr;
}

namespace {

// Takes ownership of the clone it is given. A clone of another type is deleted here, so callers
// can pass memberNamed's result straight in without leaking it; null passes through as null.
template <class T>
T* as(Pixa::FormatCodecPropertyInterface* property)
{
    if (auto* typed = dynamic_cast<T*>(property))
        return typed;
    delete property;
    return nullptr;
}

}  // namespace

DoqQuadrangle::DoqQuadrangle(const std::string& name, const std::string& quadrant, const DoqAngle& north,
                             const DoqAngle& west, const DoqAngle& south, const DoqAngle& east,
                             const DoqDate& production)
    : DoqPropertyGroup(16115, 16116, 1, true)
{
    append(DoqStringProperty(name, 16131, 16132, kDoqMemberNumber, kMemberReadOnly));
    // The quadrant is optional, so the positions of the members after it shift by one. The
    // accessors below therefore look members up by name and not by index.
    if (!quadrant.empty())
        append(DoqStringProperty(quadrant, 16133, 16134, kDoqMemberNumber, kMemberReadOnly));
    append(DoqInternalLatLong(north, west, 16123, 16124));
    append(DoqInternalLatLong(south, east, 16125, 16126));
    // Carries its own property number 15 instead of the member number, which also makes it
    // read-only, unlike the other members of this group.
    append(DoqDateProperty(production, 16135, 16136, 15));
}
DOQ_CLONE(DoqQuadrangle)

Pixa::FormatCodecStringProperty* DoqQuadrangle::name() const
{
    return as<Pixa::FormatCodecStringProperty>(memberNamed(16131));
}
Pixa::FormatCodecStringProperty* DoqQuadrangle::quadrant() const
{
    return as<Pixa::FormatCodecStringProperty>(memberNamed(16133));
}
Pixa::FormatCodecLatLonProperty* DoqQuadrangle::northWest() const
{
    return as<Pixa::FormatCodecLatLonProperty>(memberNamed(16123));
}
Pixa::FormatCodecLatLonProperty* DoqQuadrangle::southEast() const
{
    return as<Pixa::FormatCodecLatLonProperty>(memberNamed(16125));
}
Pixa::FormatCodecDateProperty* DoqQuadrangle::productionDate() const
{
    return as<Pixa::FormatCodecDateProperty>(memberNamed(16135));
}

// The description id is the name id plus one, for the list and for its members alike. A null
// buffer, or one without data, still adds a member with empty text, so member k stays the k-th
// entry of values.
DoqStringList::DoqStringList(int nameId, int number, int memberNameId,
                             const std::vector<std::unique_ptr<Pixa::StringBuffer>>& values)
    : DoqPropertyGroup(nameId, nameId + 1, number, true)
{
    for (const auto& value : values)
        append(DoqStringProperty(value && value->data() ? static_cast<const char*>(value->data()) : "",
                                 memberNameId, memberNameId + 1, kDoqMemberNumber, kMemberReadOnly));
}
DoqStringList::DoqStringList(const DoqStringList& other) = default;
DoqStringList::~DoqStringList() = default;

Pixa::FormatCodecStringProperty* DoqStringList::stringAt(int index) const
{
    return memberAt<Pixa::FormatCodecStringProperty>(index);
}

DoqStateList::DoqStateList(const std::vector<std::unique_ptr<Pixa::StringBuffer>>& states)
    : DoqStringList(16171, 5, 16119, states)
{
}
DOQ_CLONE(DoqStateList)

DoqNationList::DoqNationList(const std::vector<std::unique_ptr<Pixa::StringBuffer>>& nations)
    : DoqStringList(16173, 4, 16117, nations)
{
}
DOQ_CLONE(DoqNationList)

namespace {
// Indexed by corner number in the order of DoqDatumValues::corners. The constructor and corner()
// share this table, so reordering it alone would attach names to the wrong coordinates.
constexpr int kCornerNameIds[4] = {16163, 16165, 16167, 16169};
}

DoqDatum::DoqDatum(int nameId, int number, const DoqDatumValues& values) : DoqPropertyGroup(nameId, nameId + 1, number, true)
{
    append(DoqStringProperty(values.name, 16153, 16154, kDoqMemberNumber, kMemberReadOnly));
    append(DoqCoordinatePair(values.origin[0], values.origin[1], 16159, 16160));
    // A corner uses its name id as its description id too, unlike the datum name and origin, whose
    // description is the next id.
    for (int i = 0; i < 4; ++i)
        append(DoqCoordinatePair(values.corners[i][0], values.corners[i][1], kCornerNameIds[i], kCornerNameIds[i]));
}
DOQ_CLONE(DoqDatum)

Pixa::FormatCodecStringProperty* DoqDatum::name() const
{
    return as<Pixa::FormatCodecStringProperty>(memberNamed(16153));
}
Pixa::FormatCodecPointProperty* DoqDatum::origin() const
{
    return as<Pixa::FormatCodecPointProperty>(memberNamed(16159));
}
Pixa::FormatCodecPointProperty* DoqDatum::corner(int which) const
{
    // Keeps the index inside the four-entry name table; other values answer null.
    if (which < 0 || which > 3)
        return nullptr;
    return as<Pixa::FormatCodecPointProperty>(memberNamed(kCornerNameIds[which]));
}

// The primary datum is property 2 with name 16149, the secondary is property 3 with name 16151.
// Both numbers agree with kPropertyNameIds.
DoqInternalDatum::DoqInternalDatum(bool secondary, const DoqDatumValues& values)
    : DoqDatum(secondary ? 16151 : 16149, secondary ? 3 : 2, values)
{
}
DOQ_CLONE(DoqInternalDatum)

DoqImageId::DoqImageId(const Pixa::StringBuffer& id, const DoqDate& date)
    : DoqPropertyGroup(16185, 16186, kDoqMemberNumber, kMemberReadOnly)
{
    // The id must be appended before the date: id() reads member 0 and date() reads member 1.
    append(DoqStringProperty(id.data() ? static_cast<const char*>(id.data()) : "", 16179, 16180,
                             kDoqMemberNumber, kMemberReadOnly));
    append(DoqDateProperty(date, 16181, 16182, kDoqMemberNumber));
}
DOQ_CLONE(DoqImageId)

DoqImageIdList::DoqImageIdList() : DoqPropertyGroup(16183, 16184, 8, true) {}
DOQ_CLONE(DoqImageIdList)

Pixa::FormatCodecStringProperty* DoqImageIdList::idAt(int index) const
{
    // memberAt returns a clone of the whole entry, which the unique_ptr frees on return. The id
    // handed out is a further clone made by id(), so it outlives the entry and belongs to the
    // caller.
    std::unique_ptr<DoqImageId> entry(memberAt<DoqImageId>(index));
    return entry ? entry->id() : nullptr;
}

Pixa::FormatCodecDateProperty* DoqImageIdList::dateAt(int index) const
{
    std::unique_ptr<DoqImageId> entry(memberAt<DoqImageId>(index));
    return entry ? entry->date() : nullptr;
}

DoqInternalImageIdList::DoqInternalImageIdList(const std::vector<std::unique_ptr<Pixa::StringBuffer>>& ids,
                                               const std::vector<DoqDate>& dates)
{
    // The shorter list repeats its last element. With 3 ids and 1 date there are 3 entries, all
    // with dates[0]; with 2 ids and 3 dates the third entry pairs ids[1] with dates[2]. If either
    // list is empty no entry is made, which also keeps size() - 1 from wrapping around.
    const size_t entries = std::max(ids.size(), dates.size());
    for (size_t k = 0; k < entries && !ids.empty() && !dates.empty(); ++k) {
        const auto& id = ids[std::min(k, ids.size() - 1)];
        // A null id adds no entry, so later entries move down one index.
        if (id)
            append(DoqImageId(*id, dates[std::min(k, dates.size() - 1)]));
    }
}
DOQ_CLONE(DoqInternalImageIdList)

DoqCorrelation::DoqCorrelation()
{
    // The correlation does not carry the DoqProperty mix-in and has no property number; its name
    // and description are filled in directly.
    PixaFormats::describeCodecProperty(m_name, m_description, 16177, 16178);
    m_usage = 1;
}
DOQ_CLONE(DoqCorrelation)

bool DoqCorrelation::hasCoordinateText() const
{
    return m_hasCoordinateText;
}

void DoqCorrelation::getCoordinateText(Pixa::StringBuffer& text) const
{
    text = m_coordinateText;
}

// Marks the text as present even when it is empty, and nothing in this class clears the mark
// again.
void DoqCorrelation::setCoordinateText(const Pixa::StringBuffer& text)
{
    m_coordinateText = text;
    m_hasCoordinateText = true;
}

DoqPropertySetIterator::DoqPropertySetIterator() = default;
DoqPropertySetIterator::~DoqPropertySetIterator() = default;

namespace PixaFormats {

namespace {

// Compares the whole name without regard to case, so "nad83" gives 2. A name outside the table
// gives 0. The two arrays run in parallel and must grow together.
int datumCode(const std::string& datum)
{
    static const char* const names[] = {"NAD27", "NAD83", "WGS72", "WGS84", "Old Hawaii Datum", "Puerto Rico Datum"};
    static const int codes[] = {1, 2, 3, 4, 5, 6};
    for (size_t i = 0; i < std::size(names); ++i)
        if (strcasecmp(datum.c_str(), names[i]) == 0)
            return codes[i];
    return 0;
}

// All or nothing: the name, the origin and all four corners must read. On false, values may
// already be partly filled, so callers must drop it.
bool readDatum(const DoqHeaderReader& header, bool secondary, DoqDatumValues& values)
{
    using namespace DoqKeyword;
    // Row 0 is the primary datum and row 1 the secondary, picked by using the bool as an index.
    // The columns follow the corner order of kCornerNameIds.
    const int corners[2][4] = {{kNwQuadCornerXy, kNeQuadCornerXy, kSeQuadCornerXy, kSwQuadCornerXy},
                               {kSecondaryNwQuadXy, kSecondaryNeQuadXy, kSecondarySeQuadXy, kSecondarySwQuadXy}};
    if (!header.getText(secondary ? kSecondaryHorizontalDatum : kHorizontalDatum, values.name) ||
        !header.getRealPair(secondary ? kSecondaryXyOrigin : kXyOrigin, values.origin[0], values.origin[1]))
        return false;
    for (int i = 0; i < 4; ++i)
        if (!header.getRealPair(corners[secondary][i], values.corners[i][0], values.corners[i][1]))
            return false;
    return true;
}

// Relies on the description id being the name id plus one. A keyword that does not read adds
// nothing.
void appendText(const DoqHeaderReader& header, int code, int nameId, int number, bool readOnly,
                Pixa::FormatCodecPropertySetIterator& set)
{
    std::string value;
    if (header.getText(code, value))
        set.append(DoqStringProperty(value, nameId, nameId + 1, number, readOnly));
}

void appendDate(const DoqHeaderReader& header, int code, int nameId, int number,
                Pixa::FormatCodecPropertySetIterator& set)
{
    DoqDate date;
    if (header.getDate(code, date))
        set.append(DoqDateProperty(date, nameId, nameId + 1, number));
}

// One missing value among the name, the four bounds and the production date drops the whole
// quadrangle, including the date, which is not listed elsewhere.
void appendQuadrangle(const DoqHeaderReader& header, Pixa::FormatCodecPropertySetIterator& set)
{
    std::string name;
    std::string quadrant;
    DoqAngle north, west, south, east;
    DoqDate production;
    if (header.getQuadrangleName(name) && header.getNorthLatitude(north) && header.getWestLongitude(west) &&
        header.getSouthLatitude(south) && header.getEastLongitude(east) && header.getProductionDate(production)) {
        // The result is ignored on purpose: on failure the text stays empty and the group is built
        // without a quadrant member.
        header.getQuadrant(quadrant);
        set.append(DoqQuadrangle(name, quadrant, north, west, south, east, production));
    }
}

void appendImageIds(const DoqHeaderReader& header, Pixa::FormatCodecPropertySetIterator& set)
{
    int idCount = 0;
    int dateCount = 0;
    std::vector<std::unique_ptr<Pixa::StringBuffer>> ids;
    std::vector<DoqDate> dates;
    // The counts come first because getStrings and getDates succeed only for the exact number of
    // lines. The size check also demands a stored date for each counted line, since a gap would
    // pair ids with the wrong dates.
    if (header.countKeyword(DoqKeyword::kSourceImageId, idCount) &&
        header.countKeyword(DoqKeyword::kSourceImageDate, dateCount) &&
        header.getStrings(DoqKeyword::kSourceImageId, ids, idCount) && header.getDates(dates, dateCount) &&
        int(dates.size()) == dateCount)
        set.append(DoqInternalImageIdList(ids, dates));
}

}  // namespace

// Table entry number - 1 holds the name, so 15 gives 16135. The builders repeat these ids and
// numbers as literals; a change has to be made in both places.
int doqPropertyNameId(int number)
{
    return number >= 1 && number <= kDoqPropertyCount ? kPropertyNameIds[number - 1] : 0;
}

bool buildDoqCorrelation(const DoqHeaderReader& header, DoqCorrelation& correlation)
{
    double resolution = 0;
    std::string units;
    double x = 0;
    double y = 0;
    // These three values are required, and they are checked before the correlation is touched, so
    // a false return leaves it unchanged.
    if (!header.getHorizontalResolution(resolution) || !header.getHorizontalUnits(units) ||
        !header.getRealPair(DoqKeyword::kXyOrigin, x, y))
        return false;
    correlation.setInsertionPoint(Pixa::Point3d{x, y, 0});
    Pixa::Vector2d pixel;
    // The header has one resolution, used for both axes.
    pixel.set(resolution, resolution);
    correlation.setResolution(pixel);
    // The comparison is exact and case-sensitive; any other spelling or unit is stored as no
    // units.
    correlation.setResolutionUnits(units == "METERS" ? Pixa::FormatCodecCorrelation::kMeters
                                                     : Pixa::FormatCodecCorrelation::kNoUnits);
    std::string datum;
    std::string system;
    int zone = 0;
    // The coordinate text is optional and describes the primary datum only. It needs datum, system
    // and zone together, even for "Geographic", where the zone is not used. Without them the
    // function still returns true and hasCoordinateText stays as it was.
    if (header.getHorizontalDatum(datum) && header.getHorizontalCoordinateSystem(system) &&
        header.getCoordinateZone(zone)) {
        Pixa::StringBuffer text;
        const int code = datumCode(datum);
        if (system == "UTM")
            describeZoneSystem(text, code, 2, zone);
        else if (system == "Geographic")
            describeGeographicSystem(text, code);
        else
            describeOtherSystem(text, code);
        correlation.setCoordinateText(text);
    }
    return true;
}

// The caller owns the returned set, which is never null. The file handle is only borrowed and must
// stay open during the call. Properties are appended in a fixed order that does not follow their
// numbers: states (5) come first and the RMSE (6) last.
DoqPropertySetIterator* buildDoqPropertySet(const PixaFormats::FileHandle& file)
{
    using namespace DoqKeyword;
    auto* set = new DoqPropertySetIterator;
    const DoqHeaderReader header(file);
    std::vector<std::unique_ptr<Pixa::StringBuffer>> values;
    int count = 0;
    if (header.countKeyword(kState, count) && header.getStrings(kState, values, count))
        set->append(DoqStateList(values));
    if (header.countKeyword(kNation, count) && header.getStrings(kNation, values, count))
        set->append(DoqNationList(values));
    appendText(header, kImageSource, 16121, 7, false, *set);
    appendQuadrangle(header, *set);
    appendText(header, kAgency, 16137, 10, false, *set);
    appendText(header, kProducer, 16139, 11, false, *set);
    appendText(header, kProductionSystem, 16141, 12, false, *set);
    appendDate(header, kMetadataDate, 16143, 14, *set);
    appendDate(header, kSourceDemDate, 16145, 9, *set);
    int major = 0;
    int minor = 0;
    // The version is stored as a date, the major part as year and the minor part as month.
    if (header.getStandardVersion(major, minor))
        set->append(DoqDateProperty(major, minor, 16147, 16148, 13));
    appendText(header, kHorizontalCoordinateSystem, 16155, 16, true, *set);
    int zone = 0;
    if (header.getCoordinateZone(zone))
        set->append(DoqIntProperty(zone, 16157, 16158, 17));
    DoqDatumValues datum;
    if (readDatum(header, false, datum))
        set->append(DoqInternalDatum(false, datum));
    appendImageIds(header, *set);
    // Appended only when resolution, units and origin all read; it sits between the source images
    // and the secondary datum.
    if (DoqCorrelation correlation; buildDoqCorrelation(header, correlation))
        set->append(correlation);
    // A separate object, so nothing read for the primary datum can carry over into the secondary
    // one.
    DoqDatumValues secondary;
    if (readDatum(header, true, secondary))
        set->append(DoqInternalDatum(true, secondary));
    double rmse = 0;
    if (header.getRmseXy(rmse))
        set->append(DoqDoubleProperty(rmse, 16175, 16176, 6));
    return set;
}

}  // namespace PixaFormats
