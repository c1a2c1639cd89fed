#include "enabler/render/display_conversion.h"

#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using DMA = Pixa::DataModelAttributes;

// The input's next span, counted in bytes of the packed row for the 3-byte codes; none
// without an input.
bool inputSpanInBytes(Pixa::RowProviderInterface* input, int organization, int& start, int& length)
{
    if (!input) {
        start = 0;
        length = 0;
        return false;
    }
    const bool more = input->getNextSpan(start, length);
    if (isPackedOrg(DrGiImageOrg(organization))) {
        start *= 3;
        length *= 3;
    }
    return more;
}

// The generic 8-bit model of packed rows, 3 bytes a pixel.
Pixa::DataModel packedModel()
{
    return Pixa::DataModel(DMA::kEightBit, 8);
}

// Byte positions of R, G, B, A of the input pixel for each output byte.
struct ByteOrder {
    uint8_t from[4];
};

ByteOrder orderOf(DrGiImageOrg organization)
{
    switch (organization) {
    case kDrGiBGRA: return {{2, 1, 0, 3}};
    case kDrGiARGB: return {{3, 0, 1, 2}};
    case kDrGiABGR: return {{3, 2, 1, 0}};
    case kDrGiBGR: return {{2, 1, 0, 3}};
    default: return {{0, 1, 2, 3}};
    }
}

// A pixel's four bytes as one little-endian word: red in the low byte, alpha in the high.
// Word-wide moves let the compiler rearrange many pixels at once.
template <class Move>
void reorderWords(unsigned char* p, int count, Move move)
{
    for (int x = 0; x < count; ++x, p += 4) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        v = move(v);
        std::memcpy(p, &v, 4);
    }
}

void reorderInPlace(unsigned char* pixels, int first, int end, DrGiImageOrg organization)
{
    unsigned char* p = pixels + size_t(first) * 4;
    const int count = end - first;
    switch (organization) {
    case kDrGiBGRA:  // red and blue change places
        reorderWords(p, count,
                     [](std::uint32_t v) { return (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16; });
        break;
    case kDrGiARGB:  // alpha first, the colours after it
        reorderWords(p, count, [](std::uint32_t v) { return v << 8 | v >> 24; });
        break;
    case kDrGiABGR:  // every byte reversed
        reorderWords(p, count, [](std::uint32_t v) {
            return v << 24 | (v & 0xFF00u) << 8 | (v >> 8 & 0xFF00u) | v >> 24;
        });
        break;
    default: break;
    }
}

void pack(const unsigned char* in, unsigned char* out, int width, DrGiImageOrg organization)
{
    const bool swapped = organization == kDrGiBGR;
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        out[0] = swapped ? in[2] : in[0];
        out[1] = in[1];
        out[2] = swapped ? in[0] : in[2];
    }
}

// Rows of 32-bit RGB into the organisation. The 4-byte codes are rearranged in the
// output itself, inside the valid-data spans only when the filter has spans; the pixels
// outside keep R, G, B, A for whoever reads the spans after us.
void convertRgbRow(Pixa::ImageFilter& filter, Pixa::RowProviderInterface& input, Pixa::DataBuffer& row,
                   Pixa::DataBuffer& rowBuffer, int width, DrGiImageOrg organization, bool converts)
{
    if (isPackedOrg(organization)) {
        input.getNextRow(rowBuffer);
        pack(rowBuffer.data(), row.data(), width, organization);
        return;
    }
    input.getNextRow(row);
    if (!converts)
        return;
    if (!filter.hasSpans()) {
        reorderInPlace(row.data(), 0, width, organization);
        return;
    }
    const int spans = filter.numSpans();
    int start = 0;
    int length = 0;
    for (int s = 0; s < spans && filter.getNextSpan(start, length); ++s) {
        const int first = std::clamp(start, 0, width);
        const int end = int(std::clamp<int64_t>(int64_t(start) + length, first, width));
        reorderInPlace(row.data(), first, end, organization);
    }
    filter.reset();
}

}  // namespace

// ---------------------------------------------------------------------------------------

ConvertRgbaOrgA::ConvertRgbaOrgA(Pixa::RowProviderInterface* input, DrGiImageOrg organization)
    : ConvertRgbaOrgA(input, organization, false)
{
}

ConvertRgbaOrgA::ConvertRgbaOrgA(Pixa::RowProviderInterface* input, DrGiImageOrg organization, bool throwOnFailure)
    : m_organization(organization)
{
    // An input without a conversion is kept unconverted, so that the filter still owns
    // it, and the filter stays uninitialised.
    if (!adopt(input, Pixa::RgbModel(32))) {
        if (throwOnFailure)
            this->input(numInputs());  // the base's "No valid inputs": no RGB input exists
        return;
    }
    m_input = this->input(0);
    const Pixa::Size size = m_input->size();
    if (isPackedOrg(m_organization)) {
        init(Pixa::Size(3 * size.width, size.height), packedModel());
        m_rowBuffer.setSize(m_input->bytesPerRow());
    } else {
        init(size, Pixa::RgbModel(32));
    }
    m_rowsRemaining = size.height;
    m_width = size.width;
    m_inputBytesPerRow = m_input->bytesPerRow();
    m_converts = m_input->dataModel()->dataModelType() == DMA::kRgbModel && m_organization != kDrGiRGBA;
}

