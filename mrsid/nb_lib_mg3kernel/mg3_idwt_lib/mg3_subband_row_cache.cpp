/*
 * Serves single rows of decoded subband samples out of per-subband windows. A request is checked
 * against the band's size, its row is widened to the row of subblocks around it, and the engine
 * decodes only if the subband's window lacks that row or was built for other columns. A newly
 * decoded window is then finished in place, by the engine's hook if it has one, otherwise by the
 * DC shift or inverse colour transform worked out once at construction. The caller receives
 * pointers into the window, not copies.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_subband_row_cache.h"

#include "mrsid/kit/integer_arithmetic.h"
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_component_transforms.h"
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_decode_base.h"
#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <algorithm>
#include <bit>

namespace Nimbrel {

namespace {

// The decoding counterpart of a stored colour transform.
int32_t inverseCodeOf(int32_t code)
{
    switch (code) {
    case 1:
        return 1;
    case 4:
        return 10;
    case 7:
        return 13;
    case 10:
        return 4;
    case 13:
    case 16:
        return 7;
    case 19:
    case 20:
        return code;
    default:
        return Mg3ComponentTransformInfo::kNoRoutine;
    }
}

}  // namespace

int32_t dcShiftFor(int32_t minimum, int32_t maximum)
{
    if (minimum < 0)
        return 0;
    // Also catches 0, for which bit_floor would give 0, and a negative maximum, which the cast
    // would turn into a huge value.
    if (maximum < 2)
        return -1;
    // A maximum of 255 gives -128, and 1023 gives -512.
    return -int32_t(std::bit_floor(uint32_t(maximum)));
}

Mg3ComponentTransformInfo::Mg3ComponentTransformInfo(const Mg3ImageInfo& info)
{
    code = int32_t(info.colorTransform);
    // Both codes mean a shift without colour mixing, so the code becomes 1 before applies is
    // derived from it; a non-zero shift and a colour transform therefore never occur together.
    if (code == int32_t(Mg3ColorTransform::kDcShift) ||
        code == int32_t(Mg3ColorTransform::kDcShiftNonChrominance)) {
        skipChrominance = code == int32_t(Mg3ColorTransform::kDcShiftNonChrominance);
        code = 1;
        dcShift = dcShiftFor(info.dynamicRangeMin, info.dynamicRangeMax);
    }
    applies = code != 1;
    // An unknown code becomes kNoRoutine while applies stays true, which is what makes
    // isSupported() false.
    if (applies)
        code = inverseCodeOf(code);
    // Stored as the amount a decoder adds back.
    dcShift = -dcShift;
}

Mg3RowWindow::Mg3RowWindow(uint16_t components, int32_t firstColumn, int32_t lastColumn,
                           int32_t firstRow, int32_t lastRow)
    : m_components(components), m_firstColumn(firstColumn), m_lastColumn(lastColumn),
      m_firstRow(firstRow), m_lastRow(lastRow), m_planes(components)
{
    place();
}

// Samples from the earlier rows are not carried over, so the caller has to decode again. Row
// pointers handed out before now refer to other rows, or to freed storage if the window grew.
void Mg3RowWindow::moveTo(int32_t firstRow, int32_t lastRow)
{
    m_firstRow = firstRow;
    m_lastRow = lastRow;
    place();
}

void Mg3RowWindow::place()
{
    const std::size_t rowCount = std::size_t(rows());
    // Planes lie a little more than a plane apart: a whole number of 4 KB apart, as wide
    // bands make them, the same sample of each component has the same low address bits,
    // and the processor takes the loads of one for dependent on the stores to another
    // when the subblock decoder walks the components side by side.
    if (rowCount > m_rowsAllocated || !m_samples) {
        m_rowsAllocated = rowCount;
        m_samples.reset(new int32_t[std::max<std::size_t>(
            1, (m_rowsAllocated * std::size_t(columns()) + kPlaneGap) * m_components)]);
    }
    // The stride follows the allocated rows, not the current ones: a window of 64 rows moved to a
    // last one of 10 keeps its planes where they were.
    const std::size_t planeStride = m_rowsAllocated * std::size_t(columns()) + kPlaneGap;
    for (uint16_t k = 0; k < m_components; ++k)
        m_planes[k] = m_samples.get() + k * planeStride;
}

// Keeps a reference to info, which must outlive the cache. Windows start out null and are
// allocated on a subband's first request.
Mg3SubbandRowCache::Mg3SubbandRowCache(const Mg3ImageInfo& info, const int32_t* /*componentList*/,
                                       uint16_t components)
    : m_components(components), m_transform(info), m_info(info),
      m_subblockSize(info.subblockSize), m_subbandCount(uint16_t(info.subbands().size())),
      m_windows(m_subbandCount)
{
}

