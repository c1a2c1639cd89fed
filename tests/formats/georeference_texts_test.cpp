// Descriptions of coordinate systems built from the datum and system texts.

#include "formats/framework/module_functions.h"
#include "formats_test_util.h"

#include <gtest/gtest.h>

using formats_test::TemporaryFolder;
using formats_test::textOf;

namespace {

// Checks how codes for datums, systems and zones become message numbers, and how the messages are
// joined into one description with a blank between datum and system. Codes outside the known range
// fall back to a message for the unknown instead of failing. The texts come from a catalogue whose
// path is shared state, which the last test changes and sets back.
TEST(GeoreferenceTexts, DatumAndZoneIds)
{
    // Known codes are added to 15110; 7 and -1 lie outside and give the same text as 0.
    const std::pair<int, int> datums[] = {{0, 15110}, {1, 15111}, {4, 15114}, {6, 15116}, {7, 15110}, {-1, 15110}};
    for (auto [code, id] : datums)
        EXPECT_EQ(datumTextId(code), id) << code;
    // Zones 1-138 map to 15399 plus the index, so 107 gives 15506. Indexes 0 and 139 fall back to
    // 15301.
    const std::pair<int, int> zones[] = {{0, 15301}, {1, 15400}, {107, 15506}, {138, 15537}, {139, 15301}};
    for (auto [index, id] : zones)
        EXPECT_EQ(statePlaneZoneTextId(index), id) << index;
}

// Takes a function pointer, so the lambdas passed in must not capture; their auto& parameter
// becomes StringBuffer&.
std::string described(void (*build)(Pixa::StringBuffer&))
{
    Pixa::StringBuffer out;
    build(out);
    EXPECT_EQ(out.encoding(), Pixa::StringBuffer::kMultiByte);
    return textOf(out);
}

TEST(GeoreferenceTexts, DescriptionsJoinDatumAndSystem)
{
    EXPECT_EQ(described([](auto& out) { describeGeographicSystem(out, 4); }), "WGS84 Geographic");
    EXPECT_EQ(described([](auto& out) { describeOtherSystem(out, 9); }),
              "Unknown Datum Unknown Coordinate System");
    EXPECT_EQ(described([](auto& out) { describeZoneSystem(out, 2, 2, 17); }), "NAD83 UTM Zone 17");
    EXPECT_EQ(described([](auto& out) { describeZoneSystem(out, 1, 3, 9999); }),
              "NAD27 State Plane Zone 9999");
    // System 5 has no name here, so only "Zone" and the number follow the datum.
    EXPECT_EQ(described([](auto& out) { describeZoneSystem(out, 1, 5, 4); }), "NAD27 Zone 4");
    EXPECT_EQ(described([](auto& out) { describeZoneVariant(out, 3, 33, 0); }), "WGS72 UTM Zone 33 North");
    EXPECT_EQ(described([](auto& out) { describeZoneVariant(out, 3, 33, 1); }), "WGS72 UTM Zone 33 South");
    // 0 adds North and 1 South; another value leaves the hemisphere out.
    EXPECT_EQ(described([](auto& out) { describeZoneVariant(out, 3, 33, 2); }), "WGS72 UTM Zone 33");
    EXPECT_EQ(described([](auto& out) { describeStatePlaneZone(out, 1, 107); }),
              "NAD27 State Plane South Carolina South (3902)");
    EXPECT_EQ(described([](auto& out) { describeStatePlaneZone(out, 2, 139); }),
              "NAD83 Unknown Coordinate System");
}

TEST(GeoreferenceTexts, PairOfTwoEmptyTextsIsOneBlank)
{
    Pixa::StringBuffer empty(1, "", Pixa::StringBuffer::kAscii);
    Pixa::StringBuffer out;
    formatMessagePair(empty, empty, out);
    EXPECT_EQ(textOf(out), " ");
    // The joining blank and the terminator.
    EXPECT_EQ(out.numBytes(), 2);
}

TEST(GeoreferenceTexts, WithoutCatalogueTheDescriptionIsOneBlank)
{
    TemporaryFolder folder;
    setResourceLibraryPath(folder.file("missing.cat").c_str());
    Pixa::StringBuffer out;
    describeZoneSystem(out, 2, 2, 17);
    // Set back before the check, so that later tests do not look for the missing file.
    setResourceLibraryPath("");
    EXPECT_EQ(textOf(out), " ");
}

}  // namespace
