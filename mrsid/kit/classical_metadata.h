#pragma once
// Classical tag records: named, typed records of up to two dimensions framed by a start
// record "IMAGE::SOM" and an end record "IMAGE::EOM", kept in a table and stored in files
// as one binary block. The functions answer status codes and never throw.

#include <cstdint>
#include <cstdio>

namespace Nimbrel {

constexpr int32_t kClassicalMaxDims = 10;
constexpr int32_t kClassicalMaxName = 100;

// Names of the records that frame a table.
inline constexpr const char* kClassicalStartName = "IMAGE::SOM";
inline constexpr const char* kClassicalEndName = "IMAGE::EOM";

// Status codes.
constexpr int32_t MSUCCESS = 0;
constexpr int32_t MFAIL = -1;
constexpr int32_t MTAG_NOT_FOUND = -1;
constexpr int32_t MTAG_EXISTS = -2;
constexpr int32_t MALL_TAGS_USED = -3;
constexpr int32_t MMETADATA_NOT_FOUND = -4;
constexpr int32_t MVERSION_INCOMPATIBLE = -5;
constexpr int32_t MUNINITIALIZED_POINTER = -6;
constexpr int32_t MBAD_DIMENSIONS = -7;
constexpr int32_t MBAD_BLOCK_DIMENSIONS = -8;
constexpr int32_t MBAD_INDEX = -9;

struct ClassicalTagRecord {
    char* name;           // null for a free slot
    int32_t type;
    int32_t numValues;    // product of the dimensions, 1 when there are none
    int32_t dims[kClassicalMaxDims];
    int32_t numDims;
    void* values;         // numeric values at their stored sizes
    char** strings;       // texts of type 5
};

struct ClassicalMetadataTable {
    uint16_t versionMajor;
    uint16_t versionMinor;
    int32_t count;
    int32_t capacity;
    int32_t state;        // -1 not ready, 0 ready
    ClassicalTagRecord* records;
};

// Bytes one value of the type occupies in a record's storage (0 for types without values).
int32_t classicalValueSize(int32_t type);

void classicalMetadataInit(ClassicalMetadataTable* table);
void classicalMetadataFree(ClassicalMetadataTable* table);
int32_t classicalMetadataCheck(const ClassicalMetadataTable* table);

int32_t classicalMetadataAddTag(ClassicalMetadataTable* table, const char* name, int32_t type,
                                int32_t numDims, const int32_t* dims, const void* values);
int32_t classicalMetadataAddStartMarker(ClassicalMetadataTable* table);
int32_t classicalMetadataAddEndMarker(ClassicalMetadataTable* table);
int32_t classicalMetadataRemove(ClassicalMetadataTable* table, const char* name);
int32_t classicalMetadataRemoveAt(ClassicalMetadataTable* table, int32_t index);
int32_t classicalMetadataRename(ClassicalMetadataTable* table, const char* oldName,
                                const char* newName);
int32_t classicalMetadataCopyTag(ClassicalMetadataTable* destination,
                                 const ClassicalMetadataTable* source, const char* name);

int32_t classicalMetadataFind(const ClassicalMetadataTable* table, const char* name);
int32_t classicalMetadataFindContaining(const ClassicalMetadataTable* table, const char* text,
                                        int32_t* indices);
int32_t classicalMetadataGetCount(const ClassicalMetadataTable* table);
const char* classicalMetadataGetTagName(const ClassicalMetadataTable* table, int32_t index);
int32_t classicalMetadataGetType(const ClassicalMetadataTable* table, const char* name,
                                 int32_t* type);
int32_t classicalMetadataGetDims(const ClassicalMetadataTable* table, const char* name,
                                 int32_t* numDims, int32_t* dims);
int32_t classicalMetadataGetValues(const ClassicalMetadataTable* table, const char* name,
                                   void* buffer);

void classicalMetadataSort(ClassicalMetadataTable* table);
void classicalMetadataPrint(const ClassicalMetadataTable* table);
void classicalMetadataPrintTo(const ClassicalMetadataTable* table, FILE* stream);
void classicalMetadataPrintStatus(int32_t status);
const char* classicalMetadataTypeName(int32_t type);
int32_t classicalMetadataCompareGeoreference(const ClassicalMetadataTable* a,
                                             const ClassicalMetadataTable* b);

// The binary block, most significant byte first.
int32_t classicalMetadataWrite(const ClassicalMetadataTable* table, FILE* stream);
int32_t classicalMetadataRead(ClassicalMetadataTable* table, FILE* stream);

}  // namespace Nimbrel
