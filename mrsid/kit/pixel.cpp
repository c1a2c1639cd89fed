/*
 * Keeps one pixel's samples, or a whole table of them, in byte buffers that each object owns, and
 * finds the table entry closest to a given colour. A buffer's size comes from the properties kept
 * beside it, so those must be set before samples are copied. Building a table also picks a search
 * for its sample type; the search points back at its table and reads the entries at each call, so
 * a copied table needs a search bound to itself. Entries lie packed, and writing, reading and
 * searching step by the same distance.
 */
#include "mrsid/kit/pixel.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/message_catalogue.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Nimbrel {
namespace {

// Reads the samples as T and picks the arithmetic type at each call from the sample count, because
// the largest possible sum of squares has to fit it.
template <typename T>
class TypedEntryFinder final : public LutEntryFinder {
public:
    using LutEntryFinder::LutEntryFinder;

    int32_t findNearest(const void* samples) const override
    {
        const auto* entries = reinterpret_cast<const T*>(m_owner->getData());
        // A table of zero entries still has a non-null buffer; it gets past this test, the search
        // loop never runs and the answer is -1 as well.
        if (!entries)
            return -1;
        const auto* wanted = static_cast<const T*>(samples);
        const int32_t n = m_owner->getProperties().getColorSpace().getNumSamples();
        const int32_t count = m_owner->getNumEntries();
        // Integer samples give whole distances, which integers add exactly as long as the
        // doubles do: below 2^31 in 32 bits, below 2^53 in 64.
        if constexpr (!std::is_floating_point_v<T>) {
            // An 8-bit square is at most 65025, so three add up to 195075 and as many as 33025
            // samples fit 32 bits. A single 16-bit square can reach 4294836225, which already
            // needs 64 bits.
            constexpr int64_t largest = std::numeric_limits<T>::max();
            constexpr int64_t largestSquare = largest * largest;
            // Three samples, as RGB's, unrolled.
            if (n == 3 && 3 * largestSquare <= INT32_MAX)
                return nearestOf<int32_t, 3>(entries, wanted, n, count);
            if (n >= 0 && int64_t(n) * largestSquare <= INT32_MAX)
                return nearestOf<int32_t>(entries, wanted, n, count);
            if (n >= 0 && int64_t(n) * largestSquare < (int64_t(1) << 53))
                return nearestOf<int64_t>(entries, wanted, n, count);
        }
        return nearestOf<double>(entries, wanted, n, count);
    }

    LutEntryFinder* clone(const LookupTable* owner) const override
    {
        return new TypedEntryFinder<T>(owner);
    }

private:
    // The first of the entries nearest to the wanted samples, among those nearer than
    // 2^31 - 1.
    template <typename Distance, int32_t fixedCount = 0>
    static int32_t nearestOf(const T* entries, const T* wanted, int32_t n, int32_t count)
    {
        if constexpr (fixedCount > 0)
            n = fixedCount;
        // The starting value is also a cut-off: one 16-bit sample that is off by 46341 gives
        // 2147488281, so that entry is passed over, and -1 stands if no other is nearer.
        Distance best = Distance(2147483647.0);
        int32_t nearest = -1;
        for (int32_t i = 0; i < count; ++i, entries += n) {
            Distance distance = 0;
            for (int32_t k = 0; k < n; ++k) {
                const Distance difference = differenceOf<Distance>(wanted[k], entries[k]);
                distance += difference * difference;
            }
            // The strict comparison keeps the lower index on a tie. A NaN distance compares false,
            // so a float entry that yields one is never chosen.
            if (distance < best) {
                best = distance;
                nearest = i;
            }
        }
        return nearest;
    }

    // Integer samples differ as signed integers, floats in double.
    template <typename Distance>
    static Distance differenceOf(T a, T b)
    {
        if constexpr (std::is_floating_point_v<T>)
            return Distance(double(a) - double(b));
        else
            return Distance(int32_t(a) - int32_t(b));
    }
};

LutEntryFinder* finderFor(int32_t dataType, const LookupTable* owner)
{
    switch (dataType) {
    case kUint8:
        return new TypedEntryFinder<uint8_t>(owner);
    case kUint16:
        return new TypedEntryFinder<uint16_t>(owner);
    case kFloat32:
        return new TypedEntryFinder<float>(owner);
    default:
        throw Exception(Status::kIllegalSampleType);
    }
}

std::unique_ptr<uint8_t[]> copyOf(const void* bytes, std::size_t size)
{
    // make_unique zeroes the array, which is what a null source relies on to give zeroed samples.
    auto copy = std::make_unique<uint8_t[]>(size);
    if (bytes && size > 0)
        std::memcpy(copy.get(), bytes, size);
    return copy;
}

}  // namespace

Pixel::Pixel(const PixelProperties& properties) : m_properties(properties)
{
    setSamples(nullptr);
}

Pixel::Pixel(const void* stored, const PixelProperties& storedProperties, float window,
             float level)
    : m_properties(0, storedProperties.getColorSpace(), storedProperties.getDataType()),
      m_window(window),
      m_level(level)
{
    // The constructor above derived the bits from the data type, 16 for kUint16; the stored pixel
    // may use fewer, so its own figure is put back.
    m_properties.setBitsPerSample(storedProperties.getBitsPerSample());
    if (!stored)
        return;
    m_samples = std::make_unique<uint8_t[]>(std::size_t(byteCount()));
    const std::size_t sampleBytes = std::size_t(m_properties.getBytesPerSample());
    // Entry i of the map says where colour-space sample i lies in the stored pixel. With 8-bit RGB
    // stored as 10, 20, 30 and a map of 2, 1, 0, the new pixel holds 30, 20, 10.
    const int32_t* bandMap = storedProperties.getBandMap();
    for (int32_t i = 0; i < m_properties.getNumSamples(); ++i)
        std::memcpy(m_samples.get() + i * sampleBytes,
                    static_cast<const uint8_t*>(stored) + std::size_t(bandMap[i]) * sampleBytes,
                    sampleBytes);
}

