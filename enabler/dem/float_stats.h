#pragma once
// A one-pass summary of the float values of a row provider: how many valid values, their
// minimum and maximum, and the values grouped in bins of a given width, in ascending
// order. A value joins the earliest-made bin within the width of it; a value with no
// such bin makes a new one. Void cells and values that are no number are left out.

#include "enabler/export.h"
#include "imaging/core/pipeline/row_provider.h"

#include <cstdint>
#include <memory>

class VEXI_ENABLER_API VexiFloatStats {
public:
    // Reads input from its current row to its end; the caller keeps input and deletes it.
    // 8-bit and 16-bit unsigned rows are read as floats; rows that hold no elevations
    // (RGB, palette, bitonal) give statistics that are not valid. A bin width below 0
    // counts as 0 (bins of equal values).
    VexiFloatStats(Pixa::RowProviderInterface* input, float binWidth);
    VexiFloatStats(const VexiFloatStats&) = delete;
    VexiFloatStats& operator=(const VexiFloatStats&) = delete;
    ~VexiFloatStats();

    bool isValid() const;
    unsigned long count() const;
    // The void value when no value was added.
    float minValue() const;
    // The lowest float when no value was added.
    float maxValue() const;
    unsigned long numBins() const;

    // Iteration over the bins in ascending order of value.
    void reset();
    bool nextBin();
    bool atEnd() const;
    // (unsigned long)-1 without a current bin.
    unsigned long binNumber() const;
    // The void value without a current bin.
    float binValue() const;
    unsigned long binCount() const;

    // The largest finite float: cells holding it are void.
    static float voidFloatValue();

    class Imp;

private:
    std::unique_ptr<Imp> m_imp;
};
