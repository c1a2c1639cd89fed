/*
 * Tests the metadata database, which keeps elements sorted by key and allows several under one
 * key, together with the ImageMetadata view that forwards to it. Elements are either built by
 * hand, read from bytes or converted from a classical record table by addClassicalRecords. Dump
 * output is captured from stdout and compared as a whole, so spaces and line breaks are part of
 * what is fixed.
 */
#include "mrsid/kit/classical_metadata.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/image_metadata.h"
#include "mrsid/kit/metadata_database.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Nimbrel;

namespace {

// An element made from a key alone already has one row with one unset value, so the value can be
// written straight into that slot.
MetadataElement single(const char* key, const MetadataValue& value)
{
    MetadataElement element(key);
    element.getEntry(0)[0] = value;
    return element;
}

// Ties init and free to a scope, so the records are freed even when an assertion leaves the test
// early.
struct Table {
    Table() { classicalMetadataInit(&table); }
    ~Table() { classicalMetadataFree(&table); }
    ClassicalMetadataTable table;
};

// Gives the tests a way to construct the view over a chosen database, or over none with nullptr.
class Holder : public ImageMetadata {
public:
    explicit Holder(MetadataDatabase* database) : ImageMetadata(database) {}
};

}  // namespace

TEST(MetadataDatabase, MultimapOrderAndLookups)
{
    MetadataDatabase database;
    database.add("A", single("A", MetadataValue(uint8_t{1})));
    database.add("B", single("B", MetadataValue(uint8_t{2})));
    database.add("A", single("A", MetadataValue(uint8_t{3})));
    // count includes duplicates, while getKeys names each key once.
    EXPECT_EQ(database.count(), 3);
    EXPECT_EQ(database.getKeys(), (std::vector<std::string>{"A", "B"}));
    // Elements with equal keys keep the order in which they were added, so the plain lookup finds
    // 1 and index 1 finds 3.
    EXPECT_EQ(database.getElement("A").firstValue().asUint8(), 1);
    EXPECT_EQ(database.getNth("A", 1).firstValue().asUint8(), 3);
    EXPECT_EQ(database.getNth("A", -2).firstValue().asUint8(), 1);
    EXPECT_TRUE(database.getNth("C", 0).isNull());
    // A lookup of an absent key answers a null element and must not insert one; the contains check
    // below would notice.
    const MetadataElement& absent = database.getElement("C");
    EXPECT_TRUE(absent.isNull());
    EXPECT_EQ(absent.getDimensions(), Dimensions(0, 0));
    EXPECT_FALSE(database.contains("C"));
    EXPECT_EQ(database.find("C"), database.end());

    MetadataDatabase order;
    for (const char* key : {"IMAGE::X_RESOLUTION", "a", "IMAGE::X", "B"})
        order.add(key, MetadataElement(key));
    // Keys are ordered by character code: capitals come before small letters, and a key comes
    // before a longer one that begins with it.
    EXPECT_EQ(order.getKeys(), (std::vector<std::string>{"B", "IMAGE::X", "IMAGE::X_RESOLUTION", "a"}));

    MetadataDatabase once;
    once.add("A", MetadataElement("A"));
    MetadataDatabase twice = once;
    twice.add("A", MetadataElement("A"));
    // Duplicates matter: a single "A" does not include two of them, while two include one.
    EXPECT_FALSE(once.includesKeys(twice));
    EXPECT_TRUE(twice.includesKeys(once));
    EXPECT_TRUE(database.includesKeys(once));
    EXPECT_FALSE(once.includesKeys(database));
}

