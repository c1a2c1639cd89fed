#pragma once
// A GeoSPOT image is a raw band-interleaved file described by companions beside it: the
// text header (.hdr), an optional colour file (.pal or .clr) and an optional rotation
// file (.rep). SpotCompanions finds them; SpotHeader parses them and judges whether the
// raw file matches the layout the header gives.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

// The companions of one raw file. A finder is asked first, for this lookup only; without
// one, or when it has no readable file, the companion is looked for beside the raw file.
// Every answer is kept, so a second reading of the same image finds the same files.
class TEV_FORMATS_API SpotCompanions {
public:
    SpotCompanions(const Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& raw,
                   Pixa::FindFileInterface* finder);

    // The companion with that extension ("hdr" and ".hdr" alike); none when it cannot be
    // opened for reading.
    std::optional<Pixa::FileSpecifier> find(const std::string& extension);

    const Pixa::FileSpecifier& raw() const { return m_raw; }
    // The same image read again: the answers found so far, without the finder.
    SpotCompanions again() const;

private:
    const Pixa::ImageFormatCodec* m_codec;
    Pixa::FileSpecifier m_raw;
    Pixa::FindFileInterface* m_finder;
    std::map<std::string, std::optional<Pixa::FileSpecifier>> m_found;
};

class TEV_FORMATS_API SpotHeader {
public:
    enum Status : int32_t { kValid = 0, kUnsupported = 1, kNotSpot = 2 };
    enum Units : int32_t { kNoUnits = 0, kInches = 1, kCentimeters = 2 };
    static constexpr int64_t kMostTextBytes = 1 << 20;

    // Parses the header companion and the colour and rotation files the image has.
    SpotHeader(SpotCompanions& companions, int64_t rawSize);

    int32_t status() const { return m_status; }
    int32_t columns() const { return m_columns; }
    int32_t rows() const { return m_rows; }
    int32_t bits() const { return m_bits; }
    int32_t bands() const { return m_bands; }
    int32_t totalRowBytes() const { return m_totalRowBytes; }
    int32_t bandRowBytes() const { return m_bandRowBytes; }
    int32_t skipBytes() const { return m_skipBytes; }
    int32_t recordSkipBytes() const { return m_recordSkipBytes; }
    int32_t bandRgb() const { return m_bandRgb; }
    // Band order blue, green, red.
    bool reversedBands() const { return m_bandRgb == 3 || m_bandRgb == 321; }
    double insertionX() const { return m_insertionX; }
    double insertionY() const { return m_insertionY; }
    double resolutionX() const { return m_resolutionX; }
    double resolutionY() const { return m_resolutionY; }
    int32_t resolutionUnits() const { return m_units; }
    // Degrees.
    double rotation() const { return m_rotation; }
    int32_t paletteEntries() const { return m_paletteEntries; }
    // 768 bytes of RGB triplets.
    const uint8_t* palette() const { return m_colors.data(); }
    int32_t colorTableSize() const { return m_colorTableSize; }
    // One channel (0 red, 1 green, 2 blue) of the colour table.
    std::array<uint8_t, 256> channel(int which) const;

    // Keyword lookup in a header text: the value after the keyword, to the end of its
    // line; none when the keyword is missing.
    static std::optional<std::string> findValue(const std::string& text, const char* keyword);

private:
    void parse(SpotCompanions& companions, int64_t rawSize, const std::string& text);
    bool readColorFile(const std::string& path);
    void readRotationFile(const std::string& path);
    void resolveAxis(const std::string& text, const char* dimension, int32_t pixels, double& resolution);
    bool layoutFits() const;

    int32_t m_status = kNotSpot;
    int32_t m_columns = 0;
    int32_t m_rows = 0;
    int32_t m_bits = 8;
    int32_t m_bands = 1;
    double m_insertionX = 0;
    double m_insertionY = 0;
    double m_resolutionX = 0;
    double m_resolutionY = 0;
    int32_t m_units = kNoUnits;
    double m_rotation = 0;
    int32_t m_bandRowBytes = 0;
    int32_t m_totalRowBytes = 0;
    int32_t m_skipBytes = 0;
    int32_t m_recordSkipBytes = 0;
    int32_t m_bandRgb = 0;
    int32_t m_paletteEntries = 0;
    int32_t m_colorTableSize = 0;
    std::array<uint8_t, 768> m_colors{};
};
