#pragma once
// Pixel values outside any buffer: one Pixel with its properties and dynamic range, and
// the LookupTable of such pixels with its nearest-entry search.

#include "mrsid/kit/pixel_properties.h"

#include <cfloat>
#include <cstdint>
#include <memory>

namespace Nimbrel {

// A dynamic-range window of FLT_MAX and a level of 0 mean that none is set.
constexpr float kUnsetWindow = FLT_MAX;
constexpr float kUnsetLevel = 0.0f;

class Pixel {
public:
    // Default properties and no samples.
    Pixel() = default;
    // Zeroed samples.
    explicit Pixel(const PixelProperties& properties);
    // The colour-space samples of a stored pixel, picked through its band map into
    // colour-space order; the new pixel is interleaved with an identity map. A null
    // pointer gives no samples.
    Pixel(const void* stored, const PixelProperties& storedProperties, float window, float level);
    // A copy of a pixel without samples gets zeroed ones.
    Pixel(const Pixel& other);
    Pixel& operator=(const Pixel& other);
    virtual ~Pixel();

    // Copies the samples from the pointer, or zeroes them when it is null; answers the
    // bytes copied.
    int32_t setSamples(const void* samples);
    const uint8_t* getSamples() const { return m_samples.get(); }
    uint8_t* getSamples() { return m_samples.get(); }
    const PixelProperties& getProperties() const { return m_properties; }
    float getWindow() const { return m_window; }
    void setWindow(float window) { m_window = window; }
    float getLevel() const { return m_level; }
    void setLevel(float level) { m_level = level; }

    // Bytes of the samples: stored samples times bytes per sample.
    int32_t byteCount() const;

    // This pixel converted into the destination's properties, window and level through
    // the transformer registry; answers the destination.
    Pixel& convertTo(Pixel& destination) const;

private:
    PixelProperties m_properties;
    std::unique_ptr<uint8_t[]> m_samples;
    float m_window = kUnsetWindow;
    float m_level = kUnsetLevel;
};

class LookupTable;

// Finds the entry of its table nearest to a pixel, by squared distance over the
// colour-space samples; ties go to the lower index.
class LutEntryFinder {
public:
    explicit LutEntryFinder(const LookupTable* owner) : m_owner(owner) {}
    virtual ~LutEntryFinder() = default;
    // -1 when the table holds no entry data.
    virtual int32_t findNearest(const void* samples) const = 0;
    virtual LutEntryFinder* clone(const LookupTable* owner) const = 0;

protected:
    const LookupTable* m_owner;
};

class LookupTable {
public:
    LookupTable() = default;
    // Data types 0, 1 and 10 only, others throw [4][2392]. The entries are copied from
    // the data, or zeroed when it is null.
    LookupTable(const ColorSpace& colorSpace, int32_t numEntries, int32_t dataType,
                const void* data);
    LookupTable(const LookupTable& other);
    LookupTable& operator=(const LookupTable& other);
    virtual ~LookupTable();

    int32_t getNumEntries() const { return m_numEntries; }
    const PixelProperties& getProperties() const { return m_properties; }
    const uint8_t* getData() const { return m_entries.get(); }

    // The pixel's samples into the entry; neither is checked.
    void setEntry(int32_t index, const Pixel& pixel);
    // Throw InvalidArgumentException for a sample type of another size ([4][2393]) or an
    // index outside the table ([4][2394]).
    void setEntry(int32_t index, const uint8_t* samples);
    void setEntry(int32_t index, const uint16_t* samples);
    void setEntry(int32_t index, const float* samples);
    // The entry's samples; the index is not checked.
    void getEntry(int32_t index, const uint8_t*& samples) const;
    void getEntry(int32_t index, const uint16_t*& samples) const;
    void getEntry(int32_t index, const float*& samples) const;

    // -1 without a finder (a default-constructed table) or without entries.
    int32_t findNearestEntry(const void* samples) const
    {
        return m_finder ? m_finder->findNearest(samples) : -1;
    }
    void setEntryFinder(LutEntryFinder* finder) { m_finder.reset(finder); }

private:
    int32_t entryBytes() const;
    template <typename T>
    void setTypedEntry(int32_t index, const T* samples);
    template <typename T>
    const T* entryAt(int32_t index) const;

    PixelProperties m_properties;
    std::unique_ptr<LutEntryFinder> m_finder;
    int32_t m_numEntries = 0;
    std::unique_ptr<uint8_t[]> m_entries;
};

}  // namespace Nimbrel
