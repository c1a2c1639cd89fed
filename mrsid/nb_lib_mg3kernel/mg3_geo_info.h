#pragma once
// The georeference record an image may carry in a keyed Metadata element: the ground
// corners and resolution, a zone number, and the transparent and background pixels.

#include "mrsid/kit/kernel_stream.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Nimbrel {

// A pixel of UINT8 or UINT16 values, one per band; any other type holds no values.
class Mg3PixelValue {
public:
    Mg3PixelValue() = default;
    Mg3PixelValue(const void* values, uint16_t count, Mg3DataType type);

    // Copies count bytes (UINT8) or words (UINT16).
    void set(const void* values, uint16_t count, Mg3DataType type);
    void clear();

    uint16_t count() const { return m_count; }
    Mg3DataType type() const { return m_type; }
    // The bytes or words, or null.
    const void* values() const;
    uint8_t byteValue(uint16_t band) const { return m_bytes.at(band); }
    uint16_t wordValue(uint16_t band) const { return m_words.at(band); }

    // A type without values equals another only when both counts are 0.
    bool operator==(const Mg3PixelValue& other) const;

    // 2001 or 2002 on a failed transfer.
    int32_t read(KernelStream& stream);
    int32_t write(KernelStream& stream) const;
    std::string dump() const;

private:
    bool carriesValues() const
    {
        return m_type == Mg3DataType::kUint8 || m_type == Mg3DataType::kUint16;
    }

    uint16_t m_count = 0;
    Mg3DataType m_type = Mg3DataType::kNone;
    std::vector<uint8_t> m_bytes;
    std::vector<uint16_t> m_words;
};

class Mg3GeoInfo {
public:
    Mg3GeoInfo() = default;
    Mg3GeoInfo(const Mg3GeoInfo& other);
    Mg3GeoInfo& operator=(const Mg3GeoInfo& other);
    ~Mg3GeoInfo();

    void setExtent(double xUL, double yUL, double xLR, double yLR, double xRes, double yRes);
    void getExtent(double& xUL, double& yUL, double& xLR, double& yLR, double& xRes,
                   double& yRes) const;
    void setZNumber(uint32_t zone);
    void setTransPixel(const Mg3PixelValue& pixel);
    void setBackPixel(const Mg3PixelValue& pixel);

    bool hasGeoData() const { return m_hasGeoData; }
    bool hasZNumber() const { return m_hasZNumber; }
    bool hasTransPixel() const { return m_hasTransPixel; }
    bool hasBackPixel() const { return m_hasBackPixel; }
    double xUL() const { return m_xUL; }
    double yUL() const { return m_yUL; }
    double xLR() const { return m_xLR; }
    double yLR() const { return m_yLR; }
    double xRes() const { return m_xRes; }
    double yRes() const { return m_yRes; }
    uint32_t zNumber() const { return m_zNumber; }
    // Null when the record carries none.
    const Mg3PixelValue* transPixel() const { return m_transPixel.get(); }
    const Mg3PixelValue* backPixel() const { return m_backPixel.get(); }

    // 2001 on a short read, 2005 for flags above 15; what was read so far stays.
    int32_t read(KernelStream& stream);
    // 2002 on a short write.
    int32_t write(KernelStream& stream) const;
    std::string dump() const;

private:
    bool m_hasGeoData = false;
    double m_xUL = 0.0;
    double m_yUL = 0.0;
    double m_xLR = 0.0;
    double m_yLR = 0.0;
    double m_xRes = 0.0;
    double m_yRes = 0.0;
    bool m_hasTransPixel = false;
    std::unique_ptr<Mg3PixelValue> m_transPixel;
    bool m_hasBackPixel = false;
    std::unique_ptr<Mg3PixelValue> m_backPixel;
    bool m_hasZNumber = false;
    uint32_t m_zNumber = 0;
};

}  // namespace Nimbrel