TEST(MetadataDatabase, DumpsAreByteExact)
{
    MetadataDatabase database;
    database.add("IMAGE::X_RESOLUTION", single("IMAGE::X_RESOLUTION", MetadataValue(0.5)));
    // Twenty-five values fill two lines of ten and leave a third with 20 to 24, which shows that
    // the last range is cut to the real end.
    MetadataElement bytes("B", 25);
    for (int i = 0; i < 25; ++i)
        bytes.getEntry(0)[static_cast<size_t>(i)].setUint8(static_cast<uint8_t>(i));
    database.add("B", bytes);
    database.add("T", single("T", MetadataValue("text")));
    testing::internal::CaptureStdout();
    database.dump();
    std::string expected = "Key: B\n\t--- 25 Value(s): ";
    for (int i = 0; i < 25; ++i) {
        if (i % 10 == 0)
            expected += "\n\t Values( " + std::to_string(i) + " to " + std::to_string(std::min(i + 9, 24)) + " ):  ";
        expected += std::to_string(i) + " ";
    }
    expected += "\n\t--- Type: unsigned char\n\n";
    expected += "Key: IMAGE::X_RESOLUTION\n\t--- 1 Value(s): \n\t Values( 0 to 0 ):  0.5 \n\t--- Type: double\n\n";
    // A text stands on the count line itself, without the range heading that even a single number
    // gets.
    expected += "Key: T\n\t--- 1 Value(s): text\n\t--- Type: ascii string\n\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);

    MetadataDatabase table;
    // No values are set in these elements, so the type is reported as Unknown; the dimensions
    // still appear, one bracket for an array and two for a table.
    table.add("IMAGE::INPUT_LUT", MetadataElement("IMAGE::INPUT_LUT", 3, 256));
    table.add("IMAGE::ARRAY", MetadataElement("IMAGE::ARRAY", 4));
    testing::internal::CaptureStdout();
    table.dumpElement("IMAGE::INPUT_LUT");
    table.dumpElement("IMAGE::ARRAY");
    table.dumpElement("ABSENT");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Key: IMAGE::INPUT_LUT --- Value Type: Unknown [3][256]\n"
              "Key: IMAGE::ARRAY --- Value Type: Unknown [4]\n"
              "Key: ABSENT --- No Properties Available\n");
}

TEST(MetadataDatabase, DumpStopsAtShortRows)
{
    // Three values promised, one held: only elements read from bytes can be so.
    std::istringstream in(std::string("\0\0\0\x01\0\0\0\x01\x01\x07\0\0\0\x02K\0\x02\0\0\0\x03\0\0\0\x01", 25));
    MetadataElement element;
    // Big-endian fields in order: one row, one value in it, type 1 with the byte 7, a key length
    // of 2 covering "K" and its NUL, dimensionality 2, width 3 and height 1. The width is stored
    // apart from the row's own length, which is how the two can differ.
    element.read(in, BigEndian);
    MetadataDatabase database;
    database.add("K", element);
    database.add("E", MetadataElement());
    testing::internal::CaptureStdout();
    database.dump();
    // The count and the range come from the promised width, but printing ends with the single
    // value held. The null element shows a count of 0 and no type line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Key: E\n\t--- 0 Value(s): \n"
              "Key: K\n\t--- 3 Value(s): \n\t Values( 0 to 2 ):  7 \n\t--- Type: unsigned char\n\n");
}

TEST(MetadataDatabase, ClassicalRecordsBecomeElements)
{
    Table markers;
    classicalMetadataAddEndMarker(&markers.table);
    MetadataDatabase none;
    none.addClassicalRecords(markers.table);
    // Marker records are not turned into elements, so a table holding nothing else leaves the
    // database empty.
    EXPECT_TRUE(none.isEmpty());

    Table records;
    uint8_t lut[768];
    for (int i = 0; i < 768; ++i)
        lut[i] = static_cast<uint8_t>(i * 7);
    const int32_t lutDims[2] = {3, 256};
    classicalMetadataAddTag(&records.table, "IMAGE::INPUT_LUT", kTypeByte, 2, lutDims, lut);
    const double origin[2] = {10.5, -3.25};
    const int32_t two[1] = {2};
    classicalMetadataAddTag(&records.table, "IMAGE::XY_ORIGIN", kTypeDouble, 1, two, origin);
    const int32_t one[1] = {1};
    const float ratio = 20.0f;
    classicalMetadataAddTag(&records.table, "IMAGE::TARGET_COMPRESSION_RATIO", kTypeFloat, 1, one, &ratio);
    classicalMetadataAddTag(&records.table, "ASCII::COMMENT", kTypeAscii, 1, one, "hello");
    classicalMetadataAddEndMarker(&records.table);
    MetadataDatabase database;
    database.addClassicalRecords(records.table);
    // The four tags are counted, the end marker is not.
    EXPECT_EQ(database.count(), 4);
    const MetadataElement& table = database.getElement("IMAGE::INPUT_LUT");
    // The shape follows the dimensions: {3, 256} becomes a table of dimensionality 3, a single
    // dimension of 2 an array of dimensionality 2, and a single dimension of 1 one value of
    // dimensionality 1.
    ASSERT_EQ(table.getDimensionality(), 3);
    EXPECT_EQ(table.getDimensions(), Dimensions(3, 256));
    // A row holds three values, so row 100, column 2 is byte 302 of the source; 302 * 7 = 2114,
    // which is 66 after the cast to a byte.
    EXPECT_EQ(table.getEntry(100)[2].asUint8(), static_cast<uint8_t>((100 * 3 + 2) * 7));
    const MetadataElement& array = database.getElement("IMAGE::XY_ORIGIN");
    EXPECT_EQ(array.getDimensionality(), 2);
    EXPECT_EQ(array.getEntry(0)[1].asDouble(), -3.25);
    EXPECT_EQ(database.getElement("IMAGE::TARGET_COMPRESSION_RATIO").getDimensionality(), 1);
    EXPECT_STREQ(database.getElement("ASCII::COMMENT").firstValue().asString(), "hello");
}

