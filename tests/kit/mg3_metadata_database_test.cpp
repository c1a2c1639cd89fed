// The classical metadata packet of forged generation 3 images read into the kit's
// metadata database, the generation and version probe, and the pixel fill.

#include "mg3_meta_fixtures.h"
#include "mrsid/kit/compat_file_streams.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/mg3_classical_metadata.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_compat_copy.h"
#include "mrsid/nb_lib_mg3kernel/mg3_container.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_metadata_database.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace Nimbrel;
using namespace Mg3MetaFixtures;
using PixaTest::forgeImageInfo;
using PixaTest::MemoryKernelStream;
using PixaTest::Mg3Forge;

namespace {

// Forged bytes opened as far as image 0. The declaration order matters, as each member is
// constructed from the one above it. The image is constructed before the container is opened, but
// init runs only after a successful open, so status holds the first failure and has to be checked
// before the image is used.
struct OpenedImage {
    explicit OpenedImage(Bytes bytes) : stream(std::move(bytes)), container(stream), image(container, 0, false)
    {
        status = container.open();
        if (status == 0)
            status = image.init();
    }
    MemoryKernelStream stream;
    Mg3StreamContainer container;
    Mg3Image image;
    int32_t status;
};

Bytes doubles(std::initializer_list<double> values)
{
    Bytes out;
    for (const double value : values)
        putDouble(out, value);
    return out;
}

Bytes longs(std::initializer_list<uint32_t> values)
{
    Bytes out;
    for (const uint32_t value : values)
        put32(out, value);
    return out;
}

// Stores the block under key 1, 0, 0, the one the database looks for, next to a minimal 16 x 16
// header. The block is not checked here, so damaged ones pass through as they are.
Bytes imageWithClassical(const Bytes& block)
{
    return Mg3Forge().header(forgeImageInfo(0, 16, 16, 1)).metadata(1, 0, 0, block).bytes();
}

// Turns a throw into text that can be compared. A run that throws nothing gives "no exception",
// which matches no expected message, and a null message becomes an empty string instead of
// reaching std::string. Exceptions of other types pass through to the test framework.
std::string messageOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const Exception& error) {
        return error.getMessage() ? error.getMessage() : "";
    }
    return "no exception";
}

}  // namespace

TEST(Mg3MetadataDatabase, HoldsTheClassicalRecordsAsTypedElements)
{
    const Bytes block = classicalBlock({
        somRecord(),
        {"IMAGE::XY_ORIGIN", 7, {2}, 2, doubles({500000.0, 4000000.0})},
        {"IMAGE::BITS_PER_SAMPLE", 2, {}, 1, {0, 8}},
        {"IMAGE::USER_TABLE", 3, {2, 2}, 4, longs({1, 2, 3, 4})},
        {"IMAGE::NAME", 5, {1}, 1, {'o', 'r', 't', 'h', 'o', 0}},
        eomRecord(),
    });
    OpenedImage opened(imageWithClassical(block));
    ASSERT_EQ(opened.status, 0);
    Mg3ImageMetadata metadata(opened.image);
    const MetadataDatabase& database = *metadata.getDatabase();
    // The database refers to the caller's image itself, not to a copy, so the image has to outlive
    // it.
    EXPECT_EQ(&static_cast<const Mg3MetadataDatabase&>(database).image(), &opened.image);
    // Six records went in, but the SOM and EOM markers are not counted as elements.
    EXPECT_EQ(database.count(), 4);

    const MetadataElement& single = database.getElement("IMAGE::BITS_PER_SAMPLE");
    // The dimensionality is one more than the number of dimensions in the record: none gives 1,
    // {2} gives 2 and {2, 2} gives 3.
    EXPECT_EQ(single.getDimensionality(), 1);
    EXPECT_EQ(single.firstValue().asUint16(), 8);
    const MetadataElement& array = database.getElement("IMAGE::XY_ORIGIN");
    EXPECT_EQ(array.getDimensionality(), 2);
    EXPECT_EQ(array.getEntry(0)[1].asDouble(), 4000000.0);
    const MetadataElement& table = database.getElement("IMAGE::USER_TABLE");
    EXPECT_EQ(table.getDimensionality(), 3);
    // The four values fall into rows of two, {1, 2} and {3, 4}, so entry 1 starts with 3.
    EXPECT_EQ(table.getEntry(1)[0].asUint32(), 3u);
    EXPECT_TRUE(metadata.contains("IMAGE::NAME"));
    EXPECT_FALSE(metadata.contains("IMAGE::SOM"));
}

