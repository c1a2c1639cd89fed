/*
 * Drives a table of tag records through its calls for adding, renaming, removing, sorting,
 * printing and comparing, and through its form as a block of bytes. A newly set up table already
 * holds the record IMAGE::SOM, so counts and indexes of added tags begin at one. For blocks, one
 * helper captures what the writer puts out, another feeds bytes to the reader, and record() builds
 * records by hand so that their counts can disagree with their data. Calls report failure as
 * negative numbers, and the tests pin the exact number for each cause.
 */
#include "mrsid/kit/classical_metadata.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace Nimbrel;

namespace {

// Ties init and free to a scope, so records are released even when an ASSERT leaves the test
// early. The first test also frees a table by hand before the destructor does, so
// classicalMetadataFree has to accept a second call.
struct Table {
    Table() { classicalMetadataInit(&table); }
    ~Table() { classicalMetadataFree(&table); }
    ClassicalMetadataTable table;
};

const int32_t kOne[1] = {1};

// Adds a record of type 1 with one dimension of length 1. The result is the new record's index, or
// a negative status.
int32_t addByte(ClassicalMetadataTable& table, const char* name, uint8_t value = 1)
{
    return classicalMetadataAddTag(&table, name, 1, 1, kOne, &value);
}

std::vector<std::string> names(const ClassicalMetadataTable& table)
{
    std::vector<std::string> result;
    for (int32_t i = 0; i < table.count; ++i)
        result.emplace_back(table.records[i].name);
    return result;
}

// The table's block, written through a runtime file stream.
std::string blockOf(const ClassicalMetadataTable& table)
{
    // open_memstream sets the buffer and size for good only on flush or close, so the string is
    // built after fclose. The buffer comes from malloc and belongs to the caller, hence free.
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    EXPECT_EQ(classicalMetadataWrite(&table, out), 0);
    std::fclose(out);
    std::string bytes(buffer, size);
    std::free(buffer);
    return bytes;
}

int32_t readBlock(ClassicalMetadataTable& table, const std::string& bytes)
{
    // The cast only satisfies fmemopen's signature: the stream is opened for reading, so the
    // string is not written to.
    FILE* in = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    const int32_t status = classicalMetadataRead(&table, in);
    std::fclose(in);
    return status;
}

// Puts the high byte first whatever the host's byte order: 258 becomes 00 00 01 02.
std::string be32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// One record of a block as the writer lays it out, with any counts.
std::string record(const std::string& name, int32_t type, int32_t numValues, std::vector<int32_t> dims,
                   const std::string& values)
{
    // The leading field is 0 here, while the writer puts 0x1a there for the start record. The
    // reader accepts the zero, as the case of kSom and kEom with status 0 shows. numValues is
    // passed apart from dims so that a test can make the two contradict each other.
    std::string bytes = be32(0) + name + '\0' + be32(static_cast<uint32_t>(type)) +
                        be32(static_cast<uint32_t>(numValues)) + be32(static_cast<uint32_t>(dims.size()));
    for (int32_t d : dims)
        bytes += be32(static_cast<uint32_t>(d));
    return bytes + values;
}

// The length is given because the literal holds zero bytes, which would otherwise end the string
// early.
const std::string kHead("\xff\xd1\0\x01\0\0", 6);
const std::string kSom = record("IMAGE::SOM", 2, 1, {1}, std::string("\0\x01", 2));
const std::string kEom = record("IMAGE::EOM", 2, 1, {1}, std::string("\0\x01", 2));

}  // namespace

