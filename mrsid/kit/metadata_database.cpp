/*
 * Keeps metadata elements sorted by key, with several allowed under one key, and prints them to
 * standard output. Lookups go through find, and a missing key is answered with the shared m_empty
 * element, so callers get a reference in either case and test it with isNull. addClassicalRecords
 * turns the records of a classical table into elements and stores them through add, like any other
 * caller.
 */
#include "mrsid/kit/metadata_database.h"

#include "mrsid/kit/classical_metadata.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace Nimbrel {

MetadataDatabase::~MetadataDatabase() = default;

// Nothing is replaced: a key already present gains a further element, which getNth can reach.
void MetadataDatabase::add(const std::string& key, const MetadataElement& element)
{
    // A hint at the end of the equal range keeps equal keys in the order added.
    m_elements.emplace_hint(m_elements.upper_bound(key), key, element);
}

MetadataDatabase::Iterator MetadataDatabase::find(const char* key) const
{
    // lower_bound stops at the first key not less than the one asked for, which may be a different
    // key, hence the comparison. Among equal keys it is the one added first.
    const auto at = m_elements.lower_bound(key);
    return at != m_elements.end() && at->first == key ? at : m_elements.end();
}

const MetadataElement& MetadataDatabase::getElement(const char* key) const
{
    const auto at = find(key);
    return at == m_elements.end() ? m_empty : at->second;
}

const MetadataElement& MetadataDatabase::getNth(const char* key, int32_t n) const
{
    auto at = find(key);
    if (at == m_elements.end())
        return m_empty;
    // n counts from 0 in the order added; 0 or a negative n stays on the first.
    for (int32_t i = 0; i < n; ++i)
        ++at;
    return at->second;
}

bool MetadataDatabase::contains(const char* key) const
{
    // An element that is stored but null counts as absent.
    return !getElement(key).isNull();
}

bool MetadataDatabase::includesKeys(const MetadataDatabase& other) const
{
    // Both sides are sorted, so one walk in step is enough. Values are not compared, and an empty
    // other is always included.
    auto mine = m_elements.begin();
    auto theirs = other.m_elements.begin();
    while (theirs != other.m_elements.end()) {
        // Once our key is past theirs, no later one can match, so the key is missing here.
        if (mine == m_elements.end() || theirs->first < mine->first)
            return false;
        if (mine->first < theirs->first) {
            ++mine;
        } else {
            // A match uses up one element on both sides, so a key held twice in the other must be
            // held twice here: A, B does not include A, A.
            ++mine;
            ++theirs;
        }
    }
    return true;
}

std::vector<std::string> MetadataDatabase::getKeys() const
{
    std::vector<std::string> keys;
    // upper_bound jumps over the remaining elements of the same key, so each key is listed once,
    // in ascending order.
    for (auto at = m_elements.begin(); at != m_elements.end(); at = m_elements.upper_bound(at->first))
        keys.push_back(at->first);
    return keys;
}

void MetadataDatabase::printKeys() const
{
    for (const std::string& key : getKeys())
        std::cout << key << '\n';
}

namespace {

void dumpValue(const MetadataValue& value)
{
    switch (value.getType()) {
    // Widened because a stream would print a uint8_t as a character; the signed byte below does go
    // out as a character.
    case kTypeByte: std::cout << static_cast<unsigned>(value.asUint8()); break;
    case kTypeSByte: std::cout << static_cast<char>(value.asInt8()); break;
    case kTypeShort: std::cout << value.asUint16(); break;
    case kTypeLong: std::cout << value.asUint32(); break;
    case kTypeSShort: std::cout << value.asInt16(); break;
    case kTypeSLong: std::cout << value.asInt32(); break;
    case kTypeFloat: std::cout << static_cast<float>(value.toDouble()); break;
    case kTypeDouble: std::cout << value.asDouble(); break;
    default: break;
    }
}

// Only the first row is written; a row shorter than the width (possible only for an
// element read from a byte stream) ends the values early.
void dumpElementValues(const MetadataElement& element)
{
    const int32_t width = element.getDimensions().getWidth();
    const MetadataElement::Row& row = element.getEntry(0);
    const int32_t available = std::min<int32_t>(width, static_cast<int32_t>(row.size()));
    for (int32_t i = 0; i < available; ++i) {
        // A new heading starts every ten values: a width of 12 gives "0 to 9" and "10 to 11".
        if (i % 10 == 0)
            std::cout << "\n\t Values( " << i << " to " << std::min(i + 9, width - 1) << " ):  ";
        dumpValue(row[static_cast<size_t>(i)]);
        std::cout << ' ';
    }
}

bool hasFirstValue(const MetadataElement& element)
{
    // The row count is tested first, so row 0 is fetched only when it exists. Callers ask this
    // before they touch firstValue().
    return element.getNumRows() > 0 && !element.getEntry(0).empty();
}

}  // namespace

