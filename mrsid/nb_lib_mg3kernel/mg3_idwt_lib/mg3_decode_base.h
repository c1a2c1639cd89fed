#pragma once
// Where the synthesis gets its subband samples: decodes the subblocks that cover a
// rectangle of a subband from the plane store, and hands out subband rows through the
// row cache, or from whole subbands decoded in advance.

#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_subband_row_source.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Nimbrel {

class Mg3ImageInfo;
class Mg3InterruptCallback;
class Mg3PlaneStoreClient;
class Mg3ProgressCallback;
class Mg3SubbandRowCache;

// Inclusive subband coordinates.
struct Mg3DecodeRect {
    int32_t firstColumn = 0;
    int32_t lastColumn = -1;
    int32_t firstRow = 0;
    int32_t lastRow = -1;

    int32_t width() const { return lastColumn - firstColumn + 1; }
    int32_t height() const { return lastRow - firstRow + 1; }
};

class DecodeBase : public Mg3SubbandRowSource {
public:
    // Receives each freshly decoded window instead of the built-in finishing.
    using SubbandHook = void (*)(int32_t* const* rows, uint32_t subband, uint16_t components,
                                 const Mg3DecodeRect& rect);

    // Nothing is owned but what the object makes itself.
    DecodeBase(const Mg3ImageInfo& info, Mg3PlaneStoreClient& store,
               Mg3ProgressCallback* progress, Mg3InterruptCallback* interrupt);
    DecodeBase(const DecodeBase&) = delete;
    DecodeBase& operator=(const DecodeBase&) = delete;
    ~DecodeBase() override;

    // The list must hold a strictly increasing index for each component; otherwise throws
    // Exception "DecodeBase: spectral components list invalid.". Answers the component
    // count, 1 below 2.
    uint16_t setSpectralComponents(std::vector<int32_t> list);
    void setProgress(Mg3ProgressCallback* callback) { m_progress = callback; }
    void setInterrupt(Mg3InterruptCallback* callback) { m_interrupt = callback; }
    void setSubbandHook(SubbandHook hook) { m_hook = hook; }
    bool hasSubbandHook() const { return m_hook != nullptr; }
    void callSubbandHook(int32_t* const* rows, uint32_t subband, uint16_t components,
                         const Mg3DecodeRect& rect) const
    {
        m_hook(rows, subband, components, rect);
    }
    Mg3ProgressCallback* progress() const { return m_progress; }
    Mg3InterruptCallback* interrupt() const { return m_interrupt; }
    uint16_t subblockSize() const;
    uint16_t componentCount() const { return m_components; }
    const Mg3ImageInfo& imageInfo() const { return m_info; }

    // Decodes every subband whole into memory; later requests are answered from there.
    // 0 or the first failing status (the buffers are then dropped again).
    int32_t predecodeAll();
    bool isPredecoded() const { return m_predecodedFlag; }

    // rows[c][k] becomes sample (row, first column + k) of the subband in component c.
    // A subband beyond the table leaves the rows untouched and answers 0; a row or
    // column outside the subband answers 2009; else 0 or the decode's status.
    int32_t getSubbandRows(const int32_t** rows, int32_t subband, int32_t row,
                           int32_t firstColumn, int32_t lastColumn) override;

    // Decodes the subblocks that meet the rectangle and writes what lies inside it into
    // the planes (component c at planes[c], rows `pitch` samples apart, columns `step`
    // apart). 0, 2009 for a rectangle outside the subband, 2014 for a subblock mode
    // without a decoder, the plane store's status, or the interrupt's.
    int32_t decodeRect(uint32_t subband, int32_t* const* planes, const Mg3DecodeRect& rect);
    int32_t decodeRect(uint32_t subband, int32_t* const* planes, const Mg3DecodeRect& rect,
                       uint32_t pitch, uint32_t step);

private:
    int32_t decodeSubblock(uint32_t subband, uint32_t blockRow, uint32_t blockColumn,
                           int32_t* const* planes, const Mg3DecodeRect& rect, uint32_t pitch,
                           uint32_t step);

    std::unique_ptr<Mg3SubbandRowCache> m_cache;
    const Mg3ImageInfo& m_info;
    std::vector<int32_t> m_componentList;
    uint16_t m_components;
    SubbandHook m_hook = nullptr;
    // Per subband, one plane per component of the whole subband.
    std::vector<std::vector<std::vector<int32_t>>> m_predecoded;
    bool m_predecodedFlag = false;
    Mg3ProgressCallback* m_progress;
    Mg3InterruptCallback* m_interrupt;
    Mg3PlaneStoreClient& m_store;
};

}  // namespace Nimbrel