// Here the block comes from the library's own writer instead of the hand-built layout, so writer
// and reader are checked against each other.
TEST(Mg3MetadataDatabase, ReadsThePacketTheBlockWriterWrote)
{
    MG3ClassicalMetadata table;
    const double origin[2] = {1.5, -2.5};
    const int32_t dims[1] = {2};
    ASSERT_GE(classicalMetadataAddTag(&table, "IMAGE::XY_ORIGIN", 7, 1, dims, origin), 0);
    CompatStream* scratch = openScratchCompatStream();
    ASSERT_NE(scratch, nullptr);
    // The return value is the number of bytes written, which sizes the buffer for reading the
    // block back.
    const int32_t size = table.write(*scratch);
    ASSERT_GT(size, 0);
    Bytes block(static_cast<std::size_t>(size));
    // Writing leaves the position behind the block, so the stream has to be rewound before the
    // read.
    ASSERT_TRUE(scratch->seek(0, kSeekFromStart));
    ASSERT_TRUE(scratch->read(block.data(), uint32_t(size)));
    closeScratchCompatStream(scratch);

    OpenedImage opened(imageWithClassical(block));
    ASSERT_EQ(opened.status, 0);
    Mg3MetadataDatabase database(opened.image);
    EXPECT_EQ(database.count(), 1);
    EXPECT_EQ(database.getElement("IMAGE::XY_ORIGIN").getEntry(0)[1].asDouble(), -2.5);
}

TEST(Mg3MetadataDatabase, WithoutAPacketIsEmpty)
{
    // The packet is the one of key 1, 0, 0: other keys and other images' keys are not it.
    OpenedImage opened(Mg3Forge()
                           .header(forgeImageInfo(0, 16, 16, 1))
                           .metadata(1, 0, 1, classicalBlock({somRecord(), eomRecord()}))
                           .metadata(2, 0, 0, {1, 2, 3})
                           .bytes());
    ASSERT_EQ(opened.status, 0);
    Mg3MetadataDatabase database(opened.image);
    EXPECT_TRUE(database.isEmpty());
    // A pointer that is not null and is not used as a stream; it shows that the call itself sets
    // the pointer to null when there is no packet. The result 0 means that a missing packet is no
    // error.
    CompatStream* stream = reinterpret_cast<CompatStream*>(&opened);
    EXPECT_EQ(database.openClassicalPacket(stream), 0);
    EXPECT_EQ(stream, nullptr);
}

TEST(Mg3MetadataDatabase, ADamagedPacketThrowsTheReadingError)
{
    const Bytes good = classicalBlock({somRecord(), {"IMAGE::X", 3, {}, 1, longs({5})}, eomRecord()});
    Bytes truncated = good;
    // Twenty bytes hold the version (4), the record length (4), the name (10) and its zero byte,
    // and then break off one byte into the type field.
    truncated.resize(20);
    // The records are sound; the major version 2 alone makes the block unreadable.
    const Bytes newer = classicalBlock({somRecord(), eomRecord()}, 2);
    // Eleven dimensions of 1 still multiply to the count of 1, so it is the number of dimensions
    // that is refused.
    Bytes eleven = classicalBlock({somRecord(), {"IMAGE::X", 3, std::vector<int32_t>(11, 1), 1, longs({5})}, eomRecord()});
    const Bytes damaged[] = {truncated, newer, eleven, {}};
    for (const Bytes& block : damaged) {
        OpenedImage opened(imageWithClassical(block));
        // The image opens in spite of the damage, which shows only when the metadata is read.
        ASSERT_EQ(opened.status, 0);
        EXPECT_EQ(messageOf([&] { Mg3ImageMetadata metadata(opened.image); }),
                  "[4][2423]Error reading Classical Metdata Packet.")
            << block.size();
    }
    // Two packets of the key are no single packet.
    OpenedImage twice(Mg3Forge()
                          .header(forgeImageInfo(0, 16, 16, 1))
                          .metadata(1, 0, 0, good)
                          .metadata(1, 0, 0, good)
                          .bytes());
    ASSERT_EQ(twice.status, 0);
    EXPECT_EQ(messageOf([&] { Mg3MetadataDatabase database(twice.image); }),
              "[4][2423]Error reading Classical Metdata Packet.");
}

