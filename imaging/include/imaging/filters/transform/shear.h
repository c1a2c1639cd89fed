#pragma once
// Shears: every row (horizontal) or every column (vertical) of a row stream displaced in
// proportion to its index, with sub-pixel accuracy, the uncovered area painted with a
// fill pixel. Offsets are always made non-negative: the output grows by
// ceil((n - 1) * |s|) pixels, n being the rows (horizontal) or columns (vertical) the
// shear spans. The gray shears work on 8-bit levels, the RGB shears on 32-bit pixels;
// the builders pick one for any input model they can shear. The inner loops are the row
// shearers of the kernels.

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"
#include "imaging/core/values/geometry.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixa {

class Image;
class PixelCopier;
class RowShearer;
class TiledImage;

// T[0] = 0 and T[i] = trunc(i * f) for a fraction f in [0, 1): the part of a sample
// that moves to the neighbouring pixel.
TEV_IMAGING_API void makeFractionTable(double fraction, unsigned char table[256]);

class TEV_IMAGING_API ShearInterface {
public:
    virtual ~ShearInterface();
    // Passes over n output rows: the next row delivered is the one after them.
    virtual void skipRows(int n) = 0;
};

// What every shear shares: its input taken over in its working model, 8-bit gray levels
// or 32-bit RGB, and its fill in those terms.
class TEV_IMAGING_API ShearFilter : public ImageFilter, public ShearInterface {
public:
    ~ShearFilter() override;

protected:
    // Connects the input converted to the working model (generic levels of a byte as they
    // are) and returns it; ImageFilterException code 1 with name when the rows cannot be
    // had in that model.
    RowProviderInterface* connectWorking(RowProviderInterface* input, bool rgb, const char* name);
    // The fill converted into the working terms; code 2 with name when it is then no gray
    // (RGB) pixel.
    void convertFill(ImagePixel& fill, bool rgb, const char* name);
};

// The horizontal shears. Row y (0 the first row of the full image of rows rows) moves
// right by y * s for s >= 0, by (y - rows + 1) * s otherwise. What the gray and the RGB
// shear share; the input is taken over.
class TEV_IMAGING_API XShearFilter : public ShearFilter {
public:
    ~XShearFilter() override;

    void getNextRow(DataBuffer& out) override;
    int rowsRemaining() override;
    // The caller has already advanced the input by n rows.
    void skipRows(int n) override;

protected:
    // rows below 0: the input's height. A fill that is no gray (RGB) pixel once
    // converted into the shear's terms throws ImageFilterException code 2 with name.
    XShearFilter(RowProviderInterface* input, const double& s, ImagePixel fill, int rows, bool rgb,
                 bool alpha, const char* name);

private:
    void blendEnds(unsigned char* row, int k, const unsigned char* first, const unsigned char* last);

    double m_shear;
    ImagePixel m_fill;
    int32_t m_rowsRemaining = 0;
    Size m_outputSize;
    Size m_inputSize;
    int32_t m_rows = 0;
    int32_t m_pixelBytes = 1;
    RowProviderInterface* m_source = nullptr;
    unsigned char m_table[256] = {};
    std::unique_ptr<RowShearer> m_shearer;
    std::unique_ptr<PixelCopier> m_copier;
    [[maybe_unused]] bool m_alpha = false;
};

class TEV_IMAGING_API GrayXShear : public XShearFilter {
public:
    GrayXShear(RowProviderInterface* input, const double& s, ImagePixel fill);
    // rows: the height of the full image, when the input starts further down in it.
    GrayXShear(RowProviderInterface* input, const double& s, ImagePixel fill, int rows);
    ~GrayXShear() override;
};

// All four bytes of a pixel alike, whatever the alpha flag, which is only kept.
class TEV_IMAGING_API RgbXShear : public XShearFilter {
public:
    RgbXShear(RowProviderInterface* input, const double& s, ImagePixel fill, bool alpha);
    RgbXShear(RowProviderInterface* input, const double& s, ImagePixel fill, int rows, bool alpha);
    ~RgbXShear() override;
};

// A ring of equal rows in one block; data() is always the newest row, and a scroll makes
// the oldest row the newest, to be filled again. A new ring's bytes are undefined. A
// slot may show a row of the caller's (a row of fill, say) in place of its own, so that
// rows alike are not copied: that row is only read, and the scroll that makes the slot
// the newest gives it a row of the ring's own again.
class TEV_IMAGING_API ScrollingDataBuffer : public DataBuffer {
public:
    ScrollingDataBuffer();
    ScrollingDataBuffer(int count, int rowBytes);
    ~ScrollingDataBuffer() override;
    ScrollingDataBuffer(const ScrollingDataBuffer&) = delete;
    ScrollingDataBuffer& operator=(const ScrollingDataBuffer&) = delete;

    // Frees the ring; for rowBytes of at least 1 makes a new one of count rows.
    virtual void setSize(int count, int rowBytes);
    // The oldest row becomes the newest.
    void scroll();
    // Row i of the ring, 0 the oldest.
    unsigned char* row(int i) { return m_rows[size_t(i)]; }
    // The rows, oldest first, until the next scroll.
    const void* const* rows() const { return reinterpret_cast<const void* const*>(m_rows.data()); }
    int count() const { return m_count; }
    // Slot i shows shared, of the ring's row size at least, until it next becomes the
    // newest; shared outlives the ring's use of it.
    void showRow(int i, const unsigned char* shared);

private:
    using DataBuffer::setSize;
    void release();
    bool owns(const unsigned char* row) const;

    int32_t m_count = 0;
    unsigned char* m_block = nullptr;
    size_t m_blockBytes = 0;
    std::vector<unsigned char*> m_rows;
    std::vector<unsigned char*> m_spare;  // rows of the block that no slot shows
};

