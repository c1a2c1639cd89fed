/*
 * Builds small files in memory, writes them to the scratch folder and checks what the metadata
 * database and the classical reader make of them. The blocks come from the table's own writer, and
 * the header around them is made by hand so that single parts can be spoiled. Damaged content
 * yields a database with few or no elements, while a stream that cannot be used at all throws.
 */
#include "mrsid/kit/classical_metadata.h"
#include "mrsid/kit/compat_file_streams.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/file_specification.h"
#include "mrsid/kit/mg3_classical_metadata.h"
#include "mrsid/kit/stream_metadata_database.h"

#include "scratch_folder.h"

#include <cstdlib>
#include <functional>

using namespace Nimbrel;

namespace {

std::string be32(uint32_t v)
{
    // The braces build the string from four characters, so zero bytes are kept: be32(60) is 0, 0,
    // 0, 60.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A classical block written by the table's own writer.
std::string blockOf(const std::function<void(ClassicalMetadataTable&)>& fill)
{
    ClassicalMetadataTable table;
    classicalMetadataInit(&table);
    fill(table);
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    classicalMetadataWrite(&table, out);
    // Closing brings buffer and size up to date, so both may be read only after it. The memory
    // comes from malloc and is freed with free.
    std::fclose(out);
    std::string bytes(buffer, size);
    std::free(buffer);
    classicalMetadataFree(&table);
    return bytes;
}

void georeference(ClassicalMetadataTable& table)
{
    const double origin[2] = {500000.0, 4000000.0};
    const int32_t two[1] = {2};
    classicalMetadataAddTag(&table, "IMAGE::XY_ORIGIN", kTypeDouble, 1, two, origin);
    classicalMetadataAddEndMarker(&table);
}

// A generation 2 header with N at 11, the pointer marker at 27 + 12 N, the block offset
// after it, and the block at that offset.
std::string headerWith(uint32_t n, const std::string& block, std::string marker = "\xff\xd0")
{
    std::string bytes(27 + 12 * n, '\x5a');
    bytes.replace(11, 4, be32(n));
    // Skips marker, offset field and three filler bytes. For n = 2 the marker is at 27 + 24 = 51,
    // the offset at 53 and the block at 60. The filler forces a reader to follow the offset.
    const auto offset = static_cast<uint32_t>(bytes.size() + 2 + 4 + 3);
    return bytes + marker + be32(offset) + "pad" + block;
}

class SealedStream : public CompatFileStream {
public:
    using CompatFileStream::CompatFileStream;
    bool isSeekable() const override { return false; }
};

class StreamMetadata : public kit_test::ScratchFolder {
protected:
    // Overwrites the same file each time and destroys the stream of the previous call, so an
    // earlier reference must not be used after it.
    CompatFileStream& open(const std::string& bytes)
    {
        writeFile("a.sid", bytes);
        m_stream = std::make_unique<CompatFileStream>(FileSpecification(path("a.sid")), "rb");
        return *m_stream;
    }

    std::unique_ptr<CompatFileStream> m_stream;
};

}  // namespace

TEST_F(StreamMetadata, FindsTheBlockThroughTheHeader)
{
    const std::string bytes = headerWith(2, blockOf(georeference));
    EXPECT_EQ(bytes.substr(51, 2), "\xff\xd0");
    EXPECT_EQ(bytes.substr(53, 4), be32(60));
    CompatFileStream& stream = open(bytes);
    const StreamMetadataDatabase database(stream);
    EXPECT_EQ(database.count(), 1);
    EXPECT_EQ(database.getElement("IMAGE::XY_ORIGIN").getEntry(0)[1].asDouble(), 4000000.0);
    EXPECT_FALSE(stream.isOpen());
}

TEST_F(StreamMetadata, UnreadableBlocksGiveAnEmptyDatabase)
{
    const std::string good = blockOf(georeference);
    std::string newer = good;
    newer[3] = 2;
    std::string badRecord = blockOf([](ClassicalMetadataTable& table) {
        const int32_t one[1] = {1};
        const uint8_t value = 1;
        for (int i = 1; i < 9; ++i)
            classicalMetadataAddTag(&table, ("TAG" + std::to_string(i)).c_str(), kTypeByte, 1, one, &value);
        // This shape is refused, but the eight tags in front of it have been read by then and stay
        // in the database.
        const int32_t dims[2] = {1, 5};
        const uint8_t five[5] = {};
        classicalMetadataAddTag(&table, "TENTH", kTypeByte, 2, dims, five);
        classicalMetadataAddEndMarker(&table);
    });
    struct Case {
        std::string bytes;
        int32_t count;
        bool closed;
    };
    // The last column tells how far reading got: the stream stays open if the block's marker is
    // not reached or not matched, and is closed once the block itself is read. With n = 0 the
    // block starts at byte 36, so a cut at 40 leaves its marker and two more bytes.
    const Case cases[] = {
        {headerWith(2, good, "\xff\xd1"), 0, false},                       // no pointer marker
        {headerWith(2, "\xff\xd0" + good.substr(2)), 0, false},            // no block marker
        {headerWith(1, newer), 0, true},                                   // major version 2
        {headerWith(0, good).substr(0, 20), 0, false},                     // cut in the header
        {headerWith(0, good).substr(0, 40), 0, true},                      // cut in the block
        {headerWith(3, badRecord), 8, true}};                              // a 1 by 5 tenth record
    for (const Case& c : cases) {
        CompatFileStream& stream = open(c.bytes);
        std::unique_ptr<StreamMetadataDatabase> database;
        EXPECT_NO_THROW(database = std::make_unique<StreamMetadataDatabase>(stream));
        EXPECT_EQ(database->count(), c.count);
        EXPECT_FALSE(database->contains("IMAGE::XY_ORIGIN"));
        EXPECT_EQ(stream.isOpen(), !c.closed);
    }
}

TEST_F(StreamMetadata, UnusableStreamsThrow)
{
    writeFile("a.sid", headerWith(2, blockOf(georeference)));
    SealedStream sealed(FileSpecification(path("a.sid")), "rb");
    try {
        StreamMetadataDatabase database(sealed);
        FAIL() << "no exception";
    } catch (const IOException& e) {
        EXPECT_EQ(e.getKind(), 9);
    }

    CompatFileStream closed(FileSpecification(path("a.sid")), "rb");
    closed.close();
    // A closed stream is no error as long as its file can be opened again.
    const StreamMetadataDatabase reopened(closed);
    EXPECT_EQ(reopened.count(), 1);

    // Reading has closed the stream again, so the next database must reopen it, which fails once
    // the file is gone.
    std::filesystem::remove(path("a.sid"));
    try {
        StreamMetadataDatabase database(closed);
        FAIL() << "no exception";
    } catch (const IOException& e) {
        EXPECT_EQ(e.getKind(), 8);
    }
}

TEST_F(StreamMetadata, ClassicalReaderAnswersBytesConsumedOrItsStatus)
{
    const std::string good = blockOf(georeference);
    CompatFileStream& stream = open(good);
    stream.setByteSwap(true);
    // This reader starts behind the two marker bytes, at the stream's current position, and needs
    // no header.
    ASSERT_TRUE(stream.seek(2, 1));
    MG3ClassicalMetadata table;
    // The result is a byte count, not a position: the two marker bytes skipped above are left out,
    // and two more bytes of the block are not counted.
    EXPECT_EQ(table.read(stream), static_cast<int32_t>(good.size()) - 4);
    EXPECT_EQ(classicalMetadataGetCount(&table.getTable()), 3);
    EXPECT_TRUE(MG3ClassicalMetadata::checkStream(stream));

    // The first six bytes come from a good block, so the refusal must come from the handmade
    // record after them. The name's closing zero is added separately because a literal would drop
    // it.
    const std::string eleven = good.substr(0, 6) + be32(20) + "X" + std::string(1, '\0') + be32(1) + be32(1) + be32(11);
    CompatFileStream& other = open(eleven);
    ASSERT_TRUE(other.seek(2, 1));
    MG3ClassicalMetadata rejected;
    EXPECT_EQ(rejected.read(other), -8);
}
