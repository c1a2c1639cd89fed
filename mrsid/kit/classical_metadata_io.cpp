/*
 * Turns tag tables into the binary block and back, and also sorts, prints and compares them.
 * Writing passes each record through writeClassicalRecord into a sink; reading checks the marker
 * and version, then readClassicalRecords rebuilds the records from a source through
 * classicalMetadataAddTag. Source and sink hide the stream, so the record code does not depend on
 * FILE. Numbers are most significant byte first in the block and little-endian in memory, so they
 * are reversed on the way. Reading stops at the "IMAGE::EOM" record, so a table needs that record
 * in last place before it is written.
 */
#include "mrsid/kit/classical_metadata_block.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Nimbrel {

namespace {

// Upper-case ASCII comparison, byte by byte.
int compareUpper(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        // toupper is defined only for unsigned char values and EOF, so a negative char must be
        // cast first.
        const int x = std::toupper(static_cast<unsigned char>(*a));
        const int y = std::toupper(static_cast<unsigned char>(*b));
        if (x != y || x == 0)
            return x - y;
    }
}

bool named(const ClassicalTagRecord& record, const char* name)
{
    return record.name && std::strcmp(record.name, name) == 0;
}

int32_t slotOf(const ClassicalMetadataTable* table, const char* name)
{
    for (int32_t i = 0; i < table->count; ++i)
        if (named(table->records[i], name))
            return i;
    return -1;
}

// Swaps whole structs, so the owned pointers travel with their records and nothing is copied or
// freed.
void exchange(ClassicalMetadataTable* table, int32_t a, int32_t b)
{
    std::swap(table->records[a], table->records[b]);
}

void printValue(FILE* out, const ClassicalTagRecord& record, int32_t j)
{
    const auto at = static_cast<size_t>(j);
    const char* name = record.name;
    switch (record.type) {
    case 1: std::fprintf(out, "\tTYPE_BYTE\t%d\t\t%s \n", static_cast<const uint8_t*>(record.values)[at], name); break;
    case 2: std::fprintf(out, "\tTYPE_SHORT\t%d\t\t%s \n", static_cast<const uint16_t*>(record.values)[at], name); break;
    // The stored value is 32 bits wide whatever a long is here.
    case 3: std::fprintf(out, "\tTYPE_LONG\t%ld\t\t%s \n", static_cast<long>(static_cast<const int32_t*>(record.values)[at]), name); break;
    case 5: std::fprintf(out, "\tTYPE_ASCII\t%s\t%s \n", record.strings[at], name); break;
    case 6: std::fprintf(out, "\tTYPE_FLOAT\t%f\t\t%s \n", static_cast<double>(static_cast<const float*>(record.values)[at]), name); break;
    case 7: std::fprintf(out, "\tTYPE_DOUBLE\t%lf\t%s \n", static_cast<const double*>(record.values)[at], name); break;
    case 8: std::fprintf(out, "\tTYPE_SBYTE\t%d\t\t%s \n", static_cast<const int8_t*>(record.values)[at], name); break;
    case 9: std::fprintf(out, "\tTYPE_SSHORT\t%hd\t\t%s \n", static_cast<const int16_t*>(record.values)[at], name); break;
    case 10: std::fprintf(out, "\tTYPE_SLONG\t%ld\t\t%s \n", static_cast<long>(static_cast<const int32_t*>(record.values)[at]), name); break;
    // Types without stored values, such as 4, end here and never touch record.values, which is
    // null for them.
    default: std::fputs(" Error: TYPE UNKNOWN  ", out); break;
    }
}

// Looks at the first value only. Both records must have the same type, since a.type picks the cast
// for both sides. A record without values is unequal even to another empty one.
bool firstValuesEqual(const ClassicalTagRecord& a, const ClassicalTagRecord& b)
{
    if (a.numValues < 1 || b.numValues < 1)
        return false;
    switch (a.type) {
    case 5: return std::strcmp(a.strings[0], b.strings[0]) == 0;
    // Comparing with == makes 0.0 equal to -0.0 and a NaN equal to nothing, which a byte
    // comparison would not.
    case 6: return *static_cast<const float*>(a.values) == *static_cast<const float*>(b.values);
    case 7: return *static_cast<const double*>(a.values) == *static_cast<const double*>(b.values);
    default:
        return std::memcmp(a.values, b.values, static_cast<size_t>(classicalValueSize(a.type))) == 0;
    }
}

