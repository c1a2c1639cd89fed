#pragma once
// What a file holds besides its pixels (resolution, georeference, transparency, tiling,
// dates, texts, bands) travels between codecs and callers as property objects. The codec
// library derives its own properties from these classes and sets the protected fields in
// its constructors, so the order of the fields and of the virtual operations is shared
// with it. Properties are values: a holder owns what it stores and hands out clones.

#include "imaging/core/values/string_buffer.h"

#include <cstdint>

namespace Pixa {

class TEV_IMAGING_API FormatCodecPropertyInterface {
public:
    // How the value is held (getDataType).
    enum DataType : int32_t {
        kNoDataType = 0,
        kBooleanData = 2,
        kIntData = 3,
        kDoubleData = 4,
        kStringData = 5,
        kInclusiveSetData = 6,
        kExclusiveSetData = 7,
        kDateData = 8,
        kStructuredData = 9,
    };
    // Which property this is (getId). The codecs number their own properties apart from
    // these; 0 is a codec's property that needs no lookup by id.
    enum PropertyId : int32_t {
        kCodecProperty = 0,
        kDensityId = 3,
        kDataOrganizationId = 4,
        kAssociationId = 5,
        kTransparencyId = 6,
        kCorrelationId = 7,
        kColorId = 8,
        kMultispectralReferenceNameId = 9,
        kMultispectralBandNameId = 10,
        kMultispectralBucketId = 11,
        kLatLonId = 12,
        kPointId = 13,
        kSampleFormatId = 14,
    };

    virtual FormatCodecPropertyInterface* clone() const = 0;
    virtual ~FormatCodecPropertyInterface();
    virtual int getId() const;
    virtual int getDataType() const;
    virtual bool isReadOnly() const;
    virtual bool isEditable() const;
    virtual const StringBuffer& getDescription() const;
    virtual const StringBuffer& getName() const;
    virtual int getUsage() const;
    virtual int getLevel() const;
    // The value as display text; false when the property has none to give.
    virtual bool getText(StringBuffer& text) const;

protected:
    FormatCodecPropertyInterface();
    FormatCodecPropertyInterface(int id, int dataType, int level);
    FormatCodecPropertyInterface(const FormatCodecPropertyInterface& other);
    FormatCodecPropertyInterface& operator=(const FormatCodecPropertyInterface& other);

    int32_t m_id = kCodecProperty;
    int32_t m_dataType = kNoDataType;
    bool m_readOnly = false;
    bool m_editable = false;
    StringBuffer m_name;
    StringBuffer m_description;
    // Settings the host reads; their meaning is the host's.
    int32_t m_usage = -1;
    int32_t m_level = -1;
};

}  // namespace Pixa