// Each row gives a file's bytes, the expected result and the version bytes expected afterwards.
// Generation 3 gives 10 and all four bytes; generation 1 gives 0 and a fourth byte of 0, although
// the file holds 7 there. Generation 2 gives -1 and clears the version, while a missing signature
// or a short file gives -1 and leaves the caller's bytes alone.
TEST(Mg3VersionProbe, TellsTheGenerationAndVersion)
{
    PixaTest::TemporaryFolder folder;
    struct Row {
        const char* what;
        std::string bytes;
        int32_t result;
        std::array<uint8_t, 4> version;
    };
    // The explicit lengths are needed because the strings contain a zero byte or could. The
    // literal after \x03 is split because a to d are hex digits and would be taken into the
    // escape.
    const Row rows[] = {
        {"generation 3", std::string("msid\x03\x00\x1aqxyz", 10), 10, {3, 0, 26, 'q'}},
        {"generation 1", std::string("msid\x01\x02\x05\x07", 8), 0, {1, 2, 5, 0}},
        {"generation 2", std::string("msid\x02\x01\x01\x01", 8), -1, {0, 0, 0, 0}},
        {"no signature", "MSID\x03" "abcd", -1, {9, 9, 9, 9}},
        {"short file", "ms", -1, {9, 9, 9, 9}},
    };
    for (const Row& row : rows) {
        const std::string path = folder.path() + "/probe.sid";
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the probe. Opening it also truncates what the previous row left.
        std::ofstream(path, std::ios::binary) << row.bytes;
        // Set to 9 anew for each row, so bytes the probe did not touch can be told from bytes it
        // cleared.
        uint8_t version[4] = {9, 9, 9, 9};
        EXPECT_EQ(probeMrsidFileVersion(FileSpecification(path), version), row.result) << row.what;
        EXPECT_EQ((std::array<uint8_t, 4>{version[0], version[1], version[2], version[3]}), row.version)
            << row.what;
    }
    uint8_t version[4];
    // A file that cannot be opened throws, unlike one that is merely too short, which returns -1.
    EXPECT_EQ(messageOf([&] { probeMrsidFileVersion(FileSpecification(folder.path() + "/none.sid"), version); }),
              "[4][4003]Cannot open file.");

    // A closed stream is reopened by its name; one never opened cannot be.
    const std::string path = folder.path() + "/probe.sid";
    std::ofstream(path, std::ios::binary) << std::string("msid\x03\x00\x1ap", 8);
    CompatFileStream closed(FileSpecification(path), "rb");
    ASSERT_TRUE(closed.close());
    EXPECT_EQ(probeMrsidVersion(closed, version), 10);
    EXPECT_EQ(version[3], 'p');
    // Built without a file name, so there is nothing to reopen.
    CompatFileStream never;
    EXPECT_EQ(messageOf([&] { probeMrsidVersion(never, version); }), "[4][4009]Cannot open stream.");
}

TEST(Mg3FillPixelColor, FillsEveryWholePixel)
{
    // Byte positions of the three colour values within a pixel: 10 goes to byte 2, 20 to byte 1
    // and 30 to byte 0.
    const int32_t offsets[3] = {2, 1, 0};
    Bytes buffer(14, 0xEE);
    fillPixelColor(buffer.data(), 14, 4, 10, 20, 30, offsets);
    // Three whole pixels, the last one included; the fourth byte of each and the two
    // bytes of the partial pixel stay.
    EXPECT_EQ(buffer, (Bytes{30, 20, 10, 0xEE, 30, 20, 10, 0xEE, 30, 20, 10, 0xEE, 0xEE, 0xEE}));

    // Offset 4 lies outside a 4-byte pixel, whose bytes are 0 to 3. The call then writes nothing
    // at all, not even the two values whose offsets fit, and a pixel size of 0 is ignored in the
    // same way.
    const int32_t outside[3] = {0, 1, 4};
    Bytes untouched(8, 0xEE);
    fillPixelColor(untouched.data(), 8, 4, 1, 2, 3, outside);
    fillPixelColor(untouched.data(), 8, 0, 1, 2, 3, offsets);
    EXPECT_EQ(untouched, Bytes(8, 0xEE));
}
