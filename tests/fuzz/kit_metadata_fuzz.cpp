// The kit's metadata readers over any bytes: encoded elements in both byte orders, and
// classical metadata blocks turned into database elements, sorted, written and read back.
// Counts in the input must never allocate more than the input backs, nor read past it.

#include "mrsid/kit/classical_metadata.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/metadata_database.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using namespace Nimbrel;

void readElement(const std::string& bytes, ByteOrder order)
{
    std::istringstream in(bytes);
    MetadataElement element;
    try {
        element.read(in, order);
    } catch (const Exception&) {
        return;
    }
    // A whole element read back writes the same bytes again.
    std::ostringstream out;
    element.write(out, order);
    MetadataElement again;
    std::istringstream back(out.str());
    again.read(back, order);
    if (element.getNumRows() != again.getNumRows() || std::string(element.getKey()) != again.getKey())
        std::abort();
}

void roundTrip(const ClassicalMetadataTable& table)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    if (classicalMetadataWrite(&table, out) != 0)
        std::abort();
    std::fclose(out);
    FILE* in = fmemopen(buffer, size, "rb");
    ClassicalMetadataTable copy;
    classicalMetadataInit(&copy);
    const int32_t status = classicalMetadataRead(&copy, in);
    std::fclose(in);
    std::free(buffer);
    // Only a table ending in its end record reads back whole.
    if (table.count > 0 && std::string(table.records[table.count - 1].name) == "IMAGE::EOM" &&
        (status != 0 || copy.count != table.count))
        std::abort();
    classicalMetadataFree(&copy);
}

void readBlock(const uint8_t* data, size_t size)
{
    FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!in)
        return;
    ClassicalMetadataTable table;
    classicalMetadataInit(&table);
    classicalMetadataRead(&table, in);
    std::fclose(in);
    MetadataDatabase database;
    try {
        database.addClassicalRecords(table);
    } catch (const Exception&) {
    }
    classicalMetadataSort(&table);
    roundTrip(table);
    classicalMetadataFree(&table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: readElement(rest, BigEndian); break;
    case 1: readElement(rest, LittleEndian); break;
    default: readBlock(data + 1, size - 1); break;
    }
    return 0;
}
