#pragma once
// How a file stores and sizes its pixels: tile and strip organisation, pixel density,
// and the base of the codecs' thumbnail descriptions.

#include "imaging/core/codec/format_codec_property.h"

namespace Pixa {

// Tiles or strips, as requested by a caller, falling back to the codec's defaults. The
// organisation codes are the codec's own.
class TEV_IMAGING_API FormatCodecDataOrganization : public FormatCodecPropertyInterface {
public:
    explicit FormatCodecDataOrganization(int organization);
    FormatCodecDataOrganization(const FormatCodecDataOrganization& other);
    FormatCodecDataOrganization& operator=(const FormatCodecDataOrganization& other);
    ~FormatCodecDataOrganization() override;
    FormatCodecPropertyInterface* clone() const override;

    virtual int getOrganization() const;
    virtual bool setOrganization(int organization);
    // Each side is the requested one when set, else the default (-1 when neither is).
    virtual bool getTileSize(int& width, int& height) const;
    virtual bool setTileSize(int width, int height);
    virtual bool getRowsPerStrip(int& rows) const;
    virtual bool setRowsPerStrip(int rows);

    void setDefaultTileSize(int width, int height);
    void setDefaultRowsPerStrip(int rows);

protected:
    int32_t m_tileWidth = -1;
    int32_t m_defaultTileWidth = -1;
    int32_t m_tileHeight = -1;
    int32_t m_defaultTileHeight = -1;
    int32_t m_rowsPerStrip = -1;
    int32_t m_defaultRowsPerStrip = -1;
    int32_t m_defaultOrganization;
    int32_t m_organization;
};

// Pixels per unit in x and y. What the density kind and the unit codes mean is each
// codec's; the codec classes answer getDensityKind.
class TEV_IMAGING_API FormatCodecDensity : public FormatCodecPropertyInterface {
public:
    ~FormatCodecDensity() override;

    virtual void getDefaultValues(double& x, double& y) const;
    virtual bool setValues(const double& x, const double& y);
    virtual void getValues(double& x, double& y) const;
    virtual void getDefaultUnits(int& units) const;
    virtual void getUnits(int& units) const;
    virtual bool setUnits(int units);
    virtual int getDensityKind() const = 0;

protected:
    FormatCodecDensity(const double& defaultX, const double& defaultY, int defaultUnits);
    FormatCodecDensity(const FormatCodecDensity& other);
    FormatCodecDensity& operator=(const FormatCodecDensity& other);

    double m_defaultX;
    double m_defaultY;
    double m_x;
    double m_y;
    int32_t m_defaultUnits;
    int32_t m_units;
};

// Base of the codecs' thumbnail descriptions; they set the id and the data type.
class TEV_IMAGING_API FormatCodecThumbnailInfo : public FormatCodecPropertyInterface {
public:
    ~FormatCodecThumbnailInfo() override;

    bool isReadOnly() const override;

protected:
    FormatCodecThumbnailInfo();
    FormatCodecThumbnailInfo(const FormatCodecThumbnailInfo& other);
    FormatCodecThumbnailInfo& operator=(const FormatCodecThumbnailInfo& other);
};

}  // namespace Pixa
