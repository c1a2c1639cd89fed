#pragma once
// What every pixel transformer shares: the kernel base with the value ranges, windows,
// levels and sample scaling (TransformKernel), the transformer base per source sample
// type with its views, tables and row loop (SourceTransformer), and the join of the two
// that runs one concrete kernel (KernelTransformer). The concrete kernels are in
// colour_transformers.h.

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/pixel_transformer.h"
#include "mrsid/kit/raster_view.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace Nimbrel {

namespace detail {

// Truncation toward zero that cannot leave the target's range: values outside it (and
// NaN, which the float sources may hold) become the nearer bound or, for NaN, the lower.
inline int32_t truncateInto(double value, int32_t low, int32_t high)
{
    if (!(value >= low))
        return low;
    if (value > high)
        return high;
    return int32_t(value);
}

inline int32_t truncateSaturated(double value)
{
    return truncateInto(value, INT32_MIN, INT32_MAX);
}

// A float result as an 8-bit sample of [low, high]; NaN gives the low end.
inline uint8_t floatToSample(float value, uint8_t low, uint8_t high)
{
    if (value > high)
        return high;
    if (!(value >= low))
        return low;
    return uint8_t(value);
}

inline bool isWindowSet(float window)
{
    return std::bit_cast<uint32_t>(window) != std::bit_cast<uint32_t>(FLT_MAX);
}

inline float toFloat(double value)
{
    return float(value > FLT_MAX ? FLT_MAX : value < -FLT_MAX ? -FLT_MAX : value);
}

inline void requireCodes(const PixelProperties& destination, int32_t destinationCode,
                         const PixelProperties& source, int32_t sourceCode)
{
    if (destination.getColorSpace().getCode() != destinationCode ||
        source.getColorSpace().getCode() != sourceCode)
        throw Exception(TransformStatus::kInvalidColorspace);
}

[[noreturn]] inline void throwRangeMinAboveMax()
{
    throw InvalidArgumentException(MessageCatalogue::getText(TransformStatus::kRangeMinAboveMax));
}

// Whether one row's destination bytes and source samples lie apart, given the lowest and
// highest sample offsets each side touches: only then may a row loop write in another
// order than pixel by pixel and still read what the pixel order reads.
template <typename S>
bool rowsApart(const uint8_t* destination, int64_t destinationLow, int64_t destinationHigh,
               const S* source, int64_t sourceLow, int64_t sourceHigh)
{
    const auto d = int64_t(reinterpret_cast<uintptr_t>(destination));
    const auto s = int64_t(reinterpret_cast<uintptr_t>(source));
    const int64_t size = int64_t(sizeof(S));
    return d + destinationHigh < s + sourceLow * size ||
           s + sourceHigh * size + size - 1 < d + destinationLow;
}

}  // namespace detail

template <typename S>
struct SourceSample;
template <>
struct SourceSample<uint8_t> {
    using Range = uint8_t;
    using Argument = int32_t;
};
template <>
struct SourceSample<uint16_t> {
    using Range = uint16_t;
    using Argument = int32_t;
};
template <>
struct SourceSample<float> {
    using Range = float;
    using Argument = float;
};

// The sample scaling of one run, held by value: a row loop keeps it in registers, where
// the kernel's own fields would be read again after every byte it stores.
template <typename S>
struct SampleScale {
    using Range = typename SourceSample<S>::Range;
    using Argument = typename SourceSample<S>::Argument;

    Range sourceMin;
    Range sourceMax;
    float scale;
    uint8_t destinationMin;
    uint8_t destinationMax;
    float roundingAddend;
    // Integer sources: the results by value, when the run prepared them.
    const uint8_t* table;
    // k when the scale is 2^-k (0 to 16), else -1.
    int32_t shift;

    // Integer arguments count by their low 8 or 16 bits, as the formulas' truncated
    // results do. Inlined into the row loops, which call it once or more per pixel.
    [[gnu::always_inline]] uint8_t operator()(Argument value) const
    {
        if constexpr (std::is_floating_point_v<S>) {
            float v = value;
            if (v < sourceMin)
                v = sourceMin;
            if (v > sourceMax)
                v = sourceMax;
            const float t = (v - sourceMin) * scale + float(destinationMin) + roundingAddend;
            return detail::floatToSample(t, destinationMin, destinationMax);
        } else {
            const Range v = Range(value);
            return table ? table[v] : computed(v);
        }
    }

