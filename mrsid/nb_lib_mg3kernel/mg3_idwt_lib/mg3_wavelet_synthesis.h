#pragma once
// Line-based inverse 5-3 wavelet synthesis of a rectangle of a generation 3 image.
//
// The subband table of an image of L levels has 4L + 1 bands: band 0 is the coarsest
// low-pass band and level i (0 the coarsest) owns bands 4i+1 (low-pass residual),
// 4i+2 (high columns, low rows), 4i+3 (low columns, high rows) and 4i+4 (high columns,
// high rows). The low-pass input of level i is its residual plus the output of level
// i - 1 (band 0 for level 0).
//
// Each level keeps a handful of rows of its span of columns and pulls the rows it needs
// from the next coarser level and from the source, in increasing order: memory grows
// with the rectangle's width and the level count, never with its height.

#include "mrsid/kit/level_geometry.h"
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_subband_row_source.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Nimbrel {

// The inverse lifting steps. With the rounding-and-order flag set (kernel "5-3 VH") they
// round down as the reversible 5-3 of JPEG 2000 does; with it clear (kernel "5-3 HV") they
// round to nearest with ties to even. s is the sum of the two neighbours.
int32_t mg3InverseUpdate(int32_t lowPass, int64_t s, bool roundingFlag);
int32_t mg3InversePredict(int32_t highPass, int64_t s, bool roundingFlag);

// One level of the synthesis: its column span, its line buffers and the lifting on them.
class Mg3SynthesisLevel {
public:
    // level counts from the coarsest (0); width and height are the level's output size;
    // columns first..last and rows from firstRow on are produced. coarser is the level that
    // supplies the low-pass input (null for level 0, which reads band 0).
    Mg3SynthesisLevel(int32_t level, int32_t width, int32_t height, int16_t components,
                      int32_t firstColumn, int32_t lastColumn, int32_t firstRow, bool roundingFlag,
                      Mg3SynthesisLevel* coarser);
    ~Mg3SynthesisLevel();

    // The low-half columns and the first low row this level needs of its input: the span
    // the next coarser level must produce.
    int32_t lowFirstColumn() const { return m_lowFirst; }
    int32_t lowLastColumn() const { return m_lowLast; }
    int32_t lowFirstRow() const { return m_firstRow >> 1; }

    // Writes output row y (rows are asked for one after another from the first row) into
    // out[c][0 .. last - first column].
    int32_t produceRow(int32_t y, int32_t* const* out, Mg3SubbandRowSource& source);

private:
    struct Slot {
        int32_t index = -1;
        std::vector<int32_t> samples;  // components x vertical row width
    };

    int32_t evenRow(int32_t n, const int32_t*& row, Mg3SubbandRowSource& source);
    int32_t highRow(int32_t m, const int32_t*& row, Mg3SubbandRowSource& source);
    int32_t fetchLowRow(int32_t n, int32_t* dst, Mg3SubbandRowSource& source);
    int32_t fetchHighRow(int32_t m, int32_t* dst, Mg3SubbandRowSource& source);
    // Reads one row of a band, columns first..first + count - 1, into dst (adding when
    // asked), component c at dst + c x pitch.
    int32_t readBand(Mg3SubbandRowSource& source, int32_t band, int32_t row, int32_t first,
                     int32_t count, int32_t* dst, int32_t pitch, bool add);
    // Horizontal synthesis of one row from its low and high halves into this level's
    // output columns.
    void synthesiseRow(const int32_t* low, const int32_t* high, int32_t* out);
    // The horizontal synthesis of every component's halves (low and high side by side).
    void synthesiseHalves(const int32_t* halves, int32_t* dst);
    // Turns a vertical output row into the level's output row of component c.
    void finishRow(const int32_t* vertical, int32_t* out);

    int32_t m_level;
    int32_t m_width, m_height;
    int16_t m_components;
    int32_t m_first, m_last;  // output columns
    int32_t m_firstRow;
    bool m_flag;
    Mg3SynthesisLevel* m_coarser;
    int32_t m_highWidth, m_highHeight;
    int32_t m_lowFirst, m_lowLast, m_highFirst, m_highLast;
    int32_t m_lowCount, m_highCount, m_outCount;
    int32_t m_rowWidth;  // samples per component of a row of the vertical pass
    Slot m_even[2];
    Slot m_high[3];
    std::vector<int32_t> m_halves;    // a low and a high half per component
    std::vector<int32_t> m_evens;     // even samples of the horizontal pass
    std::vector<int32_t> m_vertical;  // an odd row of the vertical pass
    std::vector<int32_t> m_zero;      // stands in for rows the source does not have
    std::vector<const int32_t*> m_rows;
    std::vector<int32_t*> m_targets;  // per-component destinations of one read
};

class Mg3WaveletSynthesis {
public:
    // levels synthesised (> 0) of an image of height x width at the synthesised resolution;
    // rect in those coordinates; skippedLevels finest levels are not synthesised and the
    // residual of the first of them is added to every row. valid reports whether the
    // arguments describe something to synthesise: at least 3 x 3, at least one component,
    // the rectangle inside the image, reflective boundaries (periodic ones are not decoded).
    Mg3WaveletSynthesis(int32_t levels, int32_t height, int32_t width, int16_t components,
                        const Mg3Rect& rect, int32_t skippedLevels, Mg3BoundaryCondition boundary,
                        bool roundingFlag, bool& valid);
    // No synthesised level: rows come from band 0, plus band 1 when levels were skipped.
    Mg3WaveletSynthesis(int32_t height, int32_t width, int32_t skippedLevels, int16_t components,
                        bool& valid);
    ~Mg3WaveletSynthesis();
    Mg3WaveletSynthesis(const Mg3WaveletSynthesis&) = delete;
    Mg3WaveletSynthesis& operator=(const Mg3WaveletSynthesis&) = delete;

    // Rows rows.yTop..yBottom, columns rows.xLeft..xRight into planes[c] with rowStride
    // samples per row. Rows continue in increasing order over the calls. 2009 for rows or
    // columns outside the object's rectangle or rows already delivered; a source failure
    // is passed on and the rows delivered before it stay.
    int32_t getRows(const Mg3Rect& rows, int32_t* const* planes, int32_t rowStride,
                    Mg3SubbandRowSource& source);

private:
    int32_t deliverRow(int32_t y, Mg3SubbandRowSource& source);

    int32_t m_levels;
    int32_t m_skipped;
    int16_t m_components;
    Mg3Rect m_rect;
    int32_t m_nextRow;
    std::vector<std::unique_ptr<Mg3SynthesisLevel>> m_levelObjects;  // coarsest first
    std::vector<int32_t> m_row;  // one delivered row per component
    std::vector<int32_t*> m_rowPlanes;
    std::vector<int32_t> m_zero;
    std::vector<const int32_t*> m_bandRows;
    std::vector<int32_t*> m_targets;
};

}  // namespace Nimbrel