class FileSource : public ClassicalByteSource {
public:
    explicit FileSource(FILE* file) : m_file(file) {}
    bool read(void* buffer, size_t count) override
    {
        // A count of 0 succeeds without touching the file, as needed for types without a stored
        // size. The base class's canSupply stays in force, so a short file shows only as a failed
        // read.
        if (count && std::fread(buffer, 1, count, m_file) != count)
            return false;
        m_consumed += count;
        return true;
    }

private:
    FILE* m_file;
};

bool readBig32(ClassicalByteSource& source, int32_t& value)
{
    unsigned char b[4];
    if (!source.read(b, 4))
        return false;
    // Widening to uint32_t first keeps a top byte of 0x80 or more out of an int's sign bit. The
    // bytes 00 00 01 2C give 300.
    value = static_cast<int32_t>(uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]);
    return true;
}

// Bytes up to and including a NUL; false when the source ends first or the text runs
// past the limit.
bool readText(ClassicalByteSource& source, std::string& text, size_t limit = SIZE_MAX)
{
    text.clear();
    for (char c;;) {
        if (!source.read(&c, 1))
            return false;
        if (c == 0)
            return true;
        // Tested after the NUL check, so with a limit of 100 a name of exactly 100 characters
        // passes and the 101st character fails.
        if (text.size() == limit)
            return false;
        text.push_back(c);
    }
}

// Numbers of the block, most significant byte first, into host order at their sizes.
bool readNumbers(ClassicalByteSource& source, int32_t type, int32_t count, std::vector<unsigned char>& out)
{
    const auto size = static_cast<size_t>(classicalValueSize(type));
    out.clear();
    out.reserve(size * static_cast<size_t>(count));
    unsigned char value[8];
    for (int32_t i = 0; i < count; ++i) {
        if (!source.read(value, size))
            return false;
        // The bytes 01 02 become 02 01, which a little-endian host reads as 258.
        std::reverse(value, value + size);
        out.insert(out.end(), value, value + size);
    }
    return true;
}

bool writeAll(FILE* file, const void* bytes, size_t count)
{
    return std::fwrite(bytes, 1, count, file) == count;
}

// Writes the low size bytes of the value, at most 4. For value 1 and size 2 the shifts are 8 and
// 0, giving 00 01.
bool writeBig(FILE* file, uint32_t value, size_t size)
{
    unsigned char b[4];
    for (size_t i = 0; i < size; ++i)
        b[i] = static_cast<unsigned char>(value >> (8 * (size - 1 - i)));
    return writeAll(file, b, size);
}

class FileSink : public ClassicalByteSink {
public:
    explicit FileSink(FILE* file) : m_file(file) {}
    bool write(const void* buffer, size_t count) override { return writeAll(m_file, buffer, count); }

private:
    FILE* m_file;
};

bool writeSinkBig32(ClassicalByteSink& sink, uint32_t value)
{
    const unsigned char b[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    return sink.write(b, 4);
}

}  // namespace

// Puts the start record first and the end record last, then selection-sorts the rest by name,
// ignoring case. EOM, b, SOM, A becomes SOM, b, EOM, A, then SOM, b, A, EOM, and finally SOM, A,
// b, EOM. The table must not be null, and indices taken earlier no longer hold.
void classicalMetadataSort(ClassicalMetadataTable* table)
{
    const int32_t last = table->count - 1;
    if (const int32_t start = slotOf(table, kClassicalStartName); start > 0)
        exchange(table, start, 0);
    // Looked up only now, because the exchange above may have moved the end record out of slot 0.
    if (const int32_t end = slotOf(table, kClassicalEndName); end >= 0 && end != last)
        exchange(table, end, last);
    for (int32_t i = 0; i < last; ++i) {
        if (named(table->records[i], kClassicalStartName))
            continue;
        int32_t smallest = i;
        for (int32_t j = i + 1; j <= last; ++j) {
            // Without this skip the end record, already in the last slot, could be chosen as the
            // smallest name and pulled forward.
            if (named(table->records[j], kClassicalEndName))
                continue;
            if (compareUpper(table->records[j].name, table->records[smallest].name) < 0)
                smallest = j;
        }
        if (smallest != i)
            exchange(table, i, smallest);
    }
}

// Each value gets its own entry, and only a record's first entry carries the index. Records with
// no values print nothing.
void classicalMetadataPrintTo(const ClassicalMetadataTable* table, FILE* stream)
{
    if (classicalMetadataCheck(table) != 0 || !stream)
        return;
    for (int32_t i = 0; i < table->count; ++i) {
        const ClassicalTagRecord& record = table->records[i];
        for (int32_t j = 0; j < record.numValues; ++j) {
            if (j == 0)
                std::fprintf(stream, " %d", i);
            else
                std::fputc(' ', stream);
            printValue(stream, record, j);
            std::fflush(stream);
        }
    }
}