    uint8_t computed(Range v) const
    {
        v = v < sourceMin ? sourceMin : v;
        v = v > sourceMax ? sourceMax : v;
        uint8_t r = uint8_t(int32_t(float(v - sourceMin) * scale + float(destinationMin)));
        r = r < destinationMin ? destinationMin : r;
        return r > destinationMax ? destinationMax : r;
    }

    // computed, for a scale of 2^-k: a difference of at most 16 bits times 2^-k plus a
    // minimum of at most 8 bits is exact in a float, so its truncation is the shift.
    uint8_t shifted(Range v) const
    {
        v = v < sourceMin ? sourceMin : v;
        v = v > sourceMax ? sourceMax : v;
        uint8_t r = uint8_t(((int32_t(v) - int32_t(sourceMin)) >> shift) + destinationMin);
        r = r < destinationMin ? destinationMin : r;
        return r > destinationMax ? destinationMax : r;
    }
};

template <typename S>
class TransformKernel {
public:
    using Range = typename SourceSample<S>::Range;
    using Argument = typename SourceSample<S>::Argument;
    static constexpr bool kFloatSource = std::is_floating_point_v<S>;

    virtual ~TransformKernel() = default;
    // Checks the two sides and resets ranges and scale from them; the concrete kernels
    // add their colour-space checks and band maps.
    virtual void setup(const PixelProperties& destination, const PixelProperties& source)
    {
        setupBase(destination, source);
    }

    void applyWindowsAndLevels(float sourceWindow, float sourceLevel, float destinationWindow,
                               float destinationLevel)
    {
        if (detail::isWindowSet(sourceWindow)) {
            setSourceRange(sourceWindow, (double(m_sourceMax) + double(m_sourceMin)) * 0.5);
            recomputeScale();
        }
        if (sourceLevel != 0.0f)
            setSourceRange(float(double(m_sourceMax) - double(m_sourceMin) + (kFloatSource ? 0 : 1)),
                           sourceLevel);
        if (detail::isWindowSet(destinationWindow)) {
            setIntegerRange(m_destinationMin, m_destinationMax, destinationWindow,
                            (double(m_destinationMax) + double(m_destinationMin)) * 0.5);
            recomputeScale();
        }
        if (destinationLevel != 0.0f)
            setIntegerRange(m_destinationMin, m_destinationMax,
                            float(m_destinationMax - m_destinationMin + 1), destinationLevel);
    }

    // One source value to one destination sample (SampleScale).
    uint8_t scaleSample(Argument value) const { return sampleScale()(value); }

    SampleScale<S> sampleScale() const
    {
        return {m_sourceMin, m_sourceMax, m_scale, m_destinationMin, m_destinationMax, m_roundingAddend,
                m_scaleTable.empty() ? nullptr : m_scaleTable.data(), m_scaleShift};
    }

    // Integer scaling depends on the value alone once the ranges are set, so a run over
    // many samples looks the results up instead of computing each one.
    void prepareScaleTable(int64_t samples)
    {
        m_scaleTable.clear();
        m_identityScale = false;
        if constexpr (!kFloatSource) {
            if (samples < int64_t(kTop + 1) * (sizeof(S) == 1 ? 1 : 4) / 4)
                return;
            const SampleScale<S> scale = sampleScale();
            m_scaleTable.resize(std::size_t(kTop) + 1);
            for (int32_t v = 0; v <= kTop; ++v)
                m_scaleTable[std::size_t(v)] = scale.computed(Range(v));
            if constexpr (sizeof(S) == 1) {
                m_identityScale = true;
                for (int32_t v = 0; v <= kTop; ++v)
                    m_identityScale = m_identityScale && m_scaleTable[std::size_t(v)] == v;
            }
        }
    }