void MetadataDatabase::dump() const
{
    for (const auto& [key, element] : m_elements) {
        std::cout << "Key: " << key << "\n\t--- " << element.getDimensions().getWidth()
                  << " Value(s): ";
        // An element without values gets the unknown type.
        const int32_t type = hasFirstValue(element) ? element.firstValue().getType() : kTypeUnknown;
        // For text only the first string is written, whatever the width.
        if (type == kTypeAscii) {
            std::cout << element.firstValue().asString() << "\n\t--- Type: " << "ascii string"
                      << '\n';
        } else if (isValueType(type)) {
            dumpElementValues(element);
            std::cout << "\n\t--- Type: " << metadataTypeName(type) << '\n';
        }
        std::cout << '\n';
    }
}

void MetadataDatabase::dumpElement(const char* key) const
{
    const MetadataElement& element = getElement(key);
    // The name is fetched before the null test below, so an element without values must pass
    // through the unknown type here.
    const char* name =
        metadataTypeName(hasFirstValue(element) ? element.firstValue().getType() : kTypeUnknown);
    const int32_t width = element.getDimensions().getWidth();
    const int32_t height = element.getDimensions().getHeight();
    std::cout << "Key: " << key;
    if (element.isNull()) {
        std::cout << " --- No Properties Available\n";
        return;
    }
    // 1 is a single value, 2 an array shown with its width, 3 a table shown with width and height.
    switch (element.getDimensionality()) {
    case 1: std::cout << " --- Value Type: " << name; break;
    case 2: std::cout << " --- Value Type: " << name << " [" << width << "]"; break;
    case 3:
        std::cout << " --- Value Type: " << name << " [" << width << "][" << height << "]";
        break;
    default: std::cout << " --- No Properties Available"; break;
    }
    std::cout << '\n';
}

namespace {

void setFromRecord(MetadataValue& value, const ClassicalTagRecord& record, int32_t index)
{
    const auto at = static_cast<size_t>(index);
    // The type decides how the untyped values array is read, so it must match what the record
    // really holds; text comes from the separate strings array. Another type leaves the value as
    // it was.
    switch (record.type) {
    case kTypeByte: value.setUint8(static_cast<const uint8_t*>(record.values)[at]); break;
    case kTypeSByte: value.setInt8(static_cast<const int8_t*>(record.values)[at]); break;
    case kTypeShort: value.setUint16(static_cast<const uint16_t*>(record.values)[at]); break;
    case kTypeSShort: value.setInt16(static_cast<const int16_t*>(record.values)[at]); break;
    case kTypeLong: value.setUint32(static_cast<const uint32_t*>(record.values)[at]); break;
    case kTypeSLong: value.setInt32(static_cast<const int32_t*>(record.values)[at]); break;
    case kTypeFloat: value.setFloat(static_cast<const float*>(record.values)[at]); break;
    case kTypeDouble: value.setDouble(static_cast<const double*>(record.values)[at]); break;
    case kTypeAscii: value.setString(record.strings[at]); break;
    default: break;
    }
}

}  // namespace

void MetadataDatabase::addClassicalRecords(const ClassicalMetadataTable& table)
{
    // The loop passes over the first and the last record, so a table needs three before there is
    // one to add.
    if (table.count < 3)
        return;
    for (int32_t r = 1; r < table.count - 1; ++r) {
        const ClassicalTagRecord& record = table.records[r];
        int32_t numDims = 0;
        int32_t dims[kClassicalMaxDims] = {};
        classicalMetadataGetDims(&table, record.name, &numDims, dims);
        // A record without dimensions holds one value: a single-value element.
        const int32_t width = numDims >= 1 ? dims[0] : 1;
        const int32_t height = numDims >= 2 ? dims[1] : 1;
        // One dimension of 12 gives 2 and one of 1 gives 1; 4 by 3 gives 3, while 4 by 1 is again
        // an array, 2.
        int32_t dimensionality = 1;
        if (numDims == 1)
            dimensionality = width == 1 ? 1 : 2;
        else if (numDims == 2)
            dimensionality = height == 1 ? 2 : 3;
        MetadataElement element(record.name, dimensionality, width, height);
        // A record with neither array is still added, at its full size but with no values set.
        const bool hasValues = record.values != nullptr || record.strings != nullptr;
        for (int32_t y = 0; y < height && hasValues; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                // Values lie row by row: with width 4, column 2 of row 1 is value 6. Cells at or
                // past numValues are left as the element was built.
                const int32_t index = y * width + x;
                if (index < record.numValues)
                    setFromRecord(element.getEntry(y)[static_cast<size_t>(x)], record, index);
            }
        }
        add(record.name, element);
    }
}

}  // namespace Nimbrel
