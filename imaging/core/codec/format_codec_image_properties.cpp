/*
 * Implements codec properties for the layout of the pixel data, for density, and for a thumbnail
 * entry that carries no data of its own. Layout and density keep defaults beside the current
 * values, so a caller can change a setting without losing what the codec proposed. For tiles and
 * strips the default is chosen when the value is read; for density and organization it is copied
 * in at construction.
 */
#include "imaging/core/codec/format_codec_image_properties.h"

#include "imaging/core/codec/format_codec_property_p.h"

namespace Pixa {

FormatCodecDataOrganization::FormatCodecDataOrganization(int organization)
    : FormatCodecPropertyInterface(kDataOrganizationId, kStructuredData, 1),
      m_defaultOrganization(organization),
      m_organization(organization)
{
}

PIXA_DEFINE_PROPERTY_VALUE(FormatCodecDataOrganization)

int FormatCodecDataOrganization::getOrganization() const
{
    return m_organization;
}

bool FormatCodecDataOrganization::setOrganization(int organization)
{
    m_organization = organization;
    return true;
}

bool FormatCodecDataOrganization::getTileSize(int& width, int& height) const
{
    // A stored side that is not positive counts as not set. With defaults of 256 x 256 and nothing
    // set the answer is 256 x 256; after setTileSize(128, 64) it is 128 x 64.
    width = m_tileWidth > 0 ? m_tileWidth : m_defaultTileWidth;
    height = m_tileHeight > 0 ? m_tileHeight : m_defaultTileHeight;
    return true;
}

bool FormatCodecDataOrganization::setTileSize(int width, int height)
{
    // Both sides are checked before either is stored, so a refused call leaves the earlier size
    // whole.
    if (width < 1 || height < 1)
        return false;
    m_tileWidth = width;
    m_tileHeight = height;
    return true;
}

bool FormatCodecDataOrganization::getRowsPerStrip(int& rows) const
{
    rows = m_rowsPerStrip > 0 ? m_rowsPerStrip : m_defaultRowsPerStrip;
    return true;
}

bool FormatCodecDataOrganization::setRowsPerStrip(int rows)
{
    if (rows < 1)
        return false;
    m_rowsPerStrip = rows;
    return true;
}

void FormatCodecDataOrganization::setDefaultTileSize(int width, int height)
{
    // An unusable pair is dropped without notice and the earlier default stays; half a pair is not
    // taken either.
    if (width > 0 && height > 0) {
        m_defaultTileWidth = width;
        m_defaultTileHeight = height;
    }
}

void FormatCodecDataOrganization::setDefaultRowsPerStrip(int rows)
{
    if (rows > 0)
        m_defaultRowsPerStrip = rows;
}

FormatCodecDensity::FormatCodecDensity(const double& defaultX, const double& defaultY,
                                       int defaultUnits)
    : FormatCodecPropertyInterface(kDensityId, kStructuredData, 1),
      m_defaultX(defaultX),
      m_defaultY(defaultY),
      m_x(defaultX),
      m_y(defaultY),
      m_defaultUnits(defaultUnits),
      m_units(defaultUnits)
{
}

PIXA_DEFINE_PROPERTY_COPYABLE(FormatCodecDensity)

void FormatCodecDensity::getDefaultValues(double& x, double& y) const
{
    x = m_defaultX;
    y = m_defaultY;
}

bool FormatCodecDensity::setValues(const double& x, const double& y)
{
    // The defaults are left alone, so getDefaultValues still gives the constructor's numbers.
    m_x = x;
    m_y = y;
    return true;
}

void FormatCodecDensity::getValues(double& x, double& y) const
{
    x = m_x;
    y = m_y;
}

void FormatCodecDensity::getDefaultUnits(int& units) const
{
    units = m_defaultUnits;
}

void FormatCodecDensity::getUnits(int& units) const
{
    units = m_units;
}

bool FormatCodecDensity::setUnits(int units)
{
    // Densities are not converted: 300 by 300 stays 300 by 300 under the new units, so the caller
    // must set matching values.
    m_units = units;
    return true;
}

FormatCodecThumbnailInfo::FormatCodecThumbnailInfo()
    : FormatCodecPropertyInterface(kCodecProperty, kNoDataType, 1)
{
    // Set in the body because the base constructor is not given a usage.
    m_usage = 2;
}

PIXA_DEFINE_PROPERTY_COPYABLE(FormatCodecThumbnailInfo)

bool FormatCodecThumbnailInfo::isReadOnly() const
{
    return false;
}

}  // namespace Pixa