    uint8_t getDestinationMaximum() const { return m_destinationMax; }
    uint8_t getDestinationMinimum() const { return m_destinationMin; }
    Range getSourceMaximum() const { return m_sourceMax; }
    Range getSourceMinimum() const { return m_sourceMin; }
    float getScale() const { return m_scale; }
    // Every value keeps its number (known once the run prepared its table).
    bool isIdentityScale() const { return m_identityScale; }

protected:
    void setupBase(const PixelProperties& destination, const PixelProperties& source)
    {
        if (source.getBytesPerSample() != int32_t(sizeof(S)) || destination.getBytesPerSample() != 1)
            throw Exception(TransformStatus::kBufferPropertiesMismatch);
        checkBandMap(source);
        checkBandMap(destination);
        m_sourceMin = 0;
        const double top = std::pow(2.0, source.getBitsPerSample());
        if constexpr (kFloatSource) {
            m_sourceMax = detail::toFloat(top);
            if (m_sourceMin > m_sourceMax)
                detail::throwRangeMinAboveMax();
        } else {
            m_sourceMax = Range(detail::truncateInto(top - 1, 0, kTop));
        }
        m_destinationMin = 0;
        m_destinationMax =
            uint8_t(detail::truncateInto(std::pow(2.0, destination.getBitsPerSample()) - 1, 0, 255));
        m_destinationProperties = destination;
        m_sourceProperties = source;
        m_scaleTable.clear();
        m_identityScale = false;
        recomputeScale();
    }

    void recomputeScale()
    {
        const float destinationSpan = float(m_destinationMax - m_destinationMin + 1);
        if constexpr (kFloatSource)
            m_scale = destinationSpan / (m_sourceMax - m_sourceMin);
        else
            m_scale = destinationSpan / float(int32_t(m_sourceMax) - int32_t(m_sourceMin) + 1);
        int exponent = 0;
        const bool powerOfTwo = !kFloatSource && std::frexp(m_scale, &exponent) == 0.5f;
        m_scaleShift = powerOfTwo && exponent <= 1 && exponent >= -15 ? 1 - exponent : -1;
    }

    // Colour-space samples whose band-map entries the kernel copies: a colour space of
    // fewer samples has no such entries.
    static void copyBandMap(const PixelProperties& properties, int32_t count, int32_t* entries)
    {
        if (properties.getColorSpace().getNumSamples() < count)
            throw Exception(TransformStatus::kInvalidColorspace);
        for (int32_t i = 0; i < count; ++i)
            entries[i] = properties.getBandMap()[i];
    }

    static void requireCodes(const PixelProperties& destination, int32_t destinationCode,
                             const PixelProperties& source, int32_t sourceCode)
    {
        detail::requireCodes(destination, destinationCode, source, sourceCode);
    }

    uint8_t m_destinationMax = 255;
    uint8_t m_destinationMin = 0;
    Range m_sourceMax = std::numeric_limits<Range>::max();
    Range m_sourceMin = std::numeric_limits<Range>::lowest();
    float m_scale = 1.0f;
    float m_roundingAddend = kFloatSource ? 0.5f : 0.0f;
    int32_t m_scaleShift = 0;
    PixelProperties m_destinationProperties;
    PixelProperties m_sourceProperties;

private:
    std::vector<uint8_t> m_scaleTable;
    bool m_identityScale = false;
    static constexpr int32_t kTop =
        kFloatSource ? 0 : int32_t(std::numeric_limits<std::conditional_t<kFloatSource, uint8_t, S>>::max());

    // Interleaved pixels hold their samples side by side, so a band-map entry must name
    // one of them; anything else would reach into the next pixel or past the row.
    static void checkBandMap(const PixelProperties& properties)
    {
        if (properties.getLayout() != 0)
            return;
        const int32_t samples = properties.getNumSamples();
        if (samples < 1)
            throw Exception(TransformStatus::kBufferPropertiesMismatch);
        for (int32_t i = 0; i < properties.getColorSpace().getNumSamples(); ++i) {
            const int32_t entry = properties.getBandMap()[i];
            if (entry < 0 || entry >= samples)
                throw Exception(TransformStatus::kBufferPropertiesMismatch);
        }
    }