TEST(ClassicalMetadata, TableRecords)
{
    Table t;
    EXPECT_EQ(classicalMetadataGetCount(&t.table), 1);
    EXPECT_STREQ(t.table.records[0].name, "IMAGE::SOM");
    EXPECT_EQ(t.table.records[0].type, 2);
    EXPECT_EQ(*static_cast<uint16_t*>(t.table.records[0].values), 1);

    // Tags T1 to T99 join the start record and fill all 100 places. The next one does not fit, and
    // the capacity goes to 200.
    for (int i = 1; i < 100; ++i)
        addByte(t.table, std::string("T").append(std::to_string(i)).c_str());
    EXPECT_EQ(t.table.capacity, 100);
    EXPECT_EQ(addByte(t.table, "T100"), 100);
    EXPECT_EQ(t.table.capacity, 200);

    // Adding a name that exists removes the old record and appends the new one. T5 leaves index 5,
    // the later records move down, and it returns at index 100 with the count still 101.
    EXPECT_EQ(addByte(t.table, "T5", 9), 100);  // replaced and appended
    EXPECT_EQ(classicalMetadataFind(&t.table, "T5"), 100);
    EXPECT_EQ(classicalMetadataGetCount(&t.table), 101);

    // A name may have 100 characters. One more is refused with -1, and the count stays at 102.
    const std::string longest(100, 'n');
    EXPECT_GE(addByte(t.table, longest.c_str()), 0);
    EXPECT_EQ(addByte(t.table, (longest + "n").c_str()), -1);
    EXPECT_EQ(classicalMetadataGetCount(&t.table), 102);

    // A record takes at most two dimensions, so three give -7. With dimensions 3 and 4 the count
    // of values is their product, 12. With none it is 1, and the lengths passed along are ignored.
    const int32_t three[3] = {1, 1, 1};
    const uint8_t values[12] = {};
    EXPECT_EQ(classicalMetadataAddTag(&t.table, "D", 1, 3, three, values), -7);
    const int32_t dims[2] = {3, 4};
    const int32_t at = classicalMetadataAddTag(&t.table, "D", 1, 2, dims, values);
    EXPECT_EQ(t.table.records[at].numValues, 12);
    EXPECT_EQ(t.table.records[classicalMetadataAddTag(&t.table, "Z", 1, 0, dims, values)].numValues, 1);
    // One text is given for three values, and each value gets its own copy, as the differing
    // pointers below show. The array literal lives until the end of the full expression, long
    // enough for the call.
    const int32_t text = classicalMetadataAddTag(&t.table, "S", 5, 1, (const int32_t[]){3}, "abc");
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(t.table.records[text].strings[i], "abc");
    EXPECT_NE(t.table.records[text].strings[0], t.table.records[text].strings[1]);

    // Valid indexes end at count - 1, so count itself is already out of range.
    EXPECT_EQ(classicalMetadataRemoveAt(&t.table, t.table.count), -9);
    // Renaming onto a name in use gives -2 and an unknown source gives -1. Removing by name
    // returns the index the record had.
    EXPECT_EQ(classicalMetadataRename(&t.table, "S", "D"), -2);
    EXPECT_EQ(classicalMetadataRename(&t.table, "nothing", "new"), -1);
    EXPECT_EQ(classicalMetadataRename(&t.table, "S", "S2"), 0);
    EXPECT_EQ(classicalMetadataRemove(&t.table, "S2"), text);
    EXPECT_EQ(classicalMetadataFind(&t.table, "S2"), -1);
    char comment[8] = {};
    EXPECT_EQ(classicalMetadataGetValues(&t.table, "S", comment), -1);
    EXPECT_EQ(classicalMetadataAddTag(nullptr, "x", 1, 1, kOne, values), -6);

    Table other;
    EXPECT_GE(classicalMetadataCopyTag(&other.table, &t.table, "D"), 0);
    // Only the first element starts as 1, so reading 0 there proves the values were copied over
    // it. classicalMetadataGetValues returns 1 on success, not 0.
    uint8_t copied[12] = {1};
    EXPECT_EQ(classicalMetadataGetValues(&other.table, "D", copied), 1);
    EXPECT_EQ(copied[0], 0);
    // A freed table is recognized as such: the check gives -1 and adding gives -4.
    classicalMetadataFree(&other.table);
    EXPECT_EQ(classicalMetadataCheck(&other.table), -1);
    EXPECT_EQ(addByte(other.table, "late"), -4);
}

// In the third case A is added before a but comes out after it, so names that differ only in case
// need not keep the order in which they were added.
TEST(ClassicalMetadata, SortPutsMarkersOutsideAndIgnoresCase)
{
    const std::vector<std::vector<std::string>> cases[] = {
        {{"IMAGE::SOM", "c", "B", "a", "IMAGE::EOM"}, {"IMAGE::SOM", "a", "B", "c", "IMAGE::EOM"}},
        {{"IMAGE::SOM", "x", "X", "IMAGE::EOM"}, {"IMAGE::SOM", "x", "X", "IMAGE::EOM"}},
        {{"b", "IMAGE::EOM", "A", "IMAGE::SOM", "a"}, {"IMAGE::SOM", "a", "A", "b", "IMAGE::EOM"}}};
    for (const auto& c : cases) {
        Table t;
        // Drops the record that init adds, so that the case alone decides where IMAGE::SOM stands
        // before sorting.
        classicalMetadataRemoveAt(&t.table, 0);
        for (const std::string& name : c[0])
            addByte(t.table, name.c_str());
        classicalMetadataSort(&t.table);
        EXPECT_EQ(names(t.table), c[1]);
    }
}