void classicalMetadataPrint(const ClassicalMetadataTable* table)
{
    classicalMetadataPrintTo(table, stdout);
}

// Succeeds when each listed tag is either absent from both tables or present in both with the same
// type and first value. Later values are not compared, and a null or unready table gives MFAIL.
int32_t classicalMetadataCompareGeoreference(const ClassicalMetadataTable* a,
                                             const ClassicalMetadataTable* b)
{
    static const char* const tags[] = {
        "IMAGE::X_RESOLUTION", "IMAGE::Y_RESOLUTION", "IMAGE::Z_RESOLUTION",
        "IMAGE::HORIZONTAL_UNITS", "IMAGE::VERTICAL_UNITS", "IMAGE::Z_UNITS",
        "IMAGE::DATA_TYPE", "IMAGE::BITS_PER_SAMPLE", "GEO::HORIZONTAL_DATUM",
        "GEO::HORIZONTAL_COORDSYSTEMZONE", "GEO::ModelTypeGeoKey",
        "GEO::ProjectedCSTypeGeoKey", "GEO::PCSCitationGeoKey"};
    if (classicalMetadataCheck(a) != 0 || classicalMetadataCheck(b) != 0)
        return MFAIL;
    for (const char* tag : tags) {
        const int32_t inA = slotOf(a, tag);
        const int32_t inB = slotOf(b, tag);
        if (inA < 0 && inB < 0)
            continue;
        if (inA < 0 || inB < 0)
            return MFAIL;
        const ClassicalTagRecord& x = a->records[inA];
        const ClassicalTagRecord& y = b->records[inB];
        // The type tests must come first, because firstValuesEqual reads both sides as x.type.
        // Type 4 and types outside 1 to 10 count as a difference even when both sides agree, since
        // they have no stored value to compare.
        if (x.type != y.type || x.type < 1 || x.type > 10 || x.type == 4 || !firstValuesEqual(x, y))
            return MFAIL;
    }
    return MSUCCESS;
}

// Writes FF D1, two bytes for each version number, the records in table order and FF D2. It adds
// no end record itself, so classicalMetadataAddEndMarker must run after the last other tag. Bytes
// written before a failure stay in the stream.
int32_t classicalMetadataWrite(const ClassicalMetadataTable* table, FILE* stream)
{
    if (!table || !stream)
        return MUNINITIALIZED_POINTER;
    if (classicalMetadataCheck(table) != 0)
        return MMETADATA_NOT_FOUND;
    const unsigned char start[2] = {0xFF, 0xD1};
    const unsigned char end[2] = {0xFF, 0xD2};
    bool ok = writeAll(stream, start, 2) && writeBig(stream, table->versionMajor, 2) &&
              writeBig(stream, table->versionMinor, 2);
    FileSink sink(stream);
    for (int32_t i = 0; ok && i < table->count; ++i)
        ok = writeClassicalRecord(sink, table->records[i]) >= 0;
    return ok && writeAll(stream, end, 2) ? MSUCCESS : MFAIL;
}

// The record's name must not be null. The start record takes 4 bytes of length, 11 of name with
// NUL, 12 for type, value count and dimension count, 4 for its one dimension and 2 for its value,
// 33 in all.
int64_t writeClassicalRecord(ClassicalByteSink& sink, const ClassicalTagRecord& record)
{
    const size_t nameLength = std::strlen(record.name);
    int64_t written = 4 + static_cast<int64_t>(nameLength) + 1 + 12;
    // The stored length covers the name without its NUL, the dimensions and the 12 fixed bytes,
    // but no values: 10 + 4 + 12 = 26 for the start record.
    bool ok = writeSinkBig32(sink, static_cast<uint32_t>(nameLength + 4 * static_cast<size_t>(record.numDims) + 12)) &&
              sink.write(record.name, nameLength + 1) && writeSinkBig32(sink, static_cast<uint32_t>(record.type)) &&
              writeSinkBig32(sink, static_cast<uint32_t>(record.numValues)) &&
              writeSinkBig32(sink, static_cast<uint32_t>(record.numDims));
    for (int32_t d = 0; ok && d < record.numDims; ++d, written += 4)
        ok = writeSinkBig32(sink, static_cast<uint32_t>(record.dims[d]));
    const auto size = static_cast<size_t>(classicalValueSize(record.type));
    for (int32_t i = 0; ok && i < record.numValues; ++i) {
        if (record.type == 5) {
            // Texts carry no length of their own, so the NUL must be written for the reader to
            // find their end.
            const size_t length = std::strlen(record.strings[i]) + 1;
            ok = sink.write(record.strings[i], length);
            written += static_cast<int64_t>(length);
        } else if (size) {
            unsigned char value[8];
            // The bytes are reversed in a local copy, so the record itself keeps host order.
            std::memcpy(value, static_cast<const unsigned char*>(record.values) + size * static_cast<size_t>(i), size);
            std::reverse(value, value + size);
            ok = sink.write(value, size);
            written += static_cast<int64_t>(size);
        }
    }
    return ok ? written : MFAIL;
}