    void setSourceRange(float window, double level)
    {
        if constexpr (kFloatSource) {
            const float half = (window > 0 ? window : 0.0f) * 0.5f;
            const float low = float(level) - half;
            const float high = float(level) + half;
            m_sourceMin = low < -FLT_MAX ? -FLT_MAX : low;
            m_sourceMax = high > FLT_MAX ? FLT_MAX : high;
            if (!(m_sourceMin <= m_sourceMax))
                detail::throwRangeMinAboveMax();
        } else {
            setIntegerRange(m_sourceMin, m_sourceMax, window, level);
        }
    }

    // A level beyond either end of the type pins both bounds to that end.
    template <typename T>
    static void setIntegerRange(T& minimum, T& maximum, float window, double level)
    {
        constexpr int32_t top = int32_t(std::numeric_limits<T>::max());
        const double half = (window - 1.0 > 0 ? window - 1.0 : 0.0) * 0.5;
        minimum = T(detail::truncateInto(level - half, 0, top));
        maximum = T(detail::truncateInto(level + half, 0, top));
    }
};

// The transformer base by source sample type: the views, tables, windows and levels that
// the setters store, the checks that precede every run and the row loop.
template <typename S>
class SourceTransformer : public PixelTransformer {
public:
    void setDestination(void* data, Dimensions size, int32_t rowBytes,
                        const PixelProperties& properties) override
    {
        m_destination = RasterView<uint8_t>(static_cast<uint8_t*>(data), size, rowBytes, properties);
        m_destinationSize = size;
    }
    void setDestinationLookupTable(const LookupTable& table) override { m_destinationTable = table; }
    void setSource(const void* data, Dimensions size, int32_t rowBytes,
                   const PixelProperties& properties) override
    {
        m_source = RasterView<const S>(static_cast<const S*>(data), size, rowBytes, properties);
        m_sourceSize = size;
    }
    void setSourceLookupTable(const LookupTable& table) override { m_sourceTable = table; }
    void setSourceWindow(float window) override { m_sourceWindow = window; }
    void setSourceLevel(float level) override { m_sourceLevel = level; }
    void setDestinationWindow(float window) override { m_destinationWindow = window; }
    void setDestinationLevel(float level) override { m_destinationLevel = level; }

protected:
    // Steps that precede the kernel's setup: both views hold data, and each table fits
    // the raster that holds its indexes.
    void checkViewsAndTables() const
    {
        if (!m_destination.rowsBegin().get())
            throw NullPointerException();
        if (!m_source.rowsBegin().get())
            throw NullPointerException();
        checkTable(m_source.getProperties(), m_sourceTable);
        checkTable(m_destination.getProperties(), m_destinationTable);
    }

    const PixelProperties& sourceSide() const
    {
        return m_sourceTable.getData() ? m_sourceTable.getProperties() : m_source.getProperties();
    }
    const PixelProperties& destinationSide() const
    {
        return m_destinationTable.getData() ? m_destinationTable.getProperties()
                                            : m_destination.getProperties();
    }

    template <typename Kernel>
    void runWith(Kernel& kernel)
    {
        kernel.setup(destinationSide(), sourceSide());
        kernel.applyWindowsAndLevels(m_sourceWindow, m_sourceLevel, m_destinationWindow,
                                     m_destinationLevel);
        kernel.prepareScaleTable(
            int64_t(std::min(m_destinationSize.getWidth(), m_sourceSize.getWidth())) *
            std::min(m_destinationSize.getHeight(), m_sourceSize.getHeight()) *
            std::max(sourceSide().getColorSpace().getNumSamples(), 1));
        auto destinationRow = m_destination.rowsBegin();
        const auto destinationEnd = m_destination.rowsEnd();
        auto sourceRow = m_source.rowsBegin();
        const auto sourceEnd = m_source.rowsEnd();
        for (; destinationRow != destinationEnd && sourceRow != sourceEnd;
             ++destinationRow, ++sourceRow)
            convertRow(kernel, destinationRow.get(), sourceRow.get());
    }

private:
    static void checkTable(const PixelProperties& raster, const LookupTable& table)
    {
        if (!table.getData())
            return;
        const int32_t type = raster.getDataType();
        if ((type != kUint8 && type != kUint16 && type != kFourByteSample) ||
            raster.getNumSamples() != 1 ||
            !(raster.getColorSpace() == table.getProperties().getColorSpace()))
            throw InvalidArgumentException(
                MessageCatalogue::getText(TransformStatus::kRasterIncompatibleWithTable));
    }