Mg3SubbandRowCache::~Mg3SubbandRowCache() = default;

int32_t Mg3SubbandRowCache::getRowPointers(DecodeBase& engine, const int32_t** rows, uint32_t /*count*/,
                                           uint32_t subband, int32_t row, int32_t firstColumn,
                                           int32_t lastColumn)
{
    if (!m_transform.isSupported())
        return Mg3Status::kUnsupported;
    // Ruling out negatives here lets the unsigned comparisons below work, and a zero subblock size
    // would divide by zero in the modulo.
    if (subband >= m_subbandCount || m_subblockSize == 0 || row < 0 || firstColumn < 0 ||
        lastColumn < firstColumn)
        return Mg3Status::kOutOfRange;
    const Mg3SubbandInfo& band = m_info.subbands()[subband];
    if (uint32_t(row) >= band.height || uint32_t(lastColumn) >= band.width)
        return Mg3Status::kOutOfRange;

    // With subblocks of 64, row 130 gives rows 128 to 191, or 128 to 149 in a band 150 high. The
    // 64-bit sum cannot overflow near the int32_t limit.
    const int32_t first = row - row % m_subblockSize;
    const int32_t last = int32_t(std::min<int64_t>(int64_t(first) + m_subblockSize - 1,
                                                   int64_t(band.height) - 1));
    std::unique_ptr<Mg3RowWindow>& window = m_windows[subband];
    bool decode = false;
    // The columns must match exactly; even a narrower range inside the window replaces it.
    if (!window || window->firstColumn() != firstColumn || window->lastColumn() != lastColumn) {
        // Frees the old samples before the new window is allocated, so the two never coexist.
        window.reset();
        window = std::make_unique<Mg3RowWindow>(m_components, firstColumn, lastColumn, first, last);
        decode = true;
    } else if (row < window->firstRow() || row > window->lastRow()) {
        window->moveTo(first, last);
        decode = true;
    }
    if (decode) {
        if (const int32_t status = decodeWindow(engine, subband, *window); status != 0)
            return status;
    }
    // Row 130 in a window starting at row 128 with 100 columns lies 200 samples into each plane.
    const std::size_t offset = std::size_t(row - window->firstRow()) * std::size_t(window->columns());
    for (uint16_t k = 0; k < m_components; ++k)
        rows[k] = window->planes()[k] + offset;
    return 0;
}

int32_t Mg3SubbandRowCache::decodeWindow(DecodeBase& engine, uint32_t subband, Mg3RowWindow& window)
{
    const Mg3DecodeRect rect{window.firstColumn(), window.lastColumn(), window.firstRow(),
                             window.lastRow()};
    if (const int32_t status = engine.decodeRect(subband, window.planes(), rect); status != 0)
        return status;
    // Must run once per decode, since it changes the samples in place and a second pass would
    // shift or transform them again.
    finishWindow(engine, subband, window);
    return 0;
}

void Mg3SubbandRowCache::finishWindow(DecodeBase& engine, uint32_t subband, Mg3RowWindow& window)
{
    // The hook replaces the built-in finishing entirely: neither step below runs after it.
    if (engine.hasSubbandHook()) {
        const Mg3DecodeRect rect{window.firstColumn(), window.lastColumn(), window.firstRow(),
                                 window.lastRow()};
        engine.callSubbandHook(window.planes(), subband, m_components, rect);
        return;
    }
    // Rows follow one another without gaps, so each plane can be treated as a single run of
    // samples.
    const std::size_t samples = std::size_t(window.rows()) * std::size_t(window.columns());
    if (subband == 0 && m_transform.dcShift != 0) {
        for (uint16_t k = 0; k < m_components; ++k) {
            if (m_transform.skipChrominance && (k == 1 || k == 2))
                continue;
            int32_t* plane = window.planes()[k];
            // Damaged planes may hold any value: the sum wraps rather than overflow.
            for (std::size_t i = 0; i < samples; ++i)
                plane[i] = wrapAdd(plane[i], m_transform.dcShift);
        }
    }
    if (m_transform.applies)
        applyColorTransform(m_transform.code, window.planes(), m_components, 1, uint32_t(samples));
}

}  // namespace Nimbrel
