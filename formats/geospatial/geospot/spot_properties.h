#pragma once
// The GeoSPOT properties: the georeference, and for band planes the band's place in the
// RGB triple and its colour-loading table. The codec's own properties carry the
// GeospotCustomProperty marker.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/codec/format_codec_value_properties.h"

#include <array>
#include <cstdint>

class SpotHeader;

class TEV_FORMATS_API GeospotCustomProperty {
public:
    virtual ~GeospotCustomProperty();
};

class TEV_FORMATS_API SpotCorrelation final : public Pixa::FormatCodecCorrelation {
public:
    // The header's resolution, units, insertion point and rotation; scale 1.
    explicit SpotCorrelation(const SpotHeader& header);
    SpotCorrelation(const SpotCorrelation& other);
    ~SpotCorrelation() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API SpotTableLookup final : public Pixa::FormatCodecPropertyInterface,
                                              public GeospotCustomProperty {
public:
    explicit SpotTableLookup(const std::array<uint8_t, 256>& table);
    SpotTableLookup(const SpotTableLookup& other);
    ~SpotTableLookup() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;

    int size() const { return 256; }
    // Copies the first count entries (at most 256; none for a count of 0 or less).
    void copy(int count, uint8_t* out) const;

private:
    std::array<uint8_t, 256> m_table;
};

class TEV_FORMATS_API SpotPlanarMapping final : public Pixa::FormatCodecIntProperty, public GeospotCustomProperty {
public:
    // The band's place: 0 red, 1 green, 2 blue.
    explicit SpotPlanarMapping(int band);
    SpotPlanarMapping(const SpotPlanarMapping& other);
    ~SpotPlanarMapping() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API SpotPropertySetIterator final : public Pixa::FormatCodecPropertySetIterator {
public:
    SpotPropertySetIterator();
    ~SpotPropertySetIterator() override;
};
