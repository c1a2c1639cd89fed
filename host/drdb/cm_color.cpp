/*
 * Keeps a colour as one 32-bit word, its method in the top byte and a 24-bit value below, and
 * converts it to and from colour indexes and red, green and blue. The readers look at the method
 * first, since it decides what the low bits mean. Going from an index to channels, or from a
 * colour by value to an index, needs the host's palette, which may be absent.
 */
#include "host/drdb/cm_color.h"

#include "host/drdb/host_services.h"

namespace {

constexpr std::uint32_t word(DrCmEntityColor::ColorMethod method, std::uint32_t value = 0)
{
    return (std::uint32_t(method) << 24) | (value & 0xFFFFFF);
}

const std::uint32_t* palette() { return s_pServices ? s_pServices->colorPalette() : nullptr; }

}  // namespace

bool DrCmColor::isMethod(std::uint32_t method)
{
    return method == DrCmEntityColor::kByLayer || method == DrCmEntityColor::kByBlock ||
           method == DrCmEntityColor::kByColor || method == DrCmEntityColor::kByACI ||
           method == DrCmEntityColor::kNone;
}

Drft::ErrorStatus DrCmColor::setColorMethod(DrCmEntityColor::ColorMethod method)
{
    if (!isMethod(method))
        return Drft::eInvalidInput;
    // The old word goes in as the value and word() masks off its method byte, so the low 24 bits
    // outlive a change of method.
    word_ = word(method, word_);
    return Drft::eOk;
}

Drft::ErrorStatus DrCmColor::setColor(std::uint32_t value)
{
    if (!isMethod(value >> 24))
        return Drft::eInvalidInput;
    // An index colour keeps nothing but its index.
    if ((value >> 24) == DrCmEntityColor::kByACI && ((value & 0xFFFF) < 1 || (value & 0xFFFF) > 255))
        return Drft::eInvalidInput;
    word_ = value;
    return Drft::eOk;
}

std::uint16_t DrCmColor::colorIndex() const
{
    switch (colorMethod()) {
    case DrCmEntityColor::kByLayer: return 256;
    case DrCmEntityColor::kByBlock: return 0;
    case DrCmEntityColor::kNone: return 257;
    case DrCmEntityColor::kByACI: return std::uint16_t(word_ & 0xFFFF);
    default: break;
    }
    const std::uint32_t* table = palette();
    if (!table)
        return 7;
    // The nearest colour by squared distance; the first of equals wins.
    std::uint16_t best = 1;
    // Negative means no entry has been measured yet; a real distance is a sum of squares, from 0
    // to 3 * 255 * 255 = 195075.
    long bestDistance = -1;
    // Entry 0 is left out because index 0 means by block, so a search always answers 1-255.
    for (std::uint16_t i = 1; i < 256; ++i) {
        long d = 0;
        for (int shift : {16, 8, 0}) {
            const long delta = long((table[i] >> shift) & 0xFF) - long((word_ >> shift) & 0xFF);
            d += delta * delta;
        }
        if (bestDistance < 0 || d < bestDistance)
            best = i, bestDistance = d;
    }
    return best;
}

Drft::ErrorStatus DrCmColor::setColorIndex(std::uint16_t index)
{
    if (index == 0)
        setByBlock();
    else if (index == 256)
        setByLayer();
    else if (index == 257)
        setNone();
    else if (index < 256)
        word_ = word(DrCmEntityColor::kByACI, index);
    else
        return Drft::eInvalidInput;
    return Drft::eOk;
}

Drft::ErrorStatus DrCmColor::setRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    // Red 255, green 128, blue 0 packs to 0xFF8000 below the method byte.
    word_ = word(DrCmEntityColor::kByColor, (std::uint32_t(red) << 16) | (std::uint32_t(green) << 8) | blue);
    return Drft::eOk;
}

std::uint32_t DrCmColor::rgb() const
{
    if (isByColor())
        return word_ & 0xFFFFFF;
    const std::uint32_t* table = palette();
    // The mask keeps the lookup within 256 entries; without a palette an index colour reads as 0,
    // like black.
    if (isByACI() && table)
        return table[word_ & 0xFF] & 0xFFFFFF;
    return 0;
}

std::uint8_t DrCmColor::red() const { return std::uint8_t(rgb() >> 16); }
std::uint8_t DrCmColor::green() const { return std::uint8_t(rgb() >> 8); }
std::uint8_t DrCmColor::blue() const { return std::uint8_t(rgb()); }
