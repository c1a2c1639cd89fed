/*
 * Shears rows horizontally by fractions of a pixel, one output row per call. The shift of a row is
 * split into whole pixels and a fraction; the fraction fills a lookup table, a row shearer moves
 * the row and shares each pixel with its neighbour, and the ends are then blended with the fill.
 * The free functions give the size and point mapping of the same shear and check that it fits,
 * which has to come before the size is computed. The gray and RGB classes only set the options of
 * the common filter.
 */
#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/transform/shear.h"
#include "imaging/filters/transform/shear_p.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>

namespace Pixa {

// An entry is the part of that level which moves to the next pixel: for 0.25 the entry of 200 is
// 50. The fraction must lie between 0 and 1, or entries do not fit a byte.
void makeFractionTable(double fraction, unsigned char table[256])
{
    // Conversion to int truncates as std::trunc does, and the loop becomes vector code.
    table[0] = 0;
    for (int i = 1; i < 256; ++i)
        table[i] = static_cast<unsigned char>(static_cast<int>(i * fraction));
}

ShearInterface::~ShearInterface() = default;

ShearFilter::~ShearFilter() = default;

RowProviderInterface* ShearFilter::connectWorking(RowProviderInterface* input, bool rgb, const char* name)
{
    const RgbGrayModel gray;
    const RgbModel colour(32);
    const DataModel* own = modelOfAdopted(input);
    if (own && !rgb && own->dataModelType() == DataModelAttributes::kGeneric &&
        own->basicPixelType() == DataModelAttributes::kEightBit)
        connect(input);  // generic levels are sheared as they are
    else
        adopt(input, rgb ? static_cast<const DataModel&>(colour) : gray);
    RowProviderInterface* connected = this->input(0);
    const DataModel* model = connected->dataModel();
    const auto wanted = rgb ? DataModelAttributes::kThirtyTwoBit : DataModelAttributes::kEightBit;
    // The model is checked after conversion too, because the row code counts on pixels of exactly
    // 1 or 4 bytes.
    if (!model || model->basicPixelType() != wanted)
        throwPixa<ImageFilterException>(name, kNoValidInputs);
    return connected;
}

void ShearFilter::convertFill(ImagePixel& fill, bool rgb, const char* name)
{
    convertColor(fill);
    if (fill.type != (rgb ? DataModelAttributes::kRgb : DataModelAttributes::kGray))
        throwPixa<ImageFilterException>(name, 2);
}

bool shearFits(int length, int count, double s, int pixelBytes)
{
    if (!std::isfinite(s) || length < 0 || count < 0)
        return false;
    // Computed in double, so an oversized shear is noticed before xShearSize converts to int. 1000
    // pixels, 501 rows and s = 0.5 grow to 1250 pixels, which at 4 bytes each count as 5008 with
    // the margin.
    const double grown = double(length) + std::ceil(std::fabs(s) * std::max(count - 1, 0));
    return grown * pixelBytes + 8 <= double(INT32_MAX);
}

Size xShearSize(int width, int height, const double& s)
{
    return Size(width + int(std::ceil(std::fabs(s) * (height - 1))), height);
}

// The unshifted row is the first for s >= 0 and the last for s < 0, so no row moves left: with 11
// rows and s = -0.5, row 0 moves by 5 and row 10 by 0.
void xShearPoint(const Size& size, const double& s, Point2d& p)
{
    if (s >= 0)
        p.x += p.y * s;
    else
        p.x += (p.y - size.height + 1) * s;
}

XShearFilter::XShearFilter(RowProviderInterface* input, const double& s, ImagePixel fill, int rows,
                           bool rgb, bool alpha, const char* name)
    : m_shear(s), m_fill(fill), m_pixelBytes(rgb ? 4 : 1), m_alpha(alpha)
{
    m_source = connectWorking(input, rgb, name);
    const DataModel* model = m_source->dataModel();
    m_inputSize = m_source->size();
    // A negative count stands for the input's height; a count above that height ends in rows of
    // plain fill.
    m_rows = rows < 0 ? m_inputSize.height : rows;
    if (!shearFits(m_inputSize.width, m_rows, s, m_pixelBytes))
        throwPixa<ImageFilterException>(name, kNoValidInputs);
    m_outputSize = xShearSize(m_inputSize.width, m_rows, s);
    init(m_outputSize, *model);
    m_rowsRemaining = m_rows;
    convertFill(m_fill, rgb, name);
    const auto wanted = rgb ? DataModelAttributes::kThirtyTwoBit : DataModelAttributes::kEightBit;
    m_shearer = RowShearer::create(wanted, m_inputSize.width * m_pixelBytes, true);
    m_copier = PixelCopier::construct(wanted, false, nullptr);
}

XShearFilter::~XShearFilter() = default;

void XShearFilter::getNextRow(DataBuffer& out)
{
    if (m_rowsRemaining <= 0)
        return;
    const int y = m_rows - m_rowsRemaining;
    const double p = m_shear >= 0 ? y * m_shear : (y - (m_rows - 1)) * m_shear;
    const int inputWidth = m_inputSize.width;
    const int outputWidth = m_outputSize.width;
    unsigned char* row = out.data();
    if (m_source->rowsRemaining() <= 0 || !m_shearer) {
        // More rows asked for than the input has: they are uncovered.
        m_copier->fill(row, 0, m_fill, outputWidth);
        --m_rowsRemaining;
        return;
    }
    // The input row is read into the output row itself, which is at least as wide, and is moved in
    // place from there.
    m_source->getNextRow(out);
    // For a shear of 0.3 and y = 4, p is 1.2, k is 2 and f is 0.8: pixels move 2 columns and give
    // 0.8 of themselves to the pixel on their left.
    const int k = int(std::ceil(p));
    const double f = k - p;
    // With a smaller f each table entry would be 0, so the plain move below gives the same row.
    if (f * 255 >= 1 && inputWidth > 0) {
        const size_t pixelBytes = size_t(m_pixelBytes);
        unsigned char first[4] = {}, last[4] = {};
        // Both ends are saved first, as the move overwrites them and blendEnds needs their old
        // values.
        std::memcpy(first, row, pixelBytes);
        std::memcpy(last, row + size_t(inputWidth - 1) * pixelBytes, pixelBytes);
        m_copier->fill(row, inputWidth, m_fill, outputWidth - inputWidth);
        makeFractionTable(f, m_table);
        // Right to left, so the row moves within its own buffer.
        m_shearer->shearRow(row + size_t(k) * pixelBytes, row, m_table);
        // Filled only after the move, since these pixels held the start of the input row.
        if (k > 0)
            m_copier->fill(row, 0, m_fill, k);
        blendEnds(row, k, first, last);
    } else {
        const int n = int(std::floor(p + 0.5));
        m_copier->fill(row, n + inputWidth, m_fill, outputWidth - n - inputWidth);
        if (n > 0) {
            std::memmove(row + size_t(n) * size_t(m_pixelBytes), row, size_t(inputWidth) * size_t(m_pixelBytes));
            m_copier->fill(row, 0, m_fill, n);
        }
    }
    --m_rowsRemaining;
}

// The row's two ends share with the fill beside them as its inner pixels share with
// their neighbours: the last pixel takes the fill's part instead of none (the row shearers
// know nothing of the fill), and the fill pixel on the row's left takes the first pixel's
// part. Without it a row's end darkens or brightens towards 0 whatever the fill, a streak
// along the sheared image's edge.
void XShearFilter::blendEnds(unsigned char* row, int k, const unsigned char* first, const unsigned char* last)
{
    const size_t pixelBytes = size_t(m_pixelBytes);
    unsigned char fill[8] = {};
    m_copier->fill(fill, 0, m_fill, 1);
    unsigned char* end = row + (size_t(k) + size_t(m_inputSize.width) - 1) * pixelBytes;
    // With f = 0.5, a last level of 200 and a fill of 100 this gives 200 - 100 + 50 = 150. The sum
    // stays within a byte because both parts come from the same table.
    for (size_t b = 0; b < pixelBytes; ++b)
        end[b] = static_cast<unsigned char>(last[b] - m_table[last[b]] + m_table[fill[b]]);
    if (k < 1)
        return;
    unsigned char* before = row + (size_t(k) - 1) * pixelBytes;
    for (size_t b = 0; b < pixelBytes; ++b)
        before[b] = static_cast<unsigned char>(fill[b] - m_table[fill[b]] + m_table[first[b]]);
}

int XShearFilter::rowsRemaining()
{
    return m_rowsRemaining;
}

void XShearFilter::skipRows(int n)
{
    // Only the count changes: the next row takes the shift of a row n further down, and the source
    // is not advanced here.
    m_rowsRemaining -= n;
}

GrayXShear::GrayXShear(RowProviderInterface* input, const double& s, ImagePixel fill)
    : XShearFilter(input, s, fill, -1, false, false, "GrayXShear")
{
}

GrayXShear::GrayXShear(RowProviderInterface* input, const double& s, ImagePixel fill, int rows)
    : XShearFilter(input, s, fill, rows, false, false, "GrayXShear")
{
}

GrayXShear::~GrayXShear() = default;

RgbXShear::RgbXShear(RowProviderInterface* input, const double& s, ImagePixel fill, bool alpha)
    : XShearFilter(input, s, fill, -1, true, alpha, "RgbXShear")
{
}

RgbXShear::RgbXShear(RowProviderInterface* input, const double& s, ImagePixel fill, int rows, bool alpha)
    : XShearFilter(input, s, fill, rows, true, alpha, "RgbXShear")
{
}

RgbXShear::~RgbXShear() = default;

}  // namespace Pixa
