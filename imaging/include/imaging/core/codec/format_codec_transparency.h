#pragma once
// Which pixels of a file are transparent: an alpha per palette index, an alpha per gray
// level, or a list of key colours. The table is owned and copied with the property.

#include "imaging/core/codec/format_codec_property.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>
#include <vector>

namespace Pixa {

class TEV_IMAGING_API FormatCodecTransparency : public FormatCodecPropertyInterface {
public:
    enum Kind : int32_t { kPaletteAlphas = 1, kGrayAlphas = 2, kKeyColors = 3 };
    static constexpr int kAlphaEntries = 256;

    explicit FormatCodecTransparency(int kind);
    FormatCodecTransparency(const FormatCodecTransparency& other);
    FormatCodecTransparency& operator=(const FormatCodecTransparency& other);
    ~FormatCodecTransparency() override;
    FormatCodecPropertyInterface* clone() const override;

    virtual int getKind() const;
    virtual int getNumEntries() const;
    virtual int getBitsPerEntry() const;
    // Key colours of the entry size the getter names; false for another kind or size.
    // The caller's array holds getNumEntries() entries.
    virtual bool getKeyColors(uint64_t* colors) const;
    virtual bool getKeyColors(uint32_t* colors) const;
    virtual bool getKeyColors(uint16_t* colors) const;
    // 24-bit key colours with alpha 0; true even for an empty list.
    virtual bool getKeyColors(RgbColor* colors) const;
    // 24-bit key colours as their raw red, green, blue bytes.
    virtual bool getKeyColors(unsigned char* rgb) const;
    // Replace the key colours; ignored unless the kind is kKeyColors.
    virtual void setKeyColors(int count, const uint64_t* colors);
    virtual void setKeyColors(int count, const uint32_t* colors);
    virtual void setKeyColors(int count, const uint16_t* colors);
    virtual void setKeyColors(int count, const unsigned char* rgb);
    // 256 alphas, one per palette index or gray level; each pair answers only its kind.
    virtual bool getPaletteAlphas(unsigned char* alphas) const;
    virtual void setPaletteAlphas(const unsigned char* alphas);
    virtual bool getGrayAlphas(unsigned char* alphas) const;
    virtual void setGrayAlphas(const unsigned char* alphas);

protected:
    int32_t m_kind;
    int32_t m_count = 0;
    int32_t m_bitsPerEntry = 0;
    std::vector<unsigned char> m_table;

private:
    bool copyTable(int kind, void* out) const;
    bool copyKeyColors(int bitsPerEntry, void* out) const;
    void replaceTable(int kind, int count, int bitsPerEntry, int bytesPerEntry, const void* entries);
};

}  // namespace Pixa
