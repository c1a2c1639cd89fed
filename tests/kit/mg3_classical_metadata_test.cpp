/*
 * Tests how MG3ClassicalMetadata reads, writes and copies its binary block of named records. The
 * helpers put blocks together by hand in big-endian order: four version bytes, a start record, the
 * records under test, an end record and sometimes a terminator. The fixture writes such bytes to a
 * scratch file and opens a stream on it, read fills a table from the stream, and names lists which
 * records were kept. Expected sizes come from the same strings, so a change of layout has to be
 * made in the record helper too.
 */
#include "mrsid/kit/compat_file_streams.h"
#include "mrsid/kit/file_specification.h"
#include "mrsid/kit/mg3_classical_metadata.h"

#include "scratch_folder.h"
#include "thrown_text.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Nimbrel;

namespace {

std::string be32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string be64(uint64_t v)
{
    return be32(static_cast<uint32_t>(v >> 32)) + be32(static_cast<uint32_t>(v));
}

// Copies the bit pattern into an integer first, so that be64 can write the high byte first on any
// host.
std::string bigDouble(double d)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &d, 8);
    return be64(bits);
}

// One record as the block lays it out, header length as the writer computes it.
std::string record(const std::string& name, uint32_t type, int32_t numValues, const std::vector<int32_t>& dims,
                   const std::string& values)
{
    // The header length covers the name, the three 4-byte fields and the dimensions but not the
    // NUL: for "X" with one dimension it is 1 + 12 + 4 = 17, though 18 bytes lie between it and
    // the values.
    std::string bytes = be32(static_cast<uint32_t>(name.size() + 12 + 4 * dims.size())) + name + '\0' +
                        be32(type) + be32(static_cast<uint32_t>(numValues)) +
                        be32(static_cast<uint32_t>(dims.size()));
    for (int32_t d : dims)
        bytes += be32(static_cast<uint32_t>(d));
    return bytes + values;
}

// The explicit lengths here and below keep the zero bytes, at which a plain literal would end.
const std::string kVersion("\0\x01\0\0", 4);
const std::string kSom = record("IMAGE::SOM", 2, 1, {1}, std::string("\0\x01", 2));
const std::string kEom = record("IMAGE::EOM", 2, 1, {1}, std::string("\0\x01", 2));
// Stands where the next record's header length would be.
const std::string kTerminator = be32(0xFFFFFFFF);

class Mg3Classical : public kit_test::ScratchFolder {
protected:
    CompatFileStream& open(const std::string& bytes, const char* mode = "rb")
    {
        // Each call overwrites the same file, so a stream opened earlier in the test shares it.
        // The content is written before the stream opens, because a "w" mode empties the file.
        writeFile("block", bytes);
        m_streams.push_back(std::make_unique<CompatFileStream>(FileSpecification(path("block")), mode));
        return *m_streams.back();
    }

    // Holds pointers so that a reference answered by open stays valid when the vector grows, up to
    // the end of the test.
    std::vector<std::unique_ptr<CompatFileStream>> m_streams;
};

std::vector<std::string> names(const ClassicalMetadataTable& table)
{
    std::vector<std::string> result;
    // A std::string must not be built from a null pointer, so a missing name is listed as empty.
    for (int32_t i = 0; i < table.count; ++i)
        result.emplace_back(table.records[i].name ? table.records[i].name : "");
    return result;
}

}  // namespace

TEST_F(Mg3Classical, ReadsRecordsUpToTheEndRecordAndLeavesTheTerminator)
{
    const std::string origin = record("IMAGE::XY_ORIGIN", 7, 2, {1, 2}, bigDouble(500000.5) + bigDouble(-42.25));
    const std::string block = kVersion + kSom + origin + kEom;
    CompatFileStream& stream = open(block + kTerminator);
    MG3ClassicalMetadata table;
    // The size answered includes the four version bytes and the end record, but not the
    // terminator.
    ASSERT_EQ(table.read(stream), static_cast<int32_t>(block.size()));
    EXPECT_TRUE(stream.getByteSwap());
    EXPECT_EQ(names(table.getTable()), (std::vector<std::string>{"IMAGE::SOM", "IMAGE::XY_ORIGIN", "IMAGE::EOM"}));
    double values[2] = {};
    ASSERT_GE(classicalMetadataGetValues(&table, "IMAGE::XY_ORIGIN", values), 0);
    EXPECT_EQ(values[0], 500000.5);
    EXPECT_EQ(values[1], -42.25);
    uint32_t position = 0;
    ASSERT_TRUE(stream.tell(position));
    // The stream is left exactly at the terminator, which remains for the caller to read.
    EXPECT_EQ(position, block.size());
}