    // The source entry a stored index selects. Indexes outside the table, and float
    // indexes that are not numbers, are held to the table's ends.
    const S* sourceEntry(S stored) const
    {
        const int32_t last = m_sourceTable.getNumEntries() - 1;
        const int32_t index = detail::truncateInto(double(stored), 0, last < 0 ? 0 : last);
        const S* entry = nullptr;
        m_sourceTable.getEntry(index, entry);
        return entry;
    }

    template <typename Kernel>
    void convertRow(const Kernel& kernel, uint8_t* destination, const S* source)
    {
        const int32_t width = std::min(m_destinationSize.getWidth(), m_sourceSize.getWidth());
        const int32_t destinationStep = m_destination.getPixelStep();
        const int32_t sourceStep = m_source.getPixelStep();
        const bool sourceTable = m_sourceTable.getData() != nullptr;
        if (!m_destinationTable.getData()) {
            if (sourceTable) {
                for (int32_t x = 0; x < width; ++x, destination += destinationStep, source += sourceStep)
                    kernel.convertPixel(destination, sourceEntry(*source));
            } else if constexpr (requires {
                                     kernel.convertRow(destination, source, width, destinationStep,
                                                       sourceStep);
                                 }) {
                kernel.convertRow(destination, source, width, destinationStep, sourceStep);
            } else if constexpr (requires {
                                     kernel.convertPixel(kernel.sampleScale(), destination, source);
                                 }) {
                // The scaling stays in registers: the kernel's fields would be read again
                // after every byte stored.
                const auto scale = kernel.sampleScale();
                for (int32_t x = 0; x < width; ++x, destination += destinationStep, source += sourceStep)
                    kernel.convertPixel(scale, destination, source);
            } else {
                for (int32_t x = 0; x < width; ++x, destination += destinationStep, source += sourceStep)
                    kernel.convertPixel(destination, source);
            }
            return;
        }
        Pixel converted(m_destinationTable.getProperties());
        for (int32_t x = 0; x < width; ++x, destination += destinationStep, source += sourceStep) {
            kernel.convertPixel(converted.getSamples(), sourceTable ? sourceEntry(*source) : source);
            const int32_t nearest = m_destinationTable.findNearestEntry(converted.getSamples());
            destination[0] = uint8_t(nearest < 0 ? 0 : nearest);
        }
    }

    RasterView<const S> m_source{nullptr, Dimensions(), 0, PixelProperties()};
    Dimensions m_sourceSize;
    LookupTable m_sourceTable;
    RasterView<uint8_t> m_destination{nullptr, Dimensions(), 0, PixelProperties()};
    Dimensions m_destinationSize;
    LookupTable m_destinationTable;
    float m_sourceWindow = kUnsetWindow;
    float m_sourceLevel = kUnsetLevel;
    float m_destinationWindow = kUnsetWindow;
    float m_destinationLevel = kUnsetLevel;
};

using Uint8SourceTransformer = SourceTransformer<uint8_t>;
using Uint16SourceTransformer = SourceTransformer<uint16_t>;
using FloatSourceTransformer = SourceTransformer<float>;

// One concrete transformer: the base of its source type running its own kernel. The
// kernel's pixel conversion is called directly, so it inlines into the row loop. The
// transformers' own names derive from it.
template <typename S, template <typename> class Kernel>
class KernelTransformer : public SourceTransformer<S>, public Kernel<S> {
public:
    void transform() override
    {
        this->checkViewsAndTables();
        this->runWith(static_cast<Kernel<S>&>(*this));
    }
};

}  // namespace Nimbrel
