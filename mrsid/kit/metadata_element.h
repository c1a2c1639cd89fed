#pragma once
// A named block of metadata values: one value, an array of values or a table of rows.

#include "mrsid/kit/geometry.h"
#include "mrsid/kit/metadata_value.h"

#include <string>
#include <vector>

namespace Nimbrel {

class MetadataElement final : public StreamWritable, public StreamReadable {
public:
    using Row = std::vector<MetadataValue>;

    // The empty element: it stands for an absent key.
    MetadataElement() = default;
    // A single empty value.
    explicit MetadataElement(const char* key);
    // An array of count empty values.
    MetadataElement(const char* key, int32_t count);
    // A table of height rows of width empty values.
    MetadataElement(const char* key, int32_t width, int32_t height);
    // Any shape that checkDimensionality accepts.
    MetadataElement(const char* key, int32_t dimensionality, int32_t width, int32_t height);
    MetadataElement(const MetadataElement&) = default;
    MetadataElement& operator=(const MetadataElement&) = default;
    ~MetadataElement() = default;

    const char* getKey() const { return m_key.c_str(); }
    bool isNull() const { return m_key.empty(); }
    int32_t getDimensionality() const { return m_dimensionality; }
    const Dimensions& getDimensions() const { return m_dimensions; }
    int32_t getNumRows() const { return static_cast<int32_t>(m_rows.size()); }
    Row& getEntry(int32_t row) { return m_rows[static_cast<size_t>(row)]; }
    const Row& getEntry(int32_t row) const { return m_rows[static_cast<size_t>(row)]; }
    // Value 0 of row 0; the element must hold a value.
    const MetadataValue& firstValue() const { return m_rows[0][0]; }
    bool firstValueEquals(const MetadataValue& value) const { return value == firstValue(); }

    bool operator==(const MetadataElement& other) const;
    bool operator!=(const MetadataElement& other) const { return !(*this == other); }

    // Throws InvalidArgumentException unless the shape is a single value (1 by 1), an
    // array (width above 1, height 1) or a table (both above 1).
    static void checkDimensionality(int32_t dimensionality, int32_t width, int32_t height);

    std::ostream& write(std::ostream& out, ByteOrder order) const override;
    // Nothing is validated; the rows need not match the dimensions.
    std::istream& read(std::istream& in, ByteOrder order) override;

private:
    void buildRows();

    std::vector<Row> m_rows;
    std::string m_key;
    int32_t m_dimensionality = 1;
    Dimensions m_dimensions;
};

}  // namespace Nimbrel