int32_t readClassicalRecords(ClassicalMetadataTable* table, ClassicalByteSource& source,
                             int32_t maxDims)
{
    std::string name;
    std::vector<unsigned char> values;
    std::string text;
    // The end record is added like the others before its name stops the loop. A name already in
    // the table is replaced, as happens to the start record that classicalMetadataInit added.
    do {
        int32_t length = 0, type = 0, numValues = 0, numDims = 0;
        int32_t dims[kClassicalMaxDims] = {};
        if (!readBig32(source, length) || !readText(source, name, kClassicalMaxName) || !readBig32(source, type) ||
            !readBig32(source, numValues) || !readBig32(source, numDims))
            return MFAIL;
        // Must come before the dimensions are read: dims has kClassicalMaxDims entries, so maxDims
        // may be at most 10.
        if (numDims < 0 || numDims > maxDims)
            return MBAD_BLOCK_DIMENSIONS;
        int64_t product = 1;
        for (int32_t d = 0; d < numDims; ++d) {
            if (!readBig32(source, dims[d]))
                return MFAIL;
            // A negative size counts as 0. The product is capped at 2147483648, one above the
            // largest int32_t, which keeps the next multiplication within 64 bits and can never
            // equal numValues.
            product *= dims[d] < 0 ? 0 : dims[d];
            product = std::min<int64_t>(product, INT32_MAX + int64_t{1});
        }
        // The table stores the product of the dimensions: a count that disagrees would
        // be read past that storage.
        if (numValues != product)
            return MFAIL;
        // Every text takes at least its NUL; refuse what the source cannot hold before
        // making room for it.
        const uint64_t width = type == 5 ? 1 : static_cast<uint64_t>(classicalValueSize(type));
        // numValues equals the product here and so is not negative, which makes the unsigned cast
        // exact.
        if (!source.canSupply(width * static_cast<uint64_t>(numValues)))
            return MFAIL;
        if (type == 5) {
            for (int32_t i = 0; i < numValues; ++i)
                if (!readText(source, text))
                    return MFAIL;
        } else if (!readNumbers(source, type, numValues, values)) {
            return MFAIL;
        }
        const void* data = type == 5 ? static_cast<const void*>(text.c_str()) : values.data();
        // An empty vector may return a null data pointer, which classicalMetadataAddTag would
        // refuse.
        if (type != 5 && values.empty())
            data = "";
        classicalMetadataAddTag(table, name.c_str(), type, numDims, dims, data);
    } while (name != kClassicalEndName);
    return MSUCCESS;
}

// The table must have been through classicalMetadataInit, since classicalMetadataAddTag takes
// records only when it is ready. On success the stream stands just after the end record, before
// the closing FF D2.
int32_t classicalMetadataRead(ClassicalMetadataTable* table, FILE* stream)
{
    if (!table || !stream)
        return MUNINITIALIZED_POINTER;
    FileSource source(stream);
    unsigned char marker[2];
    // A first byte other than FF gives MFAIL before the second is read; FF followed by anything
    // but D1 gives MMETADATA_NOT_FOUND.
    if (!source.read(marker, 1) || marker[0] != 0xFF || !source.read(marker + 1, 1))
        return MFAIL;
    if (marker[1] != 0xD1)
        return MMETADATA_NOT_FOUND;
    unsigned char versions[4];
    if (!source.read(versions, 4))
        return MFAIL;
    // Only the major version decides: 00 01 is accepted and 00 02 gives MVERSION_INCOMPATIBLE. The
    // minor version is read just to step over it.
    if (static_cast<int16_t>(versions[0] << 8 | versions[1]) > 1)
        return MVERSION_INCOMPATIBLE;
    // Two is also the most dimensions classicalMetadataAddTag accepts.
    return readClassicalRecords(table, source, 2);
}

}  // namespace Nimbrel
