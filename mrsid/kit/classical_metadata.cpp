/*
 * Keeps tag records in memory and sets up, fills, searches and frees the table that holds them.
 * classicalMetadataInit must come first, because adding and looking up are refused while the state
 * is negative. The live records stay packed at indices 0 to count - 1, with zeroed slots behind
 * them up to capacity. The table owns its names, number blocks and texts through malloc; callers
 * pass in data to be copied and get copies back, except for the name pointer that
 * classicalMetadataGetTagName lends out.
 */
#include "mrsid/kit/classical_metadata.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Nimbrel {

namespace {

constexpr int32_t kGrowth = 100;

// Releases what the record owns and zeroes it, so the slot reads as free. A half-filled record is
// accepted too, since free ignores null pointers.
void freeRecord(ClassicalTagRecord& record)
{
    if (record.strings) {
        for (int32_t i = 0; i < record.numValues; ++i)
            std::free(record.strings[i]);
        std::free(record.strings);
    }
    std::free(record.values);
    std::free(record.name);
    record = ClassicalTagRecord{};
}

char* copyText(const char* text)
{
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

bool sameName(const ClassicalTagRecord& record, const char* name)
{
    return record.name && std::strcmp(record.name, name) == 0;
}

// Compares at most kClassicalMaxName characters, so a 105-character search name matches a
// 100-character record that agrees on the first 100.
bool samePrefix(const ClassicalTagRecord& record, const char* name)
{
    return record.name && std::strncmp(record.name, name, kClassicalMaxName) == 0;
}

int32_t findWhole(const ClassicalMetadataTable* table, const char* name)
{
    for (int32_t i = 0; i < table->count; ++i)
        if (sameName(table->records[i], name))
            return i;
    return MFAIL;
}

// -6 for a null table or argument, -4 for a table that is not ready, else 0.
int32_t precheck(const ClassicalMetadataTable* table, const void* argument = "")
{
    if (!table || !argument)
        return MUNINITIALIZED_POINTER;
    return classicalMetadataCheck(table) == 0 ? MSUCCESS : MMETADATA_NOT_FOUND;
}

// The product of the sizes, or -1 when a size is negative or the product overflows.
int32_t countValues(int32_t numDims, const int32_t* dims)
{
    // Starting at 1 gives a record without dimensions one value. {3, 4} gives 12; {65536, 32768}
    // gives 2147483648, one over the limit, hence -1.
    int64_t product = 1;
    for (int32_t i = 0; i < numDims; ++i) {
        if (dims[i] < 0)
            return -1;
        product *= dims[i];
        if (product > INT32_MAX)
            return -1;
    }
    return static_cast<int32_t>(product);
}

// Works from the record's type and numValues, which must be set first. On failure, what was
// allocated so far stays in the record for the caller to release with freeRecord.
bool storeValues(ClassicalTagRecord& record, const void* values)
{
    const auto n = static_cast<size_t>(record.numValues);
    if (record.type == 5) {
        // calloc leaves unfilled entries null, so a copy that fails halfway can still be freed.
        // One entry is requested for n = 0 because an allocation of size zero may return null,
        // which would look like a failure.
        record.strings = static_cast<char**>(std::calloc(n ? n : 1, sizeof(char*)));
        if (!record.strings)
            return false;
        // Type 5 takes a single text, and each of the n entries gets its own copy of it.
        for (size_t i = 0; i < n; ++i)
            if (!(record.strings[i] = copyText(static_cast<const char*>(values))))
                return false;
        return true;
    }
    const auto size = static_cast<size_t>(classicalValueSize(record.type));
    // Types without a stored size, such as 4, keep values null and still succeed.
    if (size == 0)
        return true;
    record.values = std::malloc(n > 0 ? n * size : 1);
    if (!record.values)
        return false;
    if (n)
        std::memcpy(record.values, values, n * size);
    return true;
}

bool growTable(ClassicalMetadataTable* table)
{
    const int32_t capacity = table->capacity + kGrowth;
    // The result goes to a separate pointer because a failed realloc leaves the old block alive,
    // and the table must still point to it.
    auto* grown = static_cast<ClassicalTagRecord*>(
        std::realloc(table->records, static_cast<size_t>(capacity) * sizeof(ClassicalTagRecord)));
    if (!grown)
        return false;
    for (int32_t i = table->capacity; i < capacity; ++i)
        grown[i] = ClassicalTagRecord{};
    table->records = grown;
    table->capacity = capacity;
    return true;
}

// A marker is a type 2 record with one dimension of size 1 and the value 1. Adding it again moves
// it to the end, since classicalMetadataAddTag first drops the record of the same name.
int32_t addMarker(ClassicalMetadataTable* table, const char* name)
{
    const int32_t dims[1] = {1};
    const uint16_t one = 1;
    return classicalMetadataAddTag(table, name, 2, 1, dims, &one);
}

}  // namespace

int32_t classicalValueSize(int32_t type)
{
    switch (type) {
    case 1: case 8: return 1;
    case 2: case 9: return 2;
    case 3: case 6: case 10: return 4;
    case 7: return 8;
    default: return 0;
    }
}

// Overwrites the struct without freeing earlier contents, so a table in use must go through
// classicalMetadataFree first. The state stays -1 until the first slots exist; if they cannot be
// allocated, the table remains not ready.
void classicalMetadataInit(ClassicalMetadataTable* table)
{
    if (!table)
        return;
    *table = ClassicalMetadataTable{1, 0, 0, 0, -1, nullptr};
    if (!growTable(table))
        return;
    table->state = 0;
    classicalMetadataAddStartMarker(table);
}

void classicalMetadataFree(ClassicalMetadataTable* table)
{
    if (!table)
        return;
    for (int32_t i = 0; i < table->count; ++i)
        freeRecord(table->records[i]);
    std::free(table->records);
    table->records = nullptr;
    table->count = 0;
    table->capacity = 0;
    table->state = -1;
}

int32_t classicalMetadataCheck(const ClassicalMetadataTable* table)
{
    if (!table)
        return MUNINITIALIZED_POINTER;
    return table->state < 0 ? MFAIL : MSUCCESS;
}

// Appends a record and returns its index, or a negative status. A record of the same name is
// removed first, so names stay unique and the replacement lands at the end, not in the old place.
// The argument checks and the name copy come before that removal, so a failure there leaves the
// table as it was.
int32_t classicalMetadataAddTag(ClassicalMetadataTable* table, const char* name, int32_t type,
                                int32_t numDims, const int32_t* dims, const void* values)
{
    if (!table || !name || !dims || !values)
        return MUNINITIALIZED_POINTER;
    if (numDims < 0 || numDims > 2)
        return MBAD_DIMENSIONS;
    if (classicalMetadataCheck(table) != 0)
        return MMETADATA_NOT_FOUND;
    const int32_t numValues = countValues(numDims, dims);
    if (std::strlen(name) > kClassicalMaxName || numValues < 0)
        return MFAIL;
    char* nameCopy = copyText(name);
    if (!nameCopy)
        return MFAIL;
    for (int32_t at; (at = findWhole(table, name)) >= 0;)
        classicalMetadataRemoveAt(table, at);
    if (table->count == table->capacity && !growTable(table)) {
        std::free(nameCopy);
        return MALL_TAGS_USED;
    }
    ClassicalTagRecord& record = table->records[table->count];
    record = ClassicalTagRecord{};
    record.name = nameCopy;
    record.type = type;
    record.numDims = numDims;
    std::memcpy(record.dims, dims, static_cast<size_t>(numDims) * sizeof(int32_t));
    record.numValues = numValues;
    // count is raised only after the values are stored, so a record that fails here never becomes
    // visible and its slot is free again.
    if (!storeValues(record, values)) {
        freeRecord(record);
        return MFAIL;
    }
    return table->count++;
}

int32_t classicalMetadataAddStartMarker(ClassicalMetadataTable* table)
{
    return addMarker(table, kClassicalStartName);
}

int32_t classicalMetadataAddEndMarker(ClassicalMetadataTable* table)
{
    return addMarker(table, kClassicalEndName);
}

// Success returns the index the record had, so callers must test for a negative value rather than
// for 0.
int32_t classicalMetadataRemove(ClassicalMetadataTable* table, const char* name)
{
    if (const int32_t status = precheck(table, name))
        return status;
    const int32_t at = classicalMetadataFind(table, name);
    if (at < 0)
        return MFAIL;
    classicalMetadataRemoveAt(table, at);
    return at;
}

int32_t classicalMetadataRemoveAt(ClassicalMetadataTable* table, int32_t index)
{
    if (const int32_t status = precheck(table))
        return status;
    if (index < 0 || index >= table->count)
        return MBAD_INDEX;
    freeRecord(table->records[index]);
    // Records move as raw bytes and take their pointers along. With 5 records and index 1, three
    // slide down and slot 4 still duplicates slot 3; clearing it leaves each pointer with one
    // owner. Indices above the removed one drop by one.
    std::memmove(table->records + index, table->records + index + 1,
                 static_cast<size_t>(table->count - index - 1) * sizeof(ClassicalTagRecord));
    table->records[--table->count] = ClassicalTagRecord{};
    return MSUCCESS;
}

// The record keeps its index and values. A new name that is already in the table, the record's own
// included, gives MTAG_EXISTS, which keeps names unique.
int32_t classicalMetadataRename(ClassicalMetadataTable* table, const char* oldName,
                                const char* newName)
{
    if (const int32_t status = precheck(table, oldName ? newName : nullptr))
        return status;
    if (findWhole(table, newName) >= 0)
        return MTAG_EXISTS;
    const int32_t at = findWhole(table, oldName);
    if (at < 0 || std::strlen(newName) > kClassicalMaxName)
        return MFAIL;
    // Copied before the old name is freed, so a failed allocation leaves the record with its name.
    char* copy = copyText(newName);
    if (!copy)
        return MFAIL;
    std::free(table->records[at].name);
    table->records[at].name = copy;
    return MSUCCESS;
}

int32_t classicalMetadataCopyTag(ClassicalMetadataTable* destination,
                                 const ClassicalMetadataTable* source, const char* name)
{
    if (!destination || !source || !name)
        return MUNINITIALIZED_POINTER;
    if (classicalMetadataCheck(destination) != 0 || classicalMetadataCheck(source) != 0)
        return MMETADATA_NOT_FOUND;
    const int32_t at = findWhole(source, name);
    if (at < 0)
        return MFAIL;
    const ClassicalTagRecord& record = source->records[at];
    // classicalMetadataAddTag refuses a null values pointer, so an empty text stands in for
    // records that store nothing.
    const void* values = record.values;
    if (record.type == 5)
        values = record.numValues > 0 ? record.strings[0] : "";
    else if (!values)
        values = "";
    return classicalMetadataAddTag(destination, record.name, record.type, record.numDims,
                                   record.dims, values);
}

int32_t classicalMetadataFind(const ClassicalMetadataTable* table, const char* name)
{
    if (const int32_t status = precheck(table, name))
        return status;
    for (int32_t i = 0; i < table->count; ++i)
        if (samePrefix(table->records[i], name))
            return i;
    return MFAIL;
}

// Writes the matching indices in ascending order and returns how many there are, so indices needs
// room for up to count entries. An empty text answers 0, although strstr would find it in every
// name.
int32_t classicalMetadataFindContaining(const ClassicalMetadataTable* table, const char* text,
                                        int32_t* indices)
{
    if (const int32_t status = precheck(table, text ? static_cast<void*>(indices) : nullptr))
        return status;
    if (!*text)
        return 0;
    int32_t found = 0;
    for (int32_t i = 0; i < table->count; ++i)
        if (std::strstr(table->records[i].name, text))
            indices[found++] = i;
    return found;
}

// A null table is answered with -4 here, ahead of precheck, which would give -6.
int32_t classicalMetadataGetCount(const ClassicalMetadataTable* table)
{
    if (!table)
        return MMETADATA_NOT_FOUND;
    if (const int32_t status = precheck(table))
        return status;
    return table->count;
}

// The pointer belongs to the table and is valid until the record is removed, replaced or renamed
// or the table is freed. Growth moves the records but not the name text.
const char* classicalMetadataGetTagName(const ClassicalMetadataTable* table, int32_t index)
{
    if (precheck(table) != 0 || index < 0 || index >= table->count)
        return nullptr;
    return table->records[index].name;
}

int32_t classicalMetadataGetType(const ClassicalMetadataTable* table, const char* name,
                                 int32_t* type)
{
    if (const int32_t status = precheck(table, name ? static_cast<void*>(type) : nullptr))
        return status;
    const int32_t at = findWhole(table, name);
    if (at < 0)
        return MFAIL;
    *type = table->records[at].type;
    return MSUCCESS;
}

int32_t classicalMetadataGetDims(const ClassicalMetadataTable* table, const char* name,
                                 int32_t* numDims, int32_t* dims)
{
    if (const int32_t status = precheck(table, name && numDims ? static_cast<void*>(dims) : nullptr))
        return status;
    const int32_t at = classicalMetadataFind(table, name);
    if (at < 0)
        return MFAIL;
    const ClassicalTagRecord& record = table->records[at];
    *numDims = record.numDims;
    // classicalMetadataAddTag admits at most two dimensions, so room for two is enough; a record
    // without any leaves dims untouched.
    std::memcpy(dims, record.dims, static_cast<size_t>(record.numDims) * sizeof(int32_t));
    return MSUCCESS;
}

// Success returns the record's index, not 0. The buffer must hold numValues times the value size
// or, for type 5, the first text with its NUL, which is the only text copied. A record without
// stored values leaves the buffer unchanged.
int32_t classicalMetadataGetValues(const ClassicalMetadataTable* table, const char* name,
                                   void* buffer)
{
    if (const int32_t status = precheck(table, name ? buffer : nullptr))
        return status;
    const int32_t at = findWhole(table, name);
    if (at < 0)
        return MFAIL;
    const ClassicalTagRecord& record = table->records[at];
    if (record.type == 5 && record.numValues > 0) {
        std::strcpy(static_cast<char*>(buffer), record.strings[0]);
    } else if (record.values) {
        std::memcpy(buffer, record.values,
                    static_cast<size_t>(record.numValues) *
                        static_cast<size_t>(classicalValueSize(record.type)));
    }
    return at;
}

const char* classicalMetadataTypeName(int32_t type)
{
    static const char* const names[] = {"TYPE_BYTE",  "TYPE_SHORT",  "TYPE_LONG",
                                        "TYPE_RATIONAL", "TYPE_ASCII", "TYPE_FLOAT",
                                        "TYPE_DOUBLE", "TYPE_SBYTE", "TYPE_SSHORT",
                                        "TYPE_SLONG", "TYPE_UNKNOWN"};
    return type >= 1 && type <= 11 ? names[type - 1] : "Error: tag_type unknown.";
}

void classicalMetadataPrintStatus(int32_t status)
{
    static const char* const names[] = {"MSUCCESS", "MFAIL (and/or MTAG_NOT_FOUND)",
                                        "MTAG_EXISTS", "MALL_TAGS_USED", "MMETADATA_NOT_FOUND",
                                        "MVERSION_INCOMPATIBLE", "MUNINITIALIZED_POINTER"};
    // Codes 0 to -6 are negated into an index, so -3 prints MALL_TAGS_USED. A positive number is
    // printed as a record index, such as classicalMetadataAddTag returns.
    if (status <= 0 && status >= -6)
        std::fputs(names[-status], stdout);
    else
        std::printf("Tag # %d", status);
    std::fflush(stdout);
}

}  // namespace Nimbrel
