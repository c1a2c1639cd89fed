#pragma once
// A colour as the host's property interfaces hand it out: the same 32-bit word as an
// entity keeps (DrCmEntityColor), with the questions and settings callers ask of it.
// Named here: its operations, and the method byte 0xC8 (none) that colour index 257 keeps.
#include <cstdint>

#include "host/base/error_status.h"
#include "host/drdb/gi.h"

class DRDB_API DrCmColor {
public:
    DrCmColor() = default;  // by layer, as a new entity's colour
    explicit DrCmColor(const DrCmEntityColor& color) : word_(color.color()) {}

    DrCmEntityColor::ColorMethod colorMethod() const { return DrCmEntityColor::ColorMethod(word_ >> 24); }
    // 3 for a byte that is no colour method; the value is kept.
    Drft::ErrorStatus setColorMethod(DrCmEntityColor::ColorMethod method);
    bool isByLayer() const { return colorMethod() == DrCmEntityColor::kByLayer; }
    bool isByBlock() const { return colorMethod() == DrCmEntityColor::kByBlock; }
    bool isByColor() const { return colorMethod() == DrCmEntityColor::kByColor; }
    bool isByACI() const { return colorMethod() == DrCmEntityColor::kByACI; }
    bool isNone() const { return colorMethod() == DrCmEntityColor::kNone; }

    // The colour as an index: 0 by block, 256 by layer, 257 none, 1-255 by index; a colour
    // by value gives the index of the nearest colour of the host's palette (7 without one).
    std::uint16_t colorIndex() const;
    // 0, 256 and 257 set the method, 1-255 an index; 3 for any other value.
    Drft::ErrorStatus setColorIndex(std::uint16_t index);
    // A colour by value (method 0xC2).
    Drft::ErrorStatus setRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    // The colour's red, green and blue: its own by value, the palette's by index; 0 for the
    // methods that defer to others.
    std::uint8_t red() const;
    std::uint8_t green() const;
    std::uint8_t blue() const;

    void setByLayer() { word_ = std::uint32_t(DrCmEntityColor::kByLayer) << 24; }
    void setByBlock() { word_ = std::uint32_t(DrCmEntityColor::kByBlock) << 24; }
    void setNone() { word_ = std::uint32_t(DrCmEntityColor::kNone) << 24; }

    // The whole word; setColor refuses (3) a word whose method byte is none of the five.
    std::uint32_t color() const { return word_; }
    Drft::ErrorStatus setColor(std::uint32_t word);
    DrCmEntityColor entityColor() const { return DrCmEntityColor(word_); }
    friend bool operator==(const DrCmColor&, const DrCmColor&) = default;

    static bool isMethod(std::uint32_t method);

private:
    std::uint32_t word_ = std::uint32_t(DrCmEntityColor::kByLayer) << 24;
    std::uint32_t rgb() const;
};
