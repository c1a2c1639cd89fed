/*
 * Holds one image's header values and derives from them the sizes of the wavelet subbands and the
 * grid of subblocks in each. The full constructor and the assignment both end in
 * buildSubbandTable, and the copy constructor goes through the assignment. The subblock lookups
 * read that table, so it must be built anew after a change of the width, height, level count or
 * subblock size. The two functions at the end translate colour spaces to and from the kit's scheme
 * codes.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"

namespace Nimbrel {

namespace {

// Half of the value rounded up, 5 giving 3. Adding the remainder after the division cannot
// overflow, where value + 1 would wrap at the largest 32-bit value.
uint32_t halfUp(uint32_t value)
{
    return value / 2 + value % 2;
}

uint16_t blocksOf(uint32_t extent, uint16_t subblockSize)
{
    if (subblockSize == 0)
        return 0;
    // Rounds up so that a partly filled last block counts: 130 samples in blocks of 64 give (130 +
    // 63) / 64 = 3. The sum is taken in 64 bits so that a large extent does not wrap; an extent of
    // 0 gives no blocks.
    return uint16_t((uint64_t(extent) + subblockSize - 1) / subblockSize);
}

}  // namespace

// The support's edges are inclusive, hence width - 1 and height - 1. A width of 0 wraps to the
// largest unsigned value and becomes -1 as int32_t, the same empty support a default Mg3Support
// has.
Mg3ImageInfo::Mg3ImageInfo(uint32_t imageNumber, bool jpeggable, uint32_t width, uint32_t height,
                           uint8_t numLevels, uint16_t numComponents, uint8_t numPlanes,
                           uint16_t subblockSize, Mg3DataType dataType, int32_t dynamicRangeMin,
                           int32_t dynamicRangeMax, Mg3ColorSpace inputColorSpace,
                           Mg3ColorSpace waveletColorSpace, Mg3ColorTransform colorTransform,
                           Mg3KernelType kernelType, int32_t subblockMode,
                           Mg3SubblockSubtype subblockSubtype, Mg3BacType bacType,
                           Mg3BoundaryCondition boundaryConditions, uint8_t reserved,
                           uint8_t reservedWidth, bool hasMSEs, Mg3PipelineOrder planesetOrder,
                           Mg3OrderStyle planesetOrderStyle)
    : imageNumber(imageNumber), jpeggable(jpeggable), numLevels(numLevels), width(width),
      height(height), subblockSize(subblockSize), numComponents(numComponents),
      numPlanes(numPlanes), dataType(dataType), dynamicRangeMin(dynamicRangeMin),
      dynamicRangeMax(dynamicRangeMax), inputColorSpace(inputColorSpace),
      waveletColorSpace(waveletColorSpace), colorTransform(colorTransform),
      kernelType(kernelType), bacType(bacType), boundaryConditions(boundaryConditions),
      subblockMode(subblockMode), subblockSubtype(subblockSubtype),
      numSubbands(uint8_t(4 * numLevels + 1)),
      virtualSupport{0, 0, int32_t(width - 1), int32_t(height - 1)}, reserved(reserved),
      reservedWidth(reservedWidth), hasMSEs(hasMSEs), planesetOrder(planesetOrder),
      planesetOrderStyle(planesetOrderStyle)
{
    domainBits = mg3PrecisionBits(dataType);
    buildSubbandTable();
}

// The members first take their defaults from the class, then the assignment fills them and builds
// this object's own table.
Mg3ImageInfo::Mg3ImageInfo(const Mg3ImageInfo& other)
{
    *this = other;
}

Mg3ImageInfo& Mg3ImageInfo::operator=(const Mg3ImageInfo& other)
{
    // Copying onto itself would change no header value, so the table is not built again.
    if (this == &other)
        return *this;
    imageNumber = other.imageNumber;
    jpeggable = other.jpeggable;
    numLevels = other.numLevels;
    width = other.width;
    height = other.height;
    subblockSize = other.subblockSize;
    numComponents = other.numComponents;
    numPlanes = other.numPlanes;
    dataType = other.dataType;
    // Derived from the data type just copied, not taken from the other object, so a domainBits set
    // by hand there is not carried over.
    domainBits = mg3PrecisionBits(dataType);
    dynamicRangeMin = other.dynamicRangeMin;
    dynamicRangeMax = other.dynamicRangeMax;
    inputColorSpace = other.inputColorSpace;
    waveletColorSpace = other.waveletColorSpace;
    colorTransform = other.colorTransform;
    kernelType = other.kernelType;
    bacType = other.bacType;
    boundaryConditions = other.boundaryConditions;
    subblockMode = other.subblockMode;
    subblockSubtype = other.subblockSubtype;
    numSubbands = other.numSubbands;
    virtualSupport = other.virtualSupport;
    levelsRemoved = other.levelsRemoved;
    hasVirtualImageProps = other.hasVirtualImageProps;
    reserved = other.reserved;
    reservedWidth = other.reservedWidth;
    hasMSEs = other.hasMSEs;
    planesetOrder = other.planesetOrder;
    planesetOrderStyle = other.planesetOrderStyle;
    // The count and the table are not copied: buildSubbandTable works both out from the fields
    // above, so it has to come after them.
    numSubblocks = 0;
    buildSubbandTable();
    return *this;
}

void Mg3ImageInfo::buildSubbandTable()
{
    // A precision or subband count that is already set stays as it is; only a 0 is filled in here.
    if (domainBits == 0)
        domainBits = mg3PrecisionBits(dataType);
    // The table follows the levels, not the 8-bit count, which wraps from 64 levels on.
    const uint32_t count = 4u * numLevels + 1;
    if (numSubbands == 0)
        numSubbands = uint8_t(count);
    m_subbands.assign(count, Mg3SubbandInfo());
    uint32_t w = width;
    uint32_t h = height;
    // Works from the full image down, four entries a level, with entry 0 left for the smallest
    // remainder. A 5 × 4 image of 2 levels gets entries 5 to 8 as 3 × 2, 2 × 2, 3 × 2 and 2 × 2,
    // goes on with 3 × 2, gets entries 1 to 4 as 2 × 1, 1 × 1, 2 × 1 and 1 × 1, and leaves 2 × 1
    // for entry 0. The rounded-up and rounded-down halves always add up to the extent that was
    // split.
    for (uint32_t k = numLevels; k >= 1; --k) {
        m_subbands[4 * k] = {w / 2, h / 2};
        m_subbands[4 * k - 1] = {halfUp(w), h / 2};
        m_subbands[4 * k - 2] = {w / 2, halfUp(h)};
        m_subbands[4 * k - 3] = {halfUp(w), halfUp(h)};
        w = halfUp(w);
        h = halfUp(h);
    }
    m_subbands[0].width = w;
    m_subbands[0].height = h;
    // Just the entries 4, 8 and so on below the last multiple of 4 get a level, and the others
    // keep 0: with 3 levels, entry 4 gets 2 and entry 8 gets 3.
    for (uint32_t k = 2; k <= numLevels; ++k)
        m_subbands[4 * (k - 1)].level = uint8_t(k);
    uint64_t total = 0;
    for (auto& subband : m_subbands) {
        subband.blocksDown = blocksOf(subband.height, subblockSize);
        subband.blocksAcross = blocksOf(subband.width, subblockSize);
        total += uint64_t(subband.blocksDown) * subband.blocksAcross;
    }
    numSubblocks = uint32_t(total);
}

// The table needs no comparison of its own: it follows from the width, height, level count and
// subblock size compared here. A new header field has to be added here as well as to the
// assignment.
bool Mg3ImageInfo::operator==(const Mg3ImageInfo& other) const
{
    return imageNumber == other.imageNumber && jpeggable == other.jpeggable &&
           numLevels == other.numLevels && width == other.width && height == other.height &&
           subblockSize == other.subblockSize && numComponents == other.numComponents &&
           numPlanes == other.numPlanes && domainBits == other.domainBits &&
           dataType == other.dataType && dynamicRangeMin == other.dynamicRangeMin &&
           dynamicRangeMax == other.dynamicRangeMax &&
           inputColorSpace == other.inputColorSpace &&
           waveletColorSpace == other.waveletColorSpace &&
           colorTransform == other.colorTransform && kernelType == other.kernelType &&
           bacType == other.bacType && boundaryConditions == other.boundaryConditions &&
           subblockMode == other.subblockMode && subblockSubtype == other.subblockSubtype &&
           numSubbands == other.numSubbands && virtualSupport == other.virtualSupport &&
           levelsRemoved == other.levelsRemoved &&
           hasVirtualImageProps == other.hasVirtualImageProps && reserved == other.reserved &&
           reservedWidth == other.reservedWidth && hasMSEs == other.hasMSEs &&
           planesetOrder == other.planesetOrder &&
           planesetOrderStyle == other.planesetOrderStyle;
}

// Counts row by row from 0 within its own subband: row 2, column 1 of a grid 3 blocks across is 2
// × 3 + 1 = 7. A subband outside the table makes at() throw; the row and column are not checked.
uint32_t Mg3ImageInfo::subblockIndex(uint32_t subband, uint32_t row, uint32_t column) const
{
    return row * m_subbands.at(subband).blocksAcross + column;
}

// The inverse of subblockIndex: index 7 in a grid 3 blocks across is row 2, column 1. A grid
// without columns gives 0, 0 instead of dividing by zero.
void Mg3ImageInfo::subblockPosition(uint32_t subband, uint32_t index, uint16_t& row,
                                    uint16_t& column) const
{
    const uint32_t across = m_subbands.at(subband).blocksAcross;
    row = across ? uint16_t(index / across) : 0;
    column = across ? uint16_t(index % across) : 0;
}

void Mg3ImageInfo::subblockExtent(uint32_t subband, uint32_t index, uint16_t& width,
                                uint16_t& height) const
{
    const Mg3SubbandInfo& info = m_subbands.at(subband);
    uint16_t row;
    uint16_t column;
    subblockPosition(subband, index, row, column);
    width = subblockSize;
    height = subblockSize;
    // Blocks in the last column and row hold what is left of the subband: at width 130 and block
    // size 64, column 2 is 130 - 128 = 2 wide. The cast to uint32_t keeps the product out of
    // signed int, which two large 16-bit factors could overflow.
    if (column + 1 >= info.blocksAcross)
        width = uint16_t(info.width - uint32_t(subblockSize) * column);
    if (row + 1 >= info.blocksDown)
        height = uint16_t(info.height - uint32_t(subblockSize) * row);
}

// The image number, data type and virtual support, among others, are not listed, so two images
// with the same text need not be equal.
std::string Mg3ImageInfo::dump() const
{
    std::string text = mg3DumpLine("JPEGgable", jpeggable);
    text += mg3DumpLine("width", width);
    text += mg3DumpLine("height", height);
    text += mg3DumpLine("subblock_size", uint32_t(subblockSize));
    text += mg3DumpLine("num_components", uint32_t(numComponents));
    text += mg3DumpLine("num_levels", uint32_t(numLevels));
    text += mg3DumpLine("num_planes", uint32_t(numPlanes));
    text += mg3DumpLine("domain_bits", uint32_t(domainBits));
    text += mg3DumpLine("dynamic_range_min", uint32_t(dynamicRangeMin));
    text += mg3DumpLine("dynamic_range_max", uint32_t(dynamicRangeMax));
    text += mg3DumpLine("input_colorspace", mg3ColorSpaceName(inputColorSpace));
    text += mg3DumpLine("wavelet_colorspace", mg3ColorSpaceName(waveletColorSpace));
    text += mg3DumpLine("color_transform", mg3ColorTransformName(colorTransform));
    text += mg3DumpLine("kernel_type", mg3KernelTypeName(kernelType));
    text += mg3DumpLine("subblock_subtype", int32_t(subblockSubtype));
    text += mg3DumpLine("bac_type", mg3BacTypeName(bacType));
    text += mg3DumpLine("boundary_conditions", mg3BoundaryConditionName(boundaryConditions));
    return text;
}

// Mg3ImageReader builds the kit's colour space from this code, and for 3000 it passes the
// component count along too. A space added here needs its counterpart in schemeToMg3ColorSpace.
int32_t mg3ColorSpaceToScheme(Mg3ColorSpace space)
{
    switch (space) {
    case Mg3ColorSpace::kGreyscale:
        return 3;
    case Mg3ColorSpace::kMultispectral:
        return 3000;
    case Mg3ColorSpace::kYiq:
        return 10;
    case Mg3ColorSpace::kYiqk:
        return 11;
    case Mg3ColorSpace::kRgb:
        return 0;
    case Mg3ColorSpace::kCmyk:
        return 2;
    case Mg3ColorSpace::kRgbk:
        return 4;
    default:
        return -1;
    }
}

Mg3ColorSpace schemeToMg3ColorSpace(int32_t scheme)
{
    switch (scheme) {
    case 0:
        return Mg3ColorSpace::kRgb;
    case 2:
        return Mg3ColorSpace::kCmyk;
    case 3:
        return Mg3ColorSpace::kGreyscale;
    case 4:
        return Mg3ColorSpace::kRgbk;
    case 10:
        return Mg3ColorSpace::kYiq;
    case 11:
        return Mg3ColorSpace::kYiqk;
    case 3000:
        return Mg3ColorSpace::kMultispectral;
    // An unknown code, -1 included, becomes kNone, which mg3ColorSpaceToScheme turns back into -1.
    default:
        return Mg3ColorSpace::kNone;
    }
}

}  // namespace Nimbrel
