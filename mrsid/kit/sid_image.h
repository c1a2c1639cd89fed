#pragma once
// The kit's image: size, bands, resolution levels, georeference, pixel layout, dynamic
// range, input colour table and default value, and the decoders that produce its
// pixels. Readers derive from it and fill the shared values from their metadata, whose
// keys begin "IMAGE::".

#include "mrsid/kit/geometry.h"
#include "mrsid/kit/pixel.h"
#include "mrsid/kit/pixel_properties.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>

namespace Nimbrel {

class ImageDecoder;
class ImageMetadata;

using SidVersion = std::array<uint8_t, 3>;

class SidImage {
public:
    SidImage();
    SidImage(const SidImage&) = delete;
    SidImage& operator=(const SidImage&) = delete;
    virtual ~SidImage();

    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
    virtual int32_t getNumBands() const = 0;
    // The coarsest level; levels 0 (full resolution) to this one exist.
    virtual int32_t getNumLevels() const = 0;
    virtual Pixel getDefaultPixel() const;
    // Major, minor and third byte; answers the third.
    virtual uint8_t getVersion(SidVersion& version) const = 0;
    virtual const ImageMetadata& getMetadata() const = 0;
    // Writes the description to the stream; the metadata keys go to standard output.
    virtual void dumpInfo(std::ostream& out) const;
    virtual void* getInternalImage() const { return nullptr; }
    // A new decoder owned by the caller.
    virtual ImageDecoder* createDecoder() = 0;
    // Georeference, data type, bits, dynamic range, colour scheme, input table and
    // default value from the metadata; an unknown data type or colour scheme throws
    // Exception with [4][2014], keeping what was set before.
    virtual void initializeFromMetadata();
    virtual void readDitherSetting();

    const PixelProperties& getPixelProperties() const { return m_properties; }
    ColorSpace getColorSpace() const { return m_properties.getColorSpace(); }
    ColorSpace& getColorSpace(ColorSpace& out) const { return out = m_properties.getColorSpace(); }
    int32_t getDataType() const { return m_properties.getDataType(); }
    bool getDither() const { return m_dither; }
    const LookupTable& getInputLut() const { return m_inputTable; }
    bool hasGeoreference() const { return m_georeferenced; }
    bool getXResolution(double& out) const { return answer(out, m_xResolution); }
    bool getYResolution(double& out) const { return answer(out, m_yResolution); }
    bool getXOrigin(double& out) const { return answer(out, m_xOrigin); }
    bool getYOrigin(double& out) const { return answer(out, m_yOrigin); }
    bool getXRotation(double& out) const { return answer(out, m_xRotation); }
    bool getYRotation(double& out) const { return answer(out, m_yRotation); }
    int32_t getNumResolutions() const { return getNumLevels() + 1; }
    Dimensions getDimensionsAtLevel(int32_t level) const;
    const std::optional<double>& getDynamicRangeWindow() const { return m_dynamicRangeWindow; }
    const std::optional<double>& getDynamicRangeLevel() const { return m_dynamicRangeLevel; }
    // The default value's samples, one per band of the data type, or null.
    const uint8_t* getDefaultData() const { return m_defaultData.get(); }

protected:
    bool answer(double& out, double value) const
    {
        out = value;
        return m_georeferenced;
    }

    bool m_georeferenced = false;
    double m_xResolution = 1.0;
    double m_yResolution = 1.0;
    double m_xOrigin = 0.0;
    double m_yOrigin = 0.0;
    double m_xRotation = 0.0;
    double m_yRotation = 0.0;
    bool m_dither = true;
    LookupTable m_inputTable;
    std::optional<double> m_dynamicRangeWindow;
    std::optional<double> m_dynamicRangeLevel;
    PixelProperties m_properties;
    std::unique_ptr<uint8_t[]> m_defaultData;

    // The parts of initializeFromMetadata that readers of other layouts take over one by
    // one; each works on the properties set so far.
    void readGeoreference(const ImageMetadata& metadata);
    void readInputTable(const ImageMetadata& metadata);
    void readDefaultData(const ImageMetadata& metadata);
};

}  // namespace Nimbrel
