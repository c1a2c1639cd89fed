#pragma once
// The description of one generation 3 image as its Header element gives it, with the
// derived table of wavelet subbands and their subblock grids.

#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Nimbrel {

struct Mg3SubbandInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t blocksDown = 0;    // rows of subblocks
    uint16_t blocksAcross = 0;  // columns of subblocks
    uint8_t level = 0;
};

// x left, y top, x right, y bottom, inclusive.
struct Mg3Support {
    int32_t xLeft = 0;
    int32_t yTop = 0;
    int32_t xRight = -1;
    int32_t yBottom = -1;
    bool operator==(const Mg3Support&) const = default;
};

class Mg3ImageInfo {
public:
    // Every field 0 except the "unset" values of the transform, boundary, kernel, subblock
    // mode and order style; no subband table.
    Mg3ImageInfo() = default;
    // Builds the subband table; the virtual support is the whole image.
    Mg3ImageInfo(uint32_t imageNumber, bool jpeggable, uint32_t width, uint32_t height,
                 uint8_t numLevels, uint16_t numComponents, uint8_t numPlanes,
                 uint16_t subblockSize, Mg3DataType dataType, int32_t dynamicRangeMin,
                 int32_t dynamicRangeMax, Mg3ColorSpace inputColorSpace,
                 Mg3ColorSpace waveletColorSpace, Mg3ColorTransform colorTransform,
                 Mg3KernelType kernelType, int32_t subblockMode,
                 Mg3SubblockSubtype subblockSubtype, Mg3BacType bacType,
                 Mg3BoundaryCondition boundaryConditions, uint8_t reserved,
                 uint8_t reservedWidth, bool hasMSEs, Mg3PipelineOrder planesetOrder,
                 Mg3OrderStyle planesetOrderStyle);
    // Recomputes the precision and the subband table.
    Mg3ImageInfo(const Mg3ImageInfo& other);
    Mg3ImageInfo& operator=(const Mg3ImageInfo& other);

    // The table of 4 × levels + 1 subbands. A subblock size of 0 gives grids without
    // subblocks rather than a division by zero.
    void buildSubbandTable();

    // Every field but the table and the subblock count.
    bool operator==(const Mg3ImageInfo& other) const;

    uint32_t subblockIndex(uint32_t subband, uint32_t row, uint32_t column) const;
    void subblockPosition(uint32_t subband, uint32_t index, uint16_t& row, uint16_t& column) const;
    void subblockExtent(uint32_t subband, uint32_t index, uint16_t& width, uint16_t& height) const;
    uint8_t bitsPerSample() const { return mg3PrecisionBits(dataType); }
    uint8_t bytesPerSample() const { return mg3BytesPerSample(dataType); }

    const std::vector<Mg3SubbandInfo>& subbands() const { return m_subbands; }
    std::string dump() const;

    uint32_t imageNumber = 0;
    bool jpeggable = false;
    uint8_t numLevels = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t subblockSize = 0;
    uint16_t numComponents = 0;
    uint8_t numPlanes = 0;
    uint8_t domainBits = 0;
    Mg3DataType dataType = Mg3DataType::kNone;
    int32_t dynamicRangeMin = 0;
    int32_t dynamicRangeMax = 0;
    Mg3ColorSpace inputColorSpace = Mg3ColorSpace::kNone;
    Mg3ColorSpace waveletColorSpace = Mg3ColorSpace::kNone;
    Mg3ColorTransform colorTransform = Mg3ColorTransform::kUnset;
    Mg3KernelType kernelType = Mg3KernelType::kUnset;
    Mg3BacType bacType = Mg3BacType::kNone;
    Mg3BoundaryCondition boundaryConditions = Mg3BoundaryCondition::kUnset;
    int32_t subblockMode = 3;
    Mg3SubblockSubtype subblockSubtype = Mg3SubblockSubtype::kClassic;
    uint8_t numSubbands = 0;
    uint32_t numSubblocks = 0;
    Mg3Support virtualSupport;
    uint8_t levelsRemoved = 0;
    bool hasVirtualImageProps = false;
    uint8_t reserved = 0;
    uint8_t reservedWidth = 0;
    bool hasMSEs = false;
    Mg3PipelineOrder planesetOrder = Mg3PipelineOrder::kNone;
    Mg3OrderStyle planesetOrderStyle = Mg3OrderStyle::kUnset;

private:
    std::vector<Mg3SubbandInfo> m_subbands;
};

// Generation 3 colour spaces and the kit's colour scheme codes; -1 and 0 for no match.
int32_t mg3ColorSpaceToScheme(Mg3ColorSpace space);
Mg3ColorSpace schemeToMg3ColorSpace(int32_t scheme);

}  // namespace Nimbrel