TEST(MetadataDatabase, RefusedRecordShapesKeepEarlierElements)
{
    struct Case {
        int32_t numDims;
        int32_t dims[2];
        const char* text;
    };
    // The dimensions {0, 1} fail with the same 2405 as a lone 0, while {1, 5} has a real second
    // dimension and fails with 2406.
    const Case cases[] = {{1, {0, 0}, "[4][2405]"}, {2, {0, 1}, "[4][2405]"}, {2, {1, 5}, "[4][2406]"}};
    for (const Case& c : cases) {
        Table records;
        const int32_t one[1] = {1};
        const uint8_t value = 9;
        classicalMetadataAddTag(&records.table, "BEFORE", kTypeByte, 1, one, &value);
        const uint8_t values[5] = {};
        // The classical table accepts the shape; it is refused only when the record is converted.
        ASSERT_GE(classicalMetadataAddTag(&records.table, "BAD", kTypeByte, c.numDims, c.dims, values), 0);
        classicalMetadataAddTag(&records.table, "AFTER", kTypeByte, 1, one, &value);
        classicalMetadataAddEndMarker(&records.table);
        MetadataDatabase database;
        try {
            database.addClassicalRecords(records.table);
            ADD_FAILURE() << "no exception";
        } catch (const InvalidArgumentException& e) {
            EXPECT_NE(std::string(e.getMessage()).find(c.text), std::string::npos) << e.getMessage();
        }
        // Conversion goes record by record without rolling back, so a caller that catches the
        // exception still has the elements before the bad record and none after it.
        EXPECT_TRUE(database.contains("BEFORE"));
        EXPECT_FALSE(database.contains("AFTER"));
    }
}

TEST(ImageMetadata, ForwardsToItsDatabase)
{
    // A view without a database behaves like an empty one, and its begin equals its end.
    const Holder none(nullptr);
    EXPECT_EQ(none.count(), 0);
    EXPECT_TRUE(none.getElement("IMAGE::NO_DITHER").isNull());
    EXPECT_FALSE(none.contains("IMAGE::NO_DITHER"));
    EXPECT_EQ(*none.begin(), *none.end());

    auto* database = new MetadataDatabase;
    database->add("B", single("B", MetadataValue(uint8_t{2})));
    database->add("A", single("A", MetadataValue(uint8_t{1})));
    const Holder holder(database);
    EXPECT_EQ(holder.count(), 2);
    EXPECT_TRUE(holder.contains("A"));
    // begin answers a holder of the iterator, so one * reaches the iterator and a second the
    // element.
    auto at = holder.begin();
    EXPECT_STREQ((**at).getKey(), "A");
    // The postfix step must answer an independent iterator that stays on "A" while the held one
    // moves on to "B".
    const ImageMetadataIterator old = (*at)++;
    EXPECT_STREQ((*old).getKey(), "A");
    EXPECT_STREQ((**at).getKey(), "B");
    ++*at;
    EXPECT_EQ(*at, *holder.end());
    // A view with no keys is included in any other.
    EXPECT_TRUE(holder.includesKeys(none));
    EXPECT_FALSE(none.includesKeys(holder));
}