TEST_F(Mg3Classical, RecordCases)
{
    // One character over the limit; substr(1) below gives the longest accepted name of 100.
    const std::string longName(101, 'n');
    struct Case {
        const char* what;
        std::string records;
        int32_t status;  // 0: the whole block's size
        std::vector<std::string> kept;
    };
    // Bad dimension counts end in -8, including 0xFFFFFFFF, which is -1 when signed; other damage
    // ends in -1. A count of 0x10000000 doubles would need 2^31 bytes, so it must be compared with
    // the bytes left before memory is taken. The three-dimensional record is dropped, yet its
    // eight value bytes must still be consumed or the end record would not be found.
    const std::vector<Case> cases = {
        {"three dimensions are read past, not stored",
         record("CUBE", 1, 8, {2, 2, 2}, std::string(8, '\x07')), 0, {"IMAGE::SOM", "IMAGE::EOM"}},
        {"a name that only begins with the end name goes on",
         record("IMAGE::EOMX", 3, 1, {}, be32(9)), 0, {"IMAGE::SOM", "IMAGE::EOMX", "IMAGE::EOM"}},
        {"eleven dimensions", record("X", 1, 1, std::vector<int32_t>(11, 1), "x"), -8, {"IMAGE::SOM"}},
        {"negative dimension count", be32(1) + std::string("X\0", 2) + be32(1) + be32(1) + be32(0xFFFFFFFF), -8,
         {"IMAGE::SOM"}},
        {"a name over 100 characters", record(longName, 1, 1, {}, "x"), -1, {"IMAGE::SOM"}},
        {"a name of 100 characters", record(longName.substr(1), 1, 1, {}, "x"), 0,
         {"IMAGE::SOM", longName.substr(1), "IMAGE::EOM"}},
        {"a count other than the dimensions' product", record("X", 1, 3, {2}, "xyz"), -1, {"IMAGE::SOM"}},
        {"a count past the bytes left", record("X", 7, 0x10000000, {0x10000000}, "12345678"), -1, {"IMAGE::SOM"}},
        {"texts past the bytes left", record("X", 5, 0x7FFFFFFF, {0x7FFFFFFF}, std::string("a\0", 2)), -1,
         {"IMAGE::SOM"}},
        {"records before a failure stay",
         record("A", 1, 1, {}, "a") + record("B", 1, 3, {2}, "xyz"), -1, {"IMAGE::SOM", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string block = kVersion + kSom + c.records + kEom;
        MG3ClassicalMetadata table;
        EXPECT_EQ(table.read(open(block)), c.status ? c.status : static_cast<int32_t>(block.size()));
        // Checked after failures as well: records stored before the bad one stay in the table.
        EXPECT_EQ(names(table), c.kept);
    }
}

TEST_F(Mg3Classical, TextRecordsKeepTheLastText)
{
    const std::string texts = record("USER::NOTE", 5, 2, {2}, std::string("first\0second\0", 13));
    MG3ClassicalMetadata table;
    // The texts differ in length, so the end record is found only if both are read through to
    // their NUL.
    ASSERT_GT(table.read(open(kVersion + kSom + texts + kEom)), 0);
    const int32_t at = classicalMetadataFind(&table, "USER::NOTE");
    ASSERT_GE(at, 0);
    ASSERT_EQ(table.records[at].numValues, 2);
    // The count stays 2, but each slot holds the text read last.
    EXPECT_STREQ(table.records[at].strings[0], "second");
    EXPECT_STREQ(table.records[at].strings[1], "second");
}

TEST_F(Mg3Classical, VersionsAndShortBlocks)
{
    struct Case {
        std::string bytes;
        int32_t status;
    };
    // Version 2 is refused with -5, while ff ff is -1 as a signed number and passes. The others
    // stop inside the version, before the end record, and one byte short of the end record's
    // value.
    const std::vector<Case> cases = {
        {std::string("\0\x02\0\0", 4) + kSom + kEom, -5},
        {std::string("\xff\xff\0\0", 4) + kSom + kEom, static_cast<int32_t>(4 + kSom.size() + kEom.size())},
        {std::string("\0\x01", 2), -1},
        {kVersion + kSom, -1},
        {kVersion + kSom + kEom.substr(0, kEom.size() - 1), -1},
    };
    for (const Case& c : cases) {
        MG3ClassicalMetadata table;
        EXPECT_EQ(table.read(open(c.bytes)), c.status);
    }
}

TEST_F(Mg3Classical, WritesWhatItReads)
{
    MG3ClassicalMetadata table;
    const double origin[2] = {1.5, 2.5};
    const int32_t twoByOne[2] = {2, 1};
    ASSERT_GE(classicalMetadataAddTag(&table, "IMAGE::XY_ORIGIN", 7, 2, twoByOne, origin), 0);
    const int32_t one[1] = {1};
    // A text is passed as a plain pointer with a dimension of 1, and its length does not appear in
    // the dimensions.
    ASSERT_GE(classicalMetadataAddTag(&table, "GEO::NAME", 5, 1, one, "zone 18"), 0);
    CompatFileStream& out = open("", "w+b");
    // Versions, three records with their dimensions and values, the terminator.
    const int32_t expected = 4 + (4 + 11 + 12 + 4 + 2) + (4 + 10 + 12 + 4 + 8) + (4 + 17 + 12 + 8 + 16) +
                             (4 + 11 + 12 + 4 + 2) + 4;
    // Each group is the header length, the name with its NUL, the three 4-byte fields, the
    // dimensions and the values. With versions and terminator that makes 4 + 33 + 38 + 57 + 33 + 4
    // = 169 bytes. The start and end records are supplied by write, as only two tags were added.
    ASSERT_EQ(table.write(out), expected);
    // Closed before the file is read back, so that no bytes are still waiting in the stream's
    // buffer.
    out.close();
    const std::string bytes = readFile("block");
    ASSERT_EQ(bytes.size(), static_cast<size_t>(expected));
    EXPECT_EQ(bytes.substr(bytes.size() - 4), kTerminator);

    MG3ClassicalMetadata back;
    // Reading stops before the 4-byte terminator, hence 165 of the 169 bytes.
    EXPECT_EQ(back.read(open(bytes)), expected - 4);
    // The order is not that of insertion: GEO::NAME was added second but comes first, and the
    // markers enclose both.
    EXPECT_EQ(names(back), (std::vector<std::string>{"IMAGE::SOM", "GEO::NAME", "IMAGE::XY_ORIGIN", "IMAGE::EOM"}));
    double values[2] = {};
    ASSERT_GE(classicalMetadataGetValues(&back, "IMAGE::XY_ORIGIN", values), 0);
    EXPECT_EQ(values[1], 2.5);

    const MG3ClassicalMetadata copy(back);
    EXPECT_EQ(names(copy), names(back));
    MG3ClassicalMetadata assigned;
    assigned = copy;
    EXPECT_EQ(names(assigned), names(back));
}

TEST_F(Mg3Classical, StreamChecksAndUnreadyTables)
{
    CompatFileStream& stream = open(kVersion);
    EXPECT_TRUE(MG3ClassicalMetadata::checkStream(stream));
    EXPECT_TRUE(MG3ClassicalMetadata::checkSeekableStream(stream));
    // A stream that was never given a file fails both checks.
    CompatFileStream unnamed;
    EXPECT_FALSE(MG3ClassicalMetadata::checkStream(unnamed));
    EXPECT_FALSE(MG3ClassicalMetadata::checkSeekableStream(unnamed));

    MG3ClassicalMetadata table;
    // Leaves the table unready for the calls below. Its destructor frees it again at the end of
    // the test, so classicalMetadataFree has to accept a table that is already freed.
    classicalMetadataFree(&table);
    EXPECT_EQ(KitTest::thrownBy([&] { table.read(stream); }),
              "MG3ClassicalMetadata:  [4][2068]Error initializing metadata.");
    EXPECT_EQ(KitTest::thrownBy([&] { MG3ClassicalMetadata copy(table); }),
              "MG3ClassicalMetadata:  Error copying metadata.");
    MG3ClassicalMetadata target;
    // Assignment reports the same failure as copying, but with a status prefix in front of the
    // text.
    EXPECT_EQ(KitTest::thrownBy([&] { target = table; }), "[4][2391]MG3ClassicalMetadata:  Error copying metadata.");
}
