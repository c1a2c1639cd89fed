#pragma once
// How the kit describes samples: what they mean (ColorSpace), how they are stored and
// where each colour-space sample lies inside a stored pixel (PixelProperties).

#include <cstdint>
#include <memory>
#include <string>

namespace Nimbrel {

// Data-type codes of samples.
enum DataType : int32_t {
    kUint8 = 0,
    kUint16 = 1,
    kFourByteSample = 2,  // known to the size rule only
    kFloat32 = 10,
    kFloat64 = 11,        // known to the size rule only
};

// Colour-space codes.
enum ColorSpaceCode : int32_t {
    kInvalidColorSpace = -1,
    kRGB = 0,
    kCMYK = 2,
    kGrayscale = 3,
    kRGBK = 4,
    kYIQ = 10,
    kYIQK = 11,
    kElevation = 2000,
    kMultispectral = 3000,
    kFirstUserDefined = 50001,
    kLastUserDefined = 99998,
};

class ColorSpace {
public:
    ColorSpace() = default;
    // The code with its fixed sample count (0 for codes without one).
    explicit ColorSpace(int32_t code);
    ColorSpace(int32_t code, int32_t numSamples) : m_code(code), m_numSamples(numSamples) {}

    int32_t getCode() const { return m_code; }
    int32_t getNumSamples() const { return m_numSamples; }
    const char* getName() const;
    std::string getNameString() const { return getName(); }

    bool operator==(const ColorSpace& other) const
    {
        return m_code == other.m_code && m_numSamples == other.m_numSamples;
    }
    bool operator==(int32_t code) const { return m_code == code; }
    bool operator<(const ColorSpace& other) const
    {
        return m_code != other.m_code ? m_code < other.m_code : m_numSamples < other.m_numSamples;
    }

private:
    int32_t m_code = kInvalidColorSpace;
    int32_t m_numSamples = 0;
};

class PixelProperties {
public:
    // Interleaved 8-bit RGB.
    PixelProperties();
    PixelProperties(int32_t layout, const ColorSpace& colorSpace, int32_t dataType);
    PixelProperties(const PixelProperties& other);
    PixelProperties& operator=(const PixelProperties& other);
    virtual ~PixelProperties();

    // Bytes of one sample of the data type; 0 for codes the kit does not know.
    static int32_t bytesPerSample(int32_t dataType);
    int32_t getBytesPerSample() const { return bytesPerSample(m_dataType); }

    void setNumSamples(int32_t numSamples) { m_numSamples = numSamples; }
    void setBitsPerSample(int32_t bits) { m_bitsPerSample = bits; }
    void setDataType(int32_t dataType) { m_dataType = dataType; }
    void setRowAlignment(int32_t alignment) { m_rowAlignment = alignment; }
    void setLayout(int32_t layout) { m_layout = layout; }
    // Keeps a larger sample count unless the space is Grayscale; the band map becomes the
    // identity.
    void setColorSpace(const ColorSpace& colorSpace);
    void setColorSpace(int32_t code) { setColorSpace(ColorSpace(code)); }
    // One entry per colour-space sample, copied; null gives the identity.
    void setBandMap(const int32_t* bandMap);

    int32_t getLayout() const { return m_layout; }
    ColorSpace getColorSpace() const { return m_colorSpace; }
    int32_t getBitsPerSample() const { return m_bitsPerSample; }
    int32_t getNumSamples() const { return m_numSamples; }
    int32_t getRowAlignment() const { return m_rowAlignment; }
    const int32_t* getBandMap() const { return m_bandMap.get(); }
    int32_t getDataType() const { return m_dataType; }
    // Samples from one pixel to the next: all of a pixel's when interleaved (layout 0),
    // one when band-sequential.
    int32_t getPixelStep() const { return m_layout != 0 ? 1 : m_numSamples; }

    // The data type takes no part.
    bool operator==(const PixelProperties& other) const;

private:
    int32_t m_layout = 0;
    ColorSpace m_colorSpace{kRGB};
    int32_t m_bitsPerSample = 8;
    int32_t m_numSamples = 3;
    int32_t m_rowAlignment = 1;
    std::unique_ptr<int32_t[]> m_bandMap;
    int32_t m_dataType = kUint8;
};

}  // namespace Nimbrel
