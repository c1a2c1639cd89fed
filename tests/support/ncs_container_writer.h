#pragma once
// The ECW library stand-in's test container (host/ncsecw/ncsecw.h describes it), written
// from pixels interleaved by pixel as ImageMagick writes raw samples (gray:-, rgb:-).

#include <cstdint>
#include <string>

namespace PixaTest {

struct NcsContainer {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bands = 1;
    uint16_t cellSizeUnits = 0;
    double cellIncrementX = 1;
    double cellIncrementY = -1;
    double originX = 0;
    double originY = 0;
};

// The header alone, with whatever sizes it is given.
std::string ncsContainerHeader(const NcsContainer& info);
// Header and rows; pixels holds width x height x bands samples, band after band within a
// pixel, and goes to the file band-interleaved by line.
std::string ncsContainer(const NcsContainer& info, const std::string& pixels);

}  // namespace PixaTest
