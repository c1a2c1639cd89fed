#pragma once
// The DEM format properties: each a typed property of the imaging library carrying the
// DemProperty mix-in with its DEM property number, the void transparencies, the sample
// format, the association, and the georeference read from the header.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/codec/format_codec_point_properties.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/codec/format_codec_transparency.h"
#include "imaging/core/codec/format_codec_value_properties.h"

#include <cstdint>

class DemRecordModel;

class TEV_FORMATS_API DemProperty {
public:
    virtual ~DemProperty();
    virtual int propertyNumber() const;

protected:
    explicit DemProperty(int number) : m_number(number) {}
    DemProperty(const DemProperty&) = default;
    DemProperty& operator=(const DemProperty&) = default;

    int32_t m_number;
};

class TEV_FORMATS_API DemStringProperty final : public Pixa::FormatCodecStringProperty, public DemProperty {
public:
    DemStringProperty(const char* text, int nameId, int descriptionId, int number, bool readOnly);
    DemStringProperty(const DemStringProperty& other);
    ~DemStringProperty() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API DemIntProperty final : public Pixa::FormatCodecIntProperty, public DemProperty {
public:
    DemIntProperty(int value, int nameId, int descriptionId, int number, bool readOnly);
    DemIntProperty(const DemIntProperty& other);
    ~DemIntProperty() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API DemDoubleProperty final : public Pixa::FormatCodecDoubleProperty, public DemProperty {
public:
    DemDoubleProperty(double value, int nameId, int descriptionId, int number, bool readOnly);
    DemDoubleProperty(const DemDoubleProperty& other);
    ~DemDoubleProperty() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API DemBooleanProperty final : public Pixa::FormatCodecBooleanProperty, public DemProperty {
public:
    DemBooleanProperty(bool value, int nameId, int descriptionId, int number, bool readOnly);
    DemBooleanProperty(const DemBooleanProperty& other);
    ~DemBooleanProperty() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API DemDateProperty final : public Pixa::FormatCodecDateProperty, public DemProperty {
public:
    DemDateProperty(int year, int nameId, int descriptionId, int number, bool readOnly);
    DemDateProperty(const DemDateProperty& other);
    ~DemDateProperty() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API DemPointProperty final : public Pixa::FormatCodecPointProperty, public DemProperty {
public:
    DemPointProperty(double x, double y, int nameId, int descriptionId, int number, bool readOnly);
    DemPointProperty(const DemPointProperty& other);
    ~DemPointProperty() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API DemLatLonProperty final : public Pixa::FormatCodecLatLonProperty, public DemProperty {
public:
    DemLatLonProperty(int latDegrees, int latMinutes, double latSeconds, int lonDegrees, int lonMinutes,
                      double lonSeconds, int nameId, int descriptionId, int number, bool readOnly);
    DemLatLonProperty(const DemLatLonProperty& other);
    ~DemLatLonProperty() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

// One choice of an exclusive set: only a name.
class TEV_FORMATS_API DemVoidProperty final : public Pixa::FormatCodecPropertyInterface, public DemProperty {
public:
    DemVoidProperty(int nameId, int descriptionId, bool readOnly);
    DemVoidProperty(const DemVoidProperty& other);
    ~DemVoidProperty() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API DemExclusivePropertySet final : public Pixa::FormatCodecExclusivePropertySetInterface,
                                                      public DemProperty {
public:
    // The alternatives are named by alternativeIds, each described by alternativeDescription;
    // selection picks one of them.
    DemExclusivePropertySet(int nameId, int descriptionId, int number, bool readOnly,
                            std::initializer_list<int> alternativeIds, int alternativeDescription,
                            int selection);
    DemExclusivePropertySet(const DemExclusivePropertySet& other);
    ~DemExclusivePropertySet() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

// Frame 0's void cells: the bit pattern of the largest float as the key colour.
class TEV_FORMATS_API DemTransparency final : public Pixa::FormatCodecTransparency, public DemProperty {
public:
    DemTransparency();
    DemTransparency(const DemTransparency& other);
    ~DemTransparency() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

// The thumbnail's void level 0 transparent: a palette (kind 1) or gray (kind 2) alpha table.
class TEV_FORMATS_API DemVizTransparency final : public Pixa::FormatCodecTransparency, public DemProperty {
public:
    explicit DemVizTransparency(int kind);
    DemVizTransparency(const DemVizTransparency& other);
    ~DemVizTransparency() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API DemSampleFormat final : public Pixa::FormatCodecSampleFormatProperty, public DemProperty {
public:
    // 0 unsigned integer, 1 floating point.
    explicit DemSampleFormat(int format);
    DemSampleFormat(const DemSampleFormat& other);
    ~DemSampleFormat() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool getText(Pixa::StringBuffer& text) const override;
};

class TEV_FORMATS_API DemAssociation final : public Pixa::FormatCodecAssociation, public DemProperty {
public:
    DemAssociation(int first, int second);
    DemAssociation(const DemAssociation& other);
    ~DemAssociation() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API DemCorrelation final : public Pixa::FormatCodecCorrelation {
public:
    DemCorrelation();
    DemCorrelation(const DemCorrelation& other);
    ~DemCorrelation() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool hasCoordinateText() const override;
    void getCoordinateText(Pixa::StringBuffer& text) const override;
    void setCoordinateText(const Pixa::StringBuffer& text) { m_coordinateText = text; }

private:
    Pixa::StringBuffer m_coordinateText;
};

class TEV_FORMATS_API DemPropertySetIterator final : public Pixa::FormatCodecPropertySetIterator {
public:
    DemPropertySetIterator();
    ~DemPropertySetIterator() override;
};

namespace PixaFormats {

// The State Plane zone index (1-138) of a zone code; 0 for a code not in the table.
TEV_FORMATS_API int demStatePlaneZoneIndex(int zoneCode);
// The georeference of a model's header; false when the model has no valid header.
TEV_FORMATS_API bool buildDemCorrelation(DemRecordModel& model, DemCorrelation& correlation);
// The frame's properties in their order, correlation last; an empty list for no model.
// A coloured frame 0 (RGBA rows) lists no float transparency and the integer format.
TEV_FORMATS_API DemPropertySetIterator* buildDemPropertySet(DemRecordModel* model, int frameIndex, bool coloured);

}  // namespace PixaFormats
