#pragma once
// The georeference of an image: where its pixels lie in world coordinates. Codecs that
// read a georeference from the file derive from FormatCodecCorrelation; side files (world
// file, .tab, .res) derive from FormatCodecExternalCorrelation, whose reading and writing
// the codec library supplies.

#include "imaging/core/codec/format_codec_property.h"
#include "imaging/core/values/file_specifier.h"
#include "imaging/core/values/geometry.h"

namespace Pixa {

class TEV_IMAGING_API FormatCodecCorrelation : public FormatCodecPropertyInterface {
public:
    // The host's raster image unit codes, 0 to 20; named here are those the library and
    // the codecs pass.
    enum Units : int32_t {
        kNoUnits = 0,
        kMillimeters = 1,
        kCentimeters = 2,
        kMeters = 3,
        kInches = 5,
        kFeet = 6,
    };

    FormatCodecCorrelation();
    FormatCodecCorrelation(const FormatCodecCorrelation& other);
    FormatCodecCorrelation& operator=(const FormatCodecCorrelation& other);
    ~FormatCodecCorrelation() override;
    FormatCodecPropertyInterface* clone() const override;

    virtual void getInsertionPoint(Point3d& point) const;
    virtual void setInsertionPoint(const Point3d& point);
    // The vector getters and setters copy only the x and y components.
    virtual void getScale(Vector2d& scale) const;
    virtual void setScale(const Vector2d& scale);
    virtual void getRotation(double& radians) const;
    virtual void setRotation(const double& radians);
    // The size of one pixel in resolution units.
    virtual void getResolution(Vector2d& resolution) const;
    virtual void setResolution(const Vector2d& resolution);
    virtual void getResolutionUnits(Units& units) const;
    virtual void setResolutionUnits(Units units);
    // A coordinate-system text that a file may carry; none here.
    virtual bool hasCoordinateText() const;
    virtual void getCoordinateText(StringBuffer& text) const;
    // False when the file holds no usable correlation.
    virtual bool isValid() const;

protected:
    Point3d m_insertionPoint{0, 0, 0};
    Vector2d m_scale{1, 1};
    double m_rotation = 0;
    Vector2d m_resolution{1, 1};
    Units m_resolutionUnits = kNoUnits;
    bool m_valid = true;
};

// A correlation kept in a file beside the image. The codec classes derived from it fill
// the fields when they find the side file and override reading and writing it.
class TEV_IMAGING_API FormatCodecExternalCorrelation : public FormatCodecCorrelation {
public:
    FormatCodecExternalCorrelation(const FormatCodecExternalCorrelation& other);
    FormatCodecExternalCorrelation& operator=(const FormatCodecExternalCorrelation& other);
    ~FormatCodecExternalCorrelation() override;
    FormatCodecPropertyInterface* clone() const override;

    // The side file read, its path and its name without folder.
    virtual void getFileSpecifier(FileSpecifier& file) const;
    virtual void getFileName(StringBuffer& name) const;
    virtual void setWriteFileName(const StringBuffer& name);
    virtual void setWriteFile(const FileSpecifier& file);
    // Reads readFile into this correlation, writes it to writeFile; nothing here.
    virtual void readFile();
    virtual void writeFile();
    virtual void setOrientation(int orientation);
    // Told by the frame before reading and by the writer before writing.
    virtual void setImageSize(int height, int width);
    virtual void setImageBitsPerPixel(int bits);

protected:
    FormatCodecExternalCorrelation();

    FileSpecifier m_readFile;
    StringBuffer m_readFileName;
    FileSpecifier m_writeFile;
    StringBuffer m_writeFileName;
    int32_t m_orientation = 0;
    int32_t m_imageHeight = 0;
    int32_t m_imageWidth = 0;
    int32_t m_imageBitsPerPixel = 0;
};

}  // namespace Pixa
