#pragma once
// Elevation images come as 8-bit gray, 8-bit or 16-bit unsigned samples, or as 32-bit
// floats; the elevation filters and statistics work on floats only. VexiIntToFloatFilter
// widens the integer kinds, and VexiOffsetDataBuffer lets a reader write a row behind a
// reserved margin (the elevation window keeps one pad float on each side of its rows).

#include "enabler/export.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"

#include <cstdint>
#include <memory>

// The largest finite 32-bit float: an elevation cell that holds it has no value.
inline constexpr float kVexiVoidFloat = 3.4028234663852886e+38f;

class VEXI_ENABLER_API VexiOffsetDataBuffer : public Pixa::DataBuffer {
public:
    VexiOffsetDataBuffer(int size, int offset);
    VexiOffsetDataBuffer(const VexiOffsetDataBuffer& other);
    ~VexiOffsetDataBuffer() override;

    int numBytes() const override;
    unsigned char* data() override;
    const unsigned char* data() const override;
    // Reallocates with offset 0; the contents are lost.
    unsigned char* setSize(int numBytes) override;
    // A copy of other's visible bytes, with offset 0.
    VexiOffsetDataBuffer& operator=(const Pixa::DataBuffer& other) override;
    unsigned char* setSize(int size, int offset);
    int allocatedSize() const { return m_allocated; }
    int offset() const { return m_offset; }
    unsigned char* buffer() { return m_block.get(); }
    const unsigned char* buffer() const { return m_block.get(); }
    VexiOffsetDataBuffer& operator=(const VexiOffsetDataBuffer& other);

private:
    void allocate(int size, int offset);

    int32_t m_allocated = 0;
    std::unique_ptr<unsigned char[]> m_block;
    int32_t m_offset = 0;
    int32_t m_count = 0;
};

class VEXI_ENABLER_API VexiIntToFloatFilter : public Pixa::ImageFilter {
public:
    enum InputKind : int32_t { kNotConvertible = 0, kGray8 = 1, kGeneric8 = 2, kGeneric16 = 3 };

    // Owns input whatever its kind; inputs of no convertible kind leave the filter
    // uninitialised (no rows, not valid).
    explicit VexiIntToFloatFilter(Pixa::RowProviderInterface* input);
    ~VexiIntToFloatFilter() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Pixa::ImagePixel& pixel) override;

    InputKind inputKind() const { return m_kind; }
    static InputKind kindOf(const Pixa::DataModel* model);

private:
    int32_t m_rowsDelivered = 0;
    InputKind m_kind = kNotConvertible;
    Pixa::DataBuffer m_inputRow;
};

namespace VexiDem {

// Rows of floats from input, which the result owns: input itself when it delivers 32-bit
// generic samples, else a VexiIntToFloatFilter over it. Null, with input deleted, for
// any other model (RGB, palette, bitonal, 64-bit): such rows are no elevations.
VEXI_ENABLER_API Pixa::RowProviderInterface* floatRows(Pixa::RowProviderInterface* input);

// Whether rows of model hold elevations: 8-bit gray, 8-bit or 16-bit generic samples, or
// 32-bit generic ones (floats).
VEXI_ENABLER_API bool holdsElevations(const Pixa::DataModel* model);

// The generic model of float rows.
VEXI_ENABLER_API const Pixa::DataModel& floatModel();

}  // namespace VexiDem