class ColumnStripWindow;

// The streaming vertical shears: column x (0 .. columns - 1) moves so that y' = y - s * x
// plus a constant, the opposite sense of TiledYShear's factor. They keep at most
// ceil((columns - 1) * |s|) + 1 input rows, and of each only the columns that read it
// again. What the gray and the RGB shear share.
class TEV_IMAGING_API YShearFilter : public ShearFilter {
public:
    ~YShearFilter() override;

    void getNextRow(DataBuffer& out) override;
    int rowsRemaining() override;
    // Produces n rows without delivering them.
    void skipRows(int n) override;

protected:
    // columns below 0: the input's width (more than it has are not sheared).
    YShearFilter(RowProviderInterface* input, const double& s, ImagePixel fill, int columns, bool rgb,
                 bool alpha, const char* name);

private:
    // The carries of one output row, then the window moves on by a row.
    void advance(unsigned char* out);
    // The columns first .. first + width - 1 of one output row (out null: their carries
    // only), read from rows, the window's strip of them.
    void shearStrip(unsigned char* out, const void* const* rows, int first, int width);
    RowShearer& grayShearer(int width);
    void moveOn();
    void feedNewestRow();

    [[maybe_unused]] double m_shear;
    ImagePixel m_fill;
    int32_t m_rowsProduced = 0;
    int32_t m_rowsRead = 0;
    Size m_outputSize;
    int32_t m_columns = 0;
    int32_t m_inputHeight = 0;
    RowProviderInterface* m_source = nullptr;
    std::unique_ptr<ColumnStripWindow> m_window;
    DataBuffer m_newest;  // the input row that enters the window next
    std::vector<int32_t> m_shifts;
    std::vector<unsigned char> m_tables;  // gray; RGB only when some table is no multiplication
    std::vector<uint32_t> m_carry32;  // RGB: one pixel a column
    std::vector<uint16_t> m_factors;  // RGB: the tables as multipliers, four a column; or none
    std::vector<uint32_t> m_scratch;  // RGB: the row of a skipped row's carries
    unsigned char* m_carry8 = nullptr;  // gray: lent by the shearer
    std::unique_ptr<RowShearer> m_shearer;
    std::unique_ptr<RowShearer> m_stripShearers[2];  // gray: for a whole strip and the last one
    // Per strip of the window: whether its carries are those of the fill.
    std::vector<unsigned char> m_fillCarries;
    std::unique_ptr<PixelCopier> m_copier;
    std::vector<unsigned char> m_fillRow;
    bool m_rgb = false;
    bool m_alpha = false;
};

class TEV_IMAGING_API GrayYShear : public YShearFilter {
public:
    GrayYShear(RowProviderInterface* input, const double& s, ImagePixel fill);
    GrayYShear(RowProviderInterface* input, const double& s, ImagePixel fill, int columns);
    ~GrayYShear() override;
};

// With alpha set the alpha byte is sheared like the colour bytes; otherwise it is copied.
class TEV_IMAGING_API RgbYShear : public YShearFilter {
public:
    RgbYShear(RowProviderInterface* input, const double& s, ImagePixel fill, bool alpha);
    RgbYShear(RowProviderInterface* input, const double& s, ImagePixel fill, int columns, bool alpha);
    ~RgbYShear() override;
};

// The image a filter reads back. A base of its own, so that it goes only after the
// filter base has deleted the rows that read it.
struct ShearImage {
    std::unique_ptr<TiledImage> image;
};

// The vertical shear done on a tiled image: column x moves so that y' = y + s * x plus a
// constant. All the work happens when it is built; its rows are the image read back.
// Bitonal inputs are sheared as gray, palette inputs as RGB.
class TEV_IMAGING_API TiledYShear : private ShearImage, public ImageFilter {
public:
    TiledYShear(RowProviderInterface* input, const double& s, ImagePixel fill, bool alpha);
    ~TiledYShear() override;

    void getNextRow(DataBuffer& out) override;
    int rowsRemaining() override;

private:
    [[maybe_unused]] double m_negatedShear;
    int32_t m_rowsRemaining = 0;
    Size m_outputSize;
    Size m_inputSize;
};

// Null when the input's model cannot be sheared; the input then stays the caller's.
TEV_IMAGING_API RowProviderInterface* makeTiledYShear(RowProviderInterface* input, double s,
                                                      ImagePixel fill, bool alpha);
// The tiled vertical shear handed over as an image (result, owned by the caller; null
// when the model cannot be sheared).
TEV_IMAGING_API void newYShearedImage(RowProviderInterface* input, const double& s, Image*& result,
                                      ImagePixel fill);

// The gray or RGB shear for the input's model: bitonal, gray and generic 8-bit inputs
// are sheared as gray levels (gray with translucent levels as RGB when alpha is set),
// palette and RGB inputs as RGB. Null, and the input the caller's, for any other model.
TEV_IMAGING_API RowProviderInterface* newGrayOrRgbXShear(RowProviderInterface* input, const double& s,
                                                         ImagePixel fill, bool alpha);
TEV_IMAGING_API RowProviderInterface* newGrayOrRgbYShear(RowProviderInterface* input, const double& s,
                                                         ImagePixel fill, bool alpha);

// (width + ceil(|s| * (height - 1)), height).
TEV_IMAGING_API Size xShearSize(int width, int height, const double& s);
// Where a horizontal shear over size (width, rows) puts the point.
TEV_IMAGING_API void xShearPoint(const Size& size, const double& s, Point2d& p);
// Where a tiled vertical shear over size puts the point.
TEV_IMAGING_API void yShearPoint(const Size& size, const double& s, Point2d& p);

}  // namespace Pixa