Pixel::Pixel(const Pixel& other)
    : m_properties(other.m_properties), m_window(other.m_window), m_level(other.m_level)
{
    setSamples(other.m_samples.get());
}

Pixel& Pixel::operator=(const Pixel& other)
{
    if (this != &other) {
        m_properties = other.m_properties;
        m_window = other.m_window;
        m_level = other.m_level;
        setSamples(other.m_samples.get());
    }
    return *this;
}

Pixel::~Pixel() = default;

int32_t Pixel::byteCount() const
{
    return std::max(m_properties.getNumSamples(), 0) * m_properties.getBytesPerSample();
}

int32_t Pixel::setSamples(const void* samples)
{
    const int32_t size = byteCount();
    // The new buffer is filled before the old one is released, so the samples may come from this
    // pixel's own buffer.
    m_samples = copyOf(samples, std::size_t(size));
    return samples ? size : 0;
}

LookupTable::LookupTable(const ColorSpace& colorSpace, int32_t numEntries, int32_t dataType,
                         const void* data)
{
    // Done first so that an unsupported data type throws before entries are allocated. The finder
    // merely stores the pointer here, so the table need not be filled yet.
    m_finder.reset(finderFor(dataType, this));
    m_properties.setColorSpace(colorSpace);
    // setColorSpace keeps a larger count and the default is 3, so a two-sample space would
    // otherwise leave 3 and setEntry would copy more than one entry holds.
    m_properties.setNumSamples(colorSpace.getNumSamples());
    m_properties.setDataType(dataType);
    // A negative count from damaged metadata must not size the table.
    m_numEntries = std::max(numEntries, 0);
    m_entries = copyOf(data, std::size_t(m_numEntries) * std::size_t(entryBytes()));
}

LookupTable::LookupTable(const LookupTable& other)
{
    *this = other;
}

LookupTable& LookupTable::operator=(const LookupTable& other)
{
    if (this == &other)
        return *this;
    m_entries.reset();
    m_finder.reset();
    m_numEntries = other.m_numEntries;
    m_properties = other.m_properties;
    // The clone is bound to this table; a finder still pointing at the other one would search its
    // entries, and dangle once it was destroyed.
    if (other.m_finder)
        m_finder.reset(other.m_finder->clone(this));
    if (other.m_entries)
        m_entries = copyOf(other.m_entries.get(), std::size_t(m_numEntries) * std::size_t(entryBytes()));
    return *this;
}

LookupTable::~LookupTable() = default;

int32_t LookupTable::entryBytes() const
{
    // Counts colour-space samples, as findNearest does when it steps through the entries; the two
    // must agree. For 8-bit RGB this is 3, so entry 5 starts at byte 15.
    return std::max(m_properties.getColorSpace().getNumSamples(), 0) *
           m_properties.getBytesPerSample();
}

void LookupTable::setEntry(int32_t index, const Pixel& pixel)
{
    // The length follows the table's properties, not the pixel's, so the pixel must hold at least
    // that many bytes.
    const std::size_t size = std::size_t(m_properties.getNumSamples()) *
                             std::size_t(m_properties.getBytesPerSample());
    std::memcpy(m_entries.get() + std::size_t(index) * std::size_t(entryBytes()),
                pixel.getSamples(), size);
}

template <typename T>
void LookupTable::setTypedEntry(int32_t index, const T* samples)
{
    // The types the constructor admits take 1, 2 and 4 bytes, so comparing sizes is enough to tell
    // them apart.
    if (m_properties.getBytesPerSample() != int32_t(sizeof(T)))
        throw InvalidArgumentException(MessageCatalogue::getText(Status::kIncompatibleLutType));
    // In an empty table the upper limit is -1, so every index is refused.
    if (index < 0 || index > m_numEntries - 1)
        throw InvalidArgumentException(MessageCatalogue::getText(Status::kLutIndexOutOfBounds));
    std::memcpy(m_entries.get() + std::size_t(index) * std::size_t(entryBytes()), samples,
                std::size_t(m_properties.getNumSamples()) * sizeof(T));
}

void LookupTable::setEntry(int32_t index, const uint8_t* samples)
{
    setTypedEntry(index, samples);
}

void LookupTable::setEntry(int32_t index, const uint16_t* samples)
{
    setTypedEntry(index, samples);
}

void LookupTable::setEntry(int32_t index, const float* samples)
{
    setTypedEntry(index, samples);
}

template <typename T>
const T* LookupTable::entryAt(int32_t index) const
{
    // Points into the table's own storage, so the result lasts only until the table is assigned to
    // or destroyed.
    return reinterpret_cast<const T*>(m_entries.get() + std::ptrdiff_t(index) * entryBytes());
}

void LookupTable::getEntry(int32_t index, const uint8_t*& samples) const
{
    samples = entryAt<uint8_t>(index);
}

void LookupTable::getEntry(int32_t index, const uint16_t*& samples) const
{
    samples = entryAt<uint16_t>(index);
}

void LookupTable::getEntry(int32_t index, const float*& samples) const
{
    samples = entryAt<float>(index);
}

}  // namespace Nimbrel