ConvertRgbaOrgA::~ConvertRgbaOrgA() = default;

void ConvertRgbaOrgA::getNextRow(Pixa::DataBuffer& row)
{
    if (m_input && m_rowsRemaining > 0)
        convertRgbRow(*this, *m_input, row, m_rowBuffer, m_width, m_organization, m_converts);
    --m_rowsRemaining;
}

int ConvertRgbaOrgA::rowsRemaining()
{
    return m_rowsRemaining;
}

bool ConvertRgbaOrgA::hasSpans()
{
    return m_input && m_input->hasSpans();
}

int ConvertRgbaOrgA::numSpans()
{
    return m_input ? m_input->numSpans() : ImageFilter::numSpans();
}

bool ConvertRgbaOrgA::getNextSpan(int& start, int& length)
{
    if (!hasSpans())
        return ImageFilter::getNextSpan(start, length);
    return inputSpanInBytes(m_input, m_organization, start, length);
}

// ---------------------------------------------------------------------------------------

ConvertRgbaOrg::ConvertRgbaOrg(Pixa::RowProviderInterface* input, DrGiImageOrg organization)
    : ConvertRgbaOrgA(input, organization, true)
{
}

ConvertRgbaOrg::~ConvertRgbaOrg() = default;

// The base reports pixels of the input for the 4-byte codes. Packed rows differ in width
// from the input, so there the base already gives the whole row in bytes, which must not
// be tripled again.
bool ConvertRgbaOrg::hasSpans()
{
    return ImageFilter::hasSpans();
}

int ConvertRgbaOrg::numSpans()
{
    return ImageFilter::numSpans();
}

bool ConvertRgbaOrg::getNextSpan(int& start, int& length)
{
    return ImageFilter::getNextSpan(start, length);
}

// ---------------------------------------------------------------------------------------

ConvertPaletteOrgA::ConvertPaletteOrgA(Pixa::RowProviderInterface* input, DrGiImageOrg organization)
    : m_organization(organization)
{
    if (!input)
        return;
    const Pixa::DataModel* model = modelOfAdopted(input);
    connect(input);
    m_input = this->input(0);
    if (!model)
        return;

    const ByteOrder order = orderOf(m_organization);
    auto put = [&](int i, const uint8_t rgba[4]) {
        uint8_t bytes[4];
        for (int b = 0; b < 4; ++b)
            bytes[b] = rgba[order.from[b]];
        std::memcpy(&m_table[i], bytes, 4);
    };
    if (const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(model);
        palette && model->dataModelType() == DMA::kPaletteModel) {
        Pixa::RgbColor colors[256];
        const int n = std::clamp(palette->numEntries(), 0, 256);
        palette->getEntries(0, n, colors);
        for (int i = 0; i < 256; ++i) {
            const uint8_t rgba[4] = {colors[i].red, colors[i].green, colors[i].blue, colors[i].alpha};
            put(i, rgba);
        }
        m_prepared = true;
    } else if (const auto* gray = dynamic_cast<const Pixa::RgbGrayModel*>(model);
               gray && model->dataModelType() == DMA::kGrayModel) {
        for (int g = 0; g < 256; ++g) {
            const uint8_t level = uint8_t(g);
            const uint8_t rgba[4] = {level, level, level, gray->alpha(level)};
            put(g, rgba);
        }
        m_prepared = true;
    }
    if (!m_prepared)
        return;

    const Pixa::Size size = m_input->size();
    if (isPackedOrg(m_organization))
        init(Pixa::Size(3 * size.width, size.height), packedModel());
    else
        init(size, Pixa::RgbModel(32));
    m_rowsRemaining = size.height;
    m_width = size.width;
    m_rowBuffer.setSize(m_input->bytesPerRow());
}

ConvertPaletteOrgA::~ConvertPaletteOrgA() = default;

void ConvertPaletteOrgA::getNextRow(Pixa::DataBuffer& row)
{
    if (m_prepared && m_rowsRemaining > 0) {
        m_input->getNextRow(m_rowBuffer);
        const unsigned char* in = m_rowBuffer.data();
        unsigned char* out = row.data();
        if (isPackedOrg(m_organization)) {
            for (int x = 0; x < m_width; ++x, out += 3)
                std::memcpy(out, &m_table[in[x]], 3);
        } else {
            for (int x = 0; x < m_width; ++x, out += 4)
                std::memcpy(out, &m_table[in[x]], 4);
        }
    }
    --m_rowsRemaining;
}

int ConvertPaletteOrgA::rowsRemaining()
{
    return m_rowsRemaining;
}

bool ConvertPaletteOrgA::hasSpans()
{
    return m_input && m_input->hasSpans();
}

int ConvertPaletteOrgA::numSpans()
{
    return m_input ? m_input->numSpans() : ImageFilter::numSpans();
}

bool ConvertPaletteOrgA::getNextSpan(int& start, int& length)
{
    if (!hasSpans())
        return ImageFilter::getNextSpan(start, length);
    return inputSpanInBytes(m_input, m_organization, start, length);
}
