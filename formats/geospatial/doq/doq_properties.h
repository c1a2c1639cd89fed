#pragma once
// The DOQ format properties: typed properties of the imaging library carrying the
// DoqProperty mix-in with their DOQ property number, the groups and lists built from
// the header (quadrangle, datums, states, nations, source images) and the georeference.

#include "formats/framework/export.h"
#include "formats/geospatial/doq/doq_header_reader.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/codec/format_codec_point_properties.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/codec/format_codec_value_properties.h"

#include <cstdint>
#include <string>
#include <vector>

// DOQ property numbers: 1 to 17 the properties of the list, 18 the members of groups.
constexpr int kDoqMemberNumber = 18;
constexpr int kDoqPropertyCount = 17;

class TEV_FORMATS_API DoqProperty {
public:
    virtual ~DoqProperty();
    virtual int propertyNumber() const;

protected:
    explicit DoqProperty(int number) : m_number(number) {}
    DoqProperty(const DoqProperty&) = default;
    DoqProperty& operator=(const DoqProperty&) = default;

    int32_t m_number;
};

class TEV_FORMATS_API DoqStringProperty final : public Pixa::FormatCodecStringProperty, public DoqProperty {
public:
    DoqStringProperty(const std::string& text, int nameId, int descriptionId, int number, bool readOnly);
    DoqStringProperty(const DoqStringProperty& other);
    ~DoqStringProperty() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API DoqIntProperty final : public Pixa::FormatCodecIntProperty, public DoqProperty {
public:
    DoqIntProperty(int value, int nameId, int descriptionId, int number);
    DoqIntProperty(const DoqIntProperty& other);
    ~DoqIntProperty() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API DoqDoubleProperty final : public Pixa::FormatCodecDoubleProperty, public DoqProperty {
public:
    DoqDoubleProperty(double value, int nameId, int descriptionId, int number);
    DoqDoubleProperty(const DoqDoubleProperty& other);
    ~DoqDoubleProperty() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API DoqDateProperty final : public Pixa::FormatCodecDateProperty, public DoqProperty {
public:
    DoqDateProperty(const DoqDate& date, int nameId, int descriptionId, int number);
    // Year and month only (a standard version).
    DoqDateProperty(int year, int month, int nameId, int descriptionId, int number);
    DoqDateProperty(const DoqDateProperty& other);
    ~DoqDateProperty() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API DoqInternalLatLong final : public Pixa::FormatCodecLatLonProperty, public DoqProperty {
public:
    DoqInternalLatLong(const DoqAngle& latitude, const DoqAngle& longitude, int nameId, int descriptionId);
    DoqInternalLatLong(const DoqInternalLatLong& other);
    ~DoqInternalLatLong() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API DoqCoordinatePair final : public Pixa::FormatCodecPointProperty, public DoqProperty {
public:
    DoqCoordinatePair(double x, double y, int nameId, int descriptionId);
    DoqCoordinatePair(const DoqCoordinatePair& other);
    ~DoqCoordinatePair() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

// A group of members found by their names; the accessors hand out clones (the last
// member of a name wins), null when there is none.
class TEV_FORMATS_API DoqPropertyGroup : public Pixa::FormatCodecInclusivePropertySetInterface,
                                         public DoqProperty {
public:
    ~DoqPropertyGroup() override;

protected:
    DoqPropertyGroup(int nameId, int descriptionId, int number, bool readOnly);
    DoqPropertyGroup(const DoqPropertyGroup& other);

    // A clone of the last member named by the text of nameId.
    Pixa::FormatCodecPropertyInterface* memberNamed(int nameId) const;
    // A clone of the member at index when it is of type T.
    template <class T>
    T* memberAt(int index) const
    {
        if (index < 0 || index >= m_count || !m_entries[size_t(index)])
            return nullptr;
        const auto* member = dynamic_cast<const T*>(m_entries[size_t(index)].get());
        return member ? static_cast<T*>(member->clone()) : nullptr;
    }
};

class TEV_FORMATS_API DoqQuadrangle final : public DoqPropertyGroup {
public:
    // An empty quadrant adds no member.
    DoqQuadrangle(const std::string& name, const std::string& quadrant, const DoqAngle& north,
                  const DoqAngle& west, const DoqAngle& south, const DoqAngle& east, const DoqDate& production);
    DoqQuadrangle(const DoqQuadrangle& other);
    ~DoqQuadrangle() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;

    Pixa::FormatCodecStringProperty* name() const;
    Pixa::FormatCodecStringProperty* quadrant() const;
    Pixa::FormatCodecLatLonProperty* northWest() const;
    Pixa::FormatCodecLatLonProperty* southEast() const;
    Pixa::FormatCodecDateProperty* productionDate() const;
};

// STATE or NATION values, one string member each.
class TEV_FORMATS_API DoqStringList : public DoqPropertyGroup {
public:
    ~DoqStringList() override;
    int count() const { return m_count; }
    // Null outside 0 to count − 1.
    Pixa::FormatCodecStringProperty* stringAt(int index) const;

protected:
    DoqStringList(int nameId, int number, int memberNameId,
                  const std::vector<std::unique_ptr<Pixa::StringBuffer>>& values);
    DoqStringList(const DoqStringList& other);
};

class TEV_FORMATS_API DoqStateList final : public DoqStringList {
public:
    explicit DoqStateList(const std::vector<std::unique_ptr<Pixa::StringBuffer>>& states);
    DoqStateList(const DoqStateList& other);
    ~DoqStateList() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API DoqNationList final : public DoqStringList {
public:
    explicit DoqNationList(const std::vector<std::unique_ptr<Pixa::StringBuffer>>& nations);
    DoqNationList(const DoqNationList& other);
    ~DoqNationList() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

struct DoqDatumValues {
    std::string name;
    double origin[2] = {};
    // North-west, north-east, south-east, south-west.
    double corners[4][2] = {};
};

class TEV_FORMATS_API DoqDatum : public DoqPropertyGroup {
public:
    DoqDatum(const DoqDatum& other);
    ~DoqDatum() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;

    Pixa::FormatCodecStringProperty* name() const;
    Pixa::FormatCodecPointProperty* origin() const;
    // 0 north-west, 1 north-east, 2 south-east, 3 south-west.
    Pixa::FormatCodecPointProperty* corner(int which) const;

protected:
    DoqDatum(int nameId, int number, const DoqDatumValues& values);
};

class TEV_FORMATS_API DoqInternalDatum final : public DoqDatum {
public:
    DoqInternalDatum(bool secondary, const DoqDatumValues& values);
    DoqInternalDatum(const DoqInternalDatum& other);
    ~DoqInternalDatum() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API DoqImageId final : public DoqPropertyGroup {
public:
    DoqImageId(const Pixa::StringBuffer& id, const DoqDate& date);
    DoqImageId(const DoqImageId& other);
    ~DoqImageId() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;

    Pixa::FormatCodecStringProperty* id() const { return memberAt<Pixa::FormatCodecStringProperty>(0); }
    Pixa::FormatCodecDateProperty* date() const { return memberAt<Pixa::FormatCodecDateProperty>(1); }
};

class TEV_FORMATS_API DoqImageIdList : public DoqPropertyGroup {
public:
    DoqImageIdList();
    DoqImageIdList(const DoqImageIdList& other);
    ~DoqImageIdList() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;

    int count() const { return m_count; }
    // The id or the date of entry index; null outside the list.
    Pixa::FormatCodecStringProperty* idAt(int index) const;
    Pixa::FormatCodecDateProperty* dateAt(int index) const;
};

class TEV_FORMATS_API DoqInternalImageIdList final : public DoqImageIdList {
public:
    // max(ids, dates) entries; entry k pairs id min(k, ids − 1) with date min(k, dates − 1).
    DoqInternalImageIdList(const std::vector<std::unique_ptr<Pixa::StringBuffer>>& ids,
                           const std::vector<DoqDate>& dates);
    DoqInternalImageIdList(const DoqInternalImageIdList& other);
    ~DoqInternalImageIdList() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API DoqCorrelation final : public Pixa::FormatCodecCorrelation {
public:
    DoqCorrelation();
    DoqCorrelation(const DoqCorrelation& other);
    ~DoqCorrelation() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool hasCoordinateText() const override;
    void getCoordinateText(Pixa::StringBuffer& text) const override;
    void setCoordinateText(const Pixa::StringBuffer& text);

private:
    Pixa::StringBuffer m_coordinateText;
    bool m_hasCoordinateText = false;
};

class TEV_FORMATS_API DoqPropertySetIterator final : public Pixa::FormatCodecPropertySetIterator {
public:
    DoqPropertySetIterator();
    ~DoqPropertySetIterator() override;
};

namespace PixaFormats {

// The name text id of DOQ property 1 to 17; 0 for any other number.
TEV_FORMATS_API int doqPropertyNameId(int number);
// The georeference of the header; false without resolution, units and origin.
TEV_FORMATS_API bool buildDoqCorrelation(const DoqHeaderReader& header, DoqCorrelation& correlation);
// The header's properties in their order; an empty list when nothing reads.
TEV_FORMATS_API DoqPropertySetIterator* buildDoqPropertySet(const PixaFormats::FileHandle& file);

}  // namespace PixaFormats