TEST(ClassicalMetadata, BlockOfTheStartRecordAndItsReader)
{
    Table t;
    // The value 1 of type 2 takes two bytes, high byte first. In total 6 + 4 + 10 + 19 + 2 bytes
    // make 41, the last two being the end mark.
    const std::string expected = kHead + std::string("\0\0\0\x1a", 4) + "IMAGE::SOM" + std::string("\0\0\0\0\x02\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x01", 19) + "\xff\xd2";
    EXPECT_EQ(blockOf(t.table), expected);
    EXPECT_EQ(expected.size(), 41u);

    // Each way of breaking a block has its status. In the last case the count and the product
    // agree at 2^30 while hardly any data follows, and the read still has to end with -1. The good
    // block lacks the end mark, so the reader is content once it has IMAGE::EOM.
    const std::pair<std::string, int32_t> cases[] = {
        {"", -1},
        {"\xfe\xd1", -1},
        {std::string("\xff\xd0\0\x01\0\0", 6), -4},
        {std::string("\xff\xd1\0\x02\0\0", 6), -5},
        {kHead + kSom + record("X", 1, 1, {1, 1, 1}, "a") + kEom, -8},
        {kHead + kSom + kEom, 0},
        {kHead + kSom + "\0\0\0\0IMAGE::EO", -1},                                   // a name cut short
        {kHead + kSom + record("T", 5, 2, {2}, std::string("ab\0c", 4)), -1},       // a text cut short
        {kHead + kSom + record("N", 1, 1 << 30, {2}, "ab") + kEom, -1},            // values not the product
        {kHead + kSom + record("N", 1, 1 << 30, {1 << 15, 1 << 15}, "ab") + kEom, -1}};
    for (const auto& [bytes, status] : cases) {
        Table read;
        EXPECT_EQ(readBlock(read.table, bytes), status) << testing::PrintToString(bytes);
    }

    // A failed read keeps the records completed before the fault: KEPT stays, N does not appear.
    // IMAGE::SOM is listed once although both init and the block supply it.
    Table kept;
    EXPECT_EQ(readBlock(kept.table, kHead + kSom + record("KEPT", 7, 1, {1}, std::string(8, '\x40')) +
                                        record("N", 1, 4, {2}, "ab") + kEom),
              -1);
    EXPECT_EQ(names(kept.table), (std::vector<std::string>{"IMAGE::SOM", "KEPT"}));
}

TEST(ClassicalMetadata, RandomTablesReadBackEqual)
{
    // The seed is fixed and the standard defines this generator's output, so a failing round can
    // be repeated.
    std::mt19937 random(124);
    for (int round = 0; round < 50; ++round) {
        Table t;
        const int records = static_cast<int>(random() % 12);
        for (int r = 0; r < records; ++r) {
            // Type 4 is left out because the table has no known layout for it; the printing test
            // shows it as unknown.
            const int32_t types[] = {1, 2, 3, 5, 6, 7, 8, 9, 10};
            const int32_t type = types[random() % 9];
            const int32_t dims[2] = {1 + static_cast<int32_t>(random() % 4), 1 + static_cast<int32_t>(random() % 3)};
            // Room for the largest record: 4 by 3 values of 8 bytes each.
            std::vector<unsigned char> values(4 * 3 * 8);
            for (auto& v : values)
                v = static_cast<unsigned char>(random());
            const std::string text = std::string("text ").append(std::to_string(random()));
            classicalMetadataAddTag(&t.table, std::string("TAG").append(std::to_string(r)).c_str(), type,
                                    static_cast<int32_t>(random() % 3), dims,
                                    type == 5 ? static_cast<const void*>(text.c_str()) : values.data());
        }
        // The reader needs the closing record, which init does not add.
        classicalMetadataAddEndMarker(&t.table);
        Table back;
        ASSERT_EQ(readBlock(back.table, blockOf(t.table)), 0);
        // Comparing the written bytes covers names, types, dimensions and values at once, without
        // a field by field comparison.
        EXPECT_EQ(blockOf(back.table), blockOf(t.table));
    }
}

TEST(ClassicalMetadata, PrintingAndNames)
{
    Table t;
    const int32_t value = -2;
    classicalMetadataAddTag(&t.table, "L", 10, 1, kOne, &value);
    classicalMetadataAddTag(&t.table, "S", 5, 1, (const int32_t[]){2}, "ab");
    classicalMetadataAddTag(&t.table, "R", 4, 1, kOne, &value);
    testing::internal::CaptureStdout();
    classicalMetadataPrint(&t.table);
    classicalMetadataPrintStatus(-9);
    classicalMetadataPrintStatus(-1);
    // A record with several texts prints one row for each, and only the first row carries the
    // index. The unknown type and the two status texts end without a newline, so they run
    // together.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " 0\tTYPE_SHORT\t1\t\tIMAGE::SOM \n 1\tTYPE_SLONG\t-2\t\tL \n"
              " 2\tTYPE_ASCII\tab\tS \n \tTYPE_ASCII\tab\tS \n 3 Error: TYPE UNKNOWN  "
              "Tag # -9MFAIL (and/or MTAG_NOT_FOUND)");
    EXPECT_STREQ(classicalMetadataTypeName(12), "Error: tag_type unknown.");
    EXPECT_STREQ(classicalMetadataTypeName(5), "TYPE_ASCII");
}

TEST(ClassicalMetadata, CompareGeoreference)
{
    Table a, b;
    EXPECT_EQ(classicalMetadataCompareGeoreference(&a.table, &b.table), 0);
    classicalMetadataAddTag(&a.table, "GEO::PCSCitationGeoKey", 5, 1, kOne, "UTM");
    classicalMetadataAddTag(&b.table, "GEO::PCSCitationGeoKey", 5, 1, kOne, "UTM");
    EXPECT_EQ(classicalMetadataCompareGeoreference(&a.table, &b.table), 0);
    // A record present in just one of the tables is enough to make them differ.
    const uint16_t units = 2;
    classicalMetadataAddTag(&a.table, "IMAGE::Z_UNITS", 2, 1, kOne, &units);
    EXPECT_EQ(classicalMetadataCompareGeoreference(&a.table, &b.table), -1);
}
