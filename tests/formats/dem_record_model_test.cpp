// The DEM record model: records bare or wrapped in lines, the header's fields and range
// checks, the SDTS title, the accuracy record, field forms, saving and the dumps.

#include "dem_test_util.h"
#include "formats/geospatial/dem/dem_fields_p.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <tuple>

using namespace dem_test;

namespace {

// Builds small DEM files, alters their bytes at known offsets, and checks what DemRecordModel
// reads, writes back and prints. Tests that need a grid get it from makeDem in a temporary folder,
// patch fields with putField or withHeaderField, then open the result by path, some by both values
// of the useHandle flag. Whole-model comparisons go through modelText, while saved copies are also
// compared through GDAL's own reading of the values. The tests of field forms and angles need no
// file and run without the tools. REQUIRE_TOOLS has to stand directly in a test body, because
// GTEST_SKIP returns from the function that contains it.
#define REQUIRE_TOOLS()                                   \
    do {                                                  \
        if (!haveTools())                                 \
            GTEST_SKIP() << "GDAL or ImageMagick missing"; \
    } while (false)

// Everything the model reads: the header dump and every profile with its elevations.
std::string modelText(const std::string& path, bool useHandle = true)
{
    // A failed open gives the marker "<invalid>", so two files that both fail compare equal;
    // callers check the expected text against the marker before relying on it.
    DemRecordModel model;
    if (!model.open(path, useHandle))
        return "<invalid>";
    std::string text = model.header()->toText();
    for (int64_t i = 0; i < model.numProfiles(); ++i) {
        DemProfile* p = model.profile(i);
        text += p ? p->toText(true) : "<no profile>";
    }
    return text;
}

// The records of a file as lines: trailing blanks cut when asked, each ended by eol.
std::string rewrapped(const std::string& bytes, bool cutBlanks, const std::string& eol)
{
    // The input must be bare records laid end to end, since it is cut every kRecord bytes. A
    // record of blanks only becomes an empty line when cut: find_last_not_of gives npos, and npos
    // + 1 wraps to 0, so everything is erased. The last record gets a line end too.
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += kRecord) {
        std::string record = bytes.substr(at, kRecord);
        if (cutBlanks)
            record.erase(record.find_last_not_of(' ') + 1);
        out += record + eol;
    }
    return out;
}

// The field starts as question marks, so a byte that writeInt leaves untouched shows up in the
// comparison instead of passing for a blank.
std::string writtenInt(int width, int64_t value)
{
    std::string field(size_t(width), '?');
    DemFields::writeInt(field.data(), 0, width, value);
    return field;
}

// Takes the same question-mark filling as writtenInt; form is the letter D or E for an exponent,
// or F for plain decimals.
std::string writtenReal(int width, int decimals, char form, double value)
{
    std::string field(size_t(width), '?');
    DemFields::writeReal(field.data(), 0, width, decimals, form, value);
    return field;
}

TEST(DemRecords, LineBrokenRecordsReadTheSameAsBareOnes)
{
    // The fixture has a void hole, and the search for the VOID text below makes sure the compared
    // dumps really cover void cells.
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    const DemFixture f = makeDem(folder, "wrap", 147, 147, true, true);
    ASSERT_FALSE(f.dem.empty());
    const std::string bytes = formats_test::readFile(f.dem);
    const std::string expected = modelText(f.dem);
    ASSERT_NE(expected, "<invalid>");
    ASSERT_NE(expected.find("VOID (no data)"), std::string::npos);
    struct Variant {
        const char* name;
        bool cutBlanks;
        const char* eol;
    };
    // The first variant keeps every record at full length plus two bytes; the cut ones give lines
    // of differing lengths, so a record's place can no longer be computed from its number. Line
    // feed and carriage return alone must both count as line ends.
    for (const Variant& v : {Variant{"crlf", false, "\r\n"}, Variant{"cut-crlf", true, "\r\n"},
                             Variant{"cut-lf", true, "\n"}, Variant{"cut-cr", true, "\r"}}) {
        const std::string path = folder.file(std::string(v.name) + ".dem");
        formats_test::writeFile(path, rewrapped(bytes, v.cutBlanks, v.eol));
        EXPECT_EQ(modelText(path), expected) << v.name;
        EXPECT_EQ(modelText(path, false), expected) << v.name;
    }
}

TEST(DemRecords, RealsWithDExponentsInAnyLocale)
{
    // A locale with a decimal comma, where one is installed.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string, because a later setlocale call may overwrite the text its returned
    // pointer refers to.
    const std::string saved = previous ? previous : "C";
    // A failed setlocale returns null and leaves the locale as it was, so where none of these is
    // installed the cases still run, only without a decimal comma.
    for (const char* locale : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, locale))
            break;
    struct Case {
        const char* text;
        double value;
    };
    // Under a decimal comma, a parser that follows the locale would stop at the point and read
    // 1.5d-2 as 1. The cases also cover both letters in both kinds of exponent, a leading plus, a
    // number without a point, and a blank field, which reads as 0.
    for (const Case& c : {Case{"   0.123450000000000D+04", 1234.5}, Case{"1.5d-2", 0.015}, Case{"  -3.0E+01", -30},
                          Case{"+2.5e1", 25}, Case{"     0.0", 0}, Case{"      ", 0}, Case{"  12", 12}}) {
        EXPECT_DOUBLE_EQ(DemFields::readReal(c.text), c.value) << c.text;
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // checks above are EXPECT, not ASSERT, so a failure still reaches this line.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(DemRecords, FieldForms)
{
    // The mantissa lies between 0.1 and 1: 1234.5 is 0.12345 times 10 to the 4. With 15 decimals
    // that takes 21 characters, set to the right of the 24. Zero keeps the exponent +00.
    EXPECT_EQ(writtenReal(24, 15, 'D', 1234.5), "   0.123450000000000D+04");
    EXPECT_EQ(writtenReal(24, 15, 'D', -0.001), "  -0.100000000000000D-02");
    EXPECT_EQ(writtenReal(24, 15, 'D', 0), "   0.000000000000000D+00");
    EXPECT_EQ(writtenReal(12, 6, 'E', 30), "0.300000E+02");
    // One decimal less where the sign needs the room, asterisks where that is not enough.
    EXPECT_EQ(writtenReal(12, 6, 'E', -30), "-0.30000E+02");
    // Minus 30 with six decimals needs 13 characters; dropping one decimal leaves 12, still more
    // than 8.
    EXPECT_EQ(writtenReal(8, 6, 'E', -30), "********");
    EXPECT_EQ(writtenReal(7, 4, 'F', 58.5), "58.5000");
    // The double nearest to -1.005 is slightly closer to zero than that, so two decimals give
    // -1.00, not -1.01.
    EXPECT_EQ(writtenReal(7, 2, 'F', -1.005), "  -1.00");
    // This needs 8 characters. Three decimals would fit in 7, yet the F form gives asterisks: the
    // dropped decimal belongs to the exponent form.
    EXPECT_EQ(writtenReal(7, 4, 'F', 158.5), "*******");
    // The sign counts towards the width, so six characters hold -99999 to 999999, and the void
    // value -32767 fills them exactly.
    EXPECT_EQ(writtenInt(6, 1000000), "******");
    EXPECT_EQ(writtenInt(6, -100000), "******");
    EXPECT_EQ(writtenInt(6, 999999), "999999");
    EXPECT_EQ(writtenInt(6, -99999), "-99999");
    EXPECT_EQ(writtenInt(6, -32767), "-32767");
    EXPECT_TRUE(DemFields::isNumericField("  -12.5"));
    // A blank field is not numeric although readInt and readReal turn it into 0, so isNumericField
    // is what tells an empty field from a stored zero.
    EXPECT_FALSE(DemFields::isNumericField("   "));
    EXPECT_FALSE(DemFields::isNumericField(" 1x"));
    EXPECT_TRUE(DemFields::isBlankField(" \t "));
    EXPECT_EQ(DemFields::readInt("    -7"), -7);
    EXPECT_EQ(DemFields::readInt("      "), 0);
}

TEST(DemRecords, HeaderRangeChecks)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    const DemFixture f = makeDem(folder, "ranges", 146, 147, false, false);
    ASSERT_FALSE(f.dem.empty());
    struct Case {
        size_t offset;
        const char* value;
        bool valid;
    };
    // Each pair of cases sits on either side of a limit. At offset 144, for instance, 4 opens and
    // 5 does not, and an empty field is accepted where a written 0 is refused.
    for (const Case& c : {Case{144, "", true}, Case{144, "4", true}, Case{144, "5", false}, Case{144, "0", false},
                          Case{150, "0", false}, Case{150, "3", false}, Case{150, "2", true}, Case{528, "4", false},
                          Case{528, "0", true}, Case{534, "0", false}, Case{534, "1", true}}) {
        // Read afresh for each case, so that exactly one field differs from the valid fixture and
        // a refusal can only come from that field.
        std::string bytes = formats_test::readFile(f.dem);
        putField(bytes, c.offset, 6, c.value);
        const std::string path = folder.file("range.dem");
        formats_test::writeFile(path, bytes);
        DemRecordModel model;
        EXPECT_EQ(model.open(path, true), c.valid) << c.offset << " '" << c.value << "'";
        // An empty level leaves the file valid but the header without a level, so hasDemLevel
        // follows whether the case wrote anything.
        if (c.valid && c.offset == 144) {
            EXPECT_EQ(model.header()->hasDemLevel(), *c.value != '\0');
        }
        DemFormatCodec codec;
        // The codec must reach the same verdict as the model: 0 for a file it accepts, 2 for one
        // it refuses.
        EXPECT_EQ(codec.identifyFile(formats_test::pathSpecifier(path), nullptr), c.valid ? 0 : 2);
    }
}

TEST(DemRecords, SdtsTitleGivesTheCorner)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    const DemFixture f = makeDem(folder, "sdts", 146, 147, false, false);
    ASSERT_FALSE(f.dem.empty());
    std::string bytes = formats_test::readFile(f.dem);
    const std::string title = "X LAT:: 38 30 0 N LONG:: 122 15 W (SDTS followed by further text";
    // The title is padded to exactly the 144 bytes it replaces; a different length would shift
    // every later header field.
    bytes.replace(0, 144, title + std::string(144 - title.size(), ' '));
    const std::string path = folder.file("sdts-title.dem");
    formats_test::writeFile(path, bytes);
    DemRecordModel model;
    ASSERT_TRUE(model.open(path, false));
    const DemHeaderRecord& h = *model.header();
    ASSERT_TRUE(h.hasCorner());
    EXPECT_EQ(h.cornerLatitude().degrees(), 38);
    EXPECT_EQ(h.cornerLatitude().minutes(), 30);
    EXPECT_NEAR(h.cornerLatitude().seconds(), 0, 1e-9);
    // W makes the degrees negative while the minutes stay positive. The longitude in the title
    // gives no seconds, and they read as 0.
    EXPECT_EQ(h.cornerLongitude().degrees(), -122);
    EXPECT_EQ(h.cornerLongitude().minutes(), 15);
    EXPECT_NEAR(h.cornerLongitude().seconds(), 0, 1e-9);
    // The LAT and LONG part is taken out of the title once it has been read as the corner, and
    // what stood before and after it is joined.
    EXPECT_EQ(h.title(), "X (SDTS followed by further text");
    EXPECT_EQ(h.fileName(), "X (SDTS followed by further text");
    // With free text across these bytes, the fields that otherwise lie there must read as absent
    // and not as pieces of the title.
    EXPECT_TRUE(h.cornerText().empty());
    EXPECT_FALSE(h.hasProcessCode());
    EXPECT_FALSE(h.hasOriginCode());
    EXPECT_EQ(h.fillerCharacter(), ' ');
}

TEST(DemRecords, AccuracyRecordAtTheEnd)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    const DemFixture f = makeDem(folder, "accuracy", 146, 147, false, false);
    ASSERT_FALSE(f.dem.empty());
    std::string bytes = formats_test::readFile(f.dem);
    // This header field announces the accuracy record; without it the header would not say that
    // one follows the profiles.
    putField(bytes, 810, 6, "1");
    std::string typeC(kRecord, ' ');
    // Two groups of five fields, six characters each: an availability code, then four values.
    // Value 0 of the first group is therefore 3 and value 3 is 20.
    const char* fields[] = {"1", "3", "4", "5", "20", "2", "7", "8", "9", "30"};
    for (size_t i = 0; i < 10; ++i)
        putField(typeC, 6 * i, 6, fields[i]);
    const std::string path = folder.file("accuracy-c.dem");
    // Only the added record ends in a line break while those before it are bare, so the reader has
    // to cope with trailing bytes after the last record.
    formats_test::writeFile(path, bytes + typeC + "\r\n");
    DemRecordModel model;
    ASSERT_TRUE(model.open(path, true));
    const DemHeaderRecord& h = *model.header();
    ASSERT_TRUE(h.hasAccuracy());
    EXPECT_TRUE(h.accuracyAvailable(0));
    EXPECT_EQ(h.accuracyValue(0, 0), 3);
    EXPECT_EQ(h.accuracyValue(0, 3), 20);
    // The second availability code is not 1: its values are dropped.
    EXPECT_FALSE(h.accuracyAvailable(1));
    EXPECT_EQ(h.accuracyValue(1, 0), 0);
    EXPECT_EQ(h.accuracyValue(1, 3), 0);
    EXPECT_NE(h.toText().find("Has accuracy code in Record Type C\n"), std::string::npos);
    // The profiles before the record read as before.
    int32_t span = 0;
    int32_t profiles = 0;
    model.gridSize(span, profiles);
    EXPECT_EQ(span, 146);
    EXPECT_EQ(profiles, 147);

    // Saved, the record goes to the end again.
    const std::string copy = folder.file("accuracy-copy.dem");
    ASSERT_TRUE(model.save(copy, false));
    const std::string saved = formats_test::readFile(copy);
    // One header, 147 profiles and the accuracy record, without the line break of the source. Each
    // profile fits one record: 146 elevations of six characters after the first 144 bytes end at
    // byte 1020.
    EXPECT_EQ(saved.size(), size_t(kRecord) * (1 + 147 + 1));
    EXPECT_EQ(saved.substr(saved.size() - kRecord, 30), "     1     3     4     5    20");
}

// Saved, a model reads the same in GDAL: UTM and geographic grids with a void hole, and a
// grid whose elevations count in tenths (z resolution 0.1), where a stored 7 reads as
// 0.699999988 in floats and must be written back as 7.
TEST(DemRecords, SavedModelReadsTheSameInGdal)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    for (const auto& [name, geographic, zResolution] :
         {std::tuple{"save-utm", false, ""}, std::tuple{"save-geo", true, ""},
          std::tuple{"save-tenths", false, "0.100000E+00"}}) {
        const DemFixture f = makeDem(folder, name, 147, 147, geographic, true);
        ASSERT_FALSE(f.dem.empty());
        // An empty resolution means the fixture is used as it is; otherwise a copy with the
        // 12-character field at offset 840 replaced becomes the source.
        const std::string source =
            *zResolution ? withHeaderField(folder, f.dem, std::string(name) + "-z.dem", 840, 12, zResolution) : f.dem;
        const auto original = gdalXyzValues(source, folder.file(std::string(name) + ".xyz"));
        ASSERT_FALSE(original.empty());
        for (bool useHandle : {false, true}) {
            DemRecordModel model;
            ASSERT_TRUE(model.open(source, useHandle));
            const std::string copy = folder.file(std::string(name) + (useHandle ? "-h" : "-s") + "-copy.dem");
            // For the grid in tenths, 0.699999988 divided by 0.1 is just under 7, so cutting the
            // fraction off would store 6; the writer has to round.
            ASSERT_TRUE(model.save(copy, useHandle));
            EXPECT_EQ(gdalXyzValues(copy, folder.file(std::string(name) + "-copy.xyz")), original) << name;
            const std::string bytes = formats_test::readFile(copy);
            EXPECT_EQ(bytes.size(), formats_test::readFile(source).size());
            // The hole's cells are written as the void value.
            EXPECT_NE(bytes.find("-32767"), std::string::npos);
            // Compares the header and profile texts as well, which catches changes that do not
            // show in the cell values GDAL lists.
            EXPECT_EQ(modelText(copy), modelText(source));
        }
    }
}

TEST(DemRecords, Dumps)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    const DemFixture utm = makeDem(folder, "dump-utm", 146, 147, false, true);
    const DemFixture geo = makeDem(folder, "dump-geo", 146, 147, true, false);
    ASSERT_FALSE(utm.dem.empty());
    ASSERT_FALSE(geo.dem.empty());
    DemRecordModel model;
    ASSERT_TRUE(model.open(utm.dem, true));
    const std::string header = model.header()->toText();
    // The size line counts profiles, not cells: one row of 147 profiles, although each profile
    // holds 146 elevations.
    for (const char* line : {"Regular elevation pattern\n", "Ground reference system: UTM\n",
                             "Ground reference system zone: 17\n", "Horizontal units: meters\n",
                             "Elevation units: meters\n", "Number of boundary sides: 4\n", "Corners:\n",
                             "Does not have accuracy code in Record Type C\n",
                             "Horizontal resolution: x = 30, y = 30 meters\n", "Vertical resolution: 1 meters\n",
                             "DEM Size: 1 rows, 147 cols\n", "Horizontal datum: NAD 83\n", "DEM Level: DEM-1\n"})
        EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;
    // Profile 21 crosses the hole (columns 20-40, rows 30-50 from the north).
    const DemProfile* p = model.profile(20);
    ASSERT_TRUE(p);
    const std::string profile = p->toText(true);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // text begins with these lines. Index 20 is printed as column 21.
    EXPECT_EQ(profile.rfind("Profile: row 1, col 21\nNumber of: rows 146, cols 1\nFirst coord: ", 0), 0u) << profile;
    EXPECT_NE(profile.find("VOID (no data)  "), std::string::npos);
    EXPECT_NE(profile.find("Elevations:\n1000.00 (1000)  "), std::string::npos) << profile;
    EXPECT_EQ(p->toText(false).find("Elevations:"), std::string::npos);

    DemRecordModel geographic;
    ASSERT_TRUE(geographic.open(geo.dem, false));
    const std::string geoHeader = geographic.header()->toText();
    EXPECT_NE(geoHeader.find("Ground reference system: geographic (lat/lon)\n"), std::string::npos);
    EXPECT_EQ(geoHeader.find("Ground reference system zone"), std::string::npos);
    // Corners in arc-seconds are shown as angles: the north-west cell's centre lies 1.5"
    // inside 81° W, 40° N.
    EXPECT_NE(geoHeader.find("NW  -80 59' 58.5000\" lon   39 59' 58.5000\" lat\n"), std::string::npos) << geoHeader;
    // A profile starts at its southern end: 145 steps of 3" below 39 59' 58.5" are 435", or 7'
    // 15", which gives 39 52' 43.5".
    EXPECT_NE(geographic.profile(0)->toText(false).find("First coord: -80 59' 58.5000\" lon   39 52' 43.5000\" lat\n"),
              std::string::npos);

    // A header never read and a profile without data give a message instead of failing.
    EXPECT_EQ(DemHeaderRecord().toText(), "DEM Header is not valid");
    EXPECT_EQ(DemProfile(nullptr).toText(true), "DEM Profile is not valid");
}

// Both stored void values, -32767 and -9999, read as void; their neighbours as stored.
TEST(DemRecords, StoredVoidValuesReadAsVoid)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    const DemFixture f = makeDem(folder, "voids", 6, 3, false, false);
    ASSERT_FALSE(f.dem.empty());
    std::string bytes = formats_test::readFile(f.dem);
    // The profiles follow the single header record. In the first one the elevations begin at byte
    // 144, six characters each, so the three fields set below are elevations 0, 1 and 2.
    const size_t firstProfile = kRecord;
    putField(bytes, firstProfile + 144, 6, "-32767");
    putField(bytes, firstProfile + 150, 6, "-9999");
    putField(bytes, firstProfile + 156, 6, "-9998");
    const std::string path = folder.file("voids-marked.dem");
    formats_test::writeFile(path, bytes);
    DemRecordModel model;
    ASSERT_TRUE(model.open(path, true));
    const DemProfile* p = model.profile(0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->elevation(0), kDemVoid);
    EXPECT_EQ(p->elevation(1), kDemVoid);
    // An ordinary elevation is the stored number times the z resolution plus the profile's local
    // datum. One step from -9999 is already ordinary, so the void test has to be exact.
    EXPECT_EQ(p->elevation(2), -9998.0f * model.header()->zResolution() + p->localDatum());
    EXPECT_NE(p->elevation(3), kDemVoid);
}

// A grid turned counterclockwise by 30 degrees: each elevation of a profile lies 30 m
// further along the turned grid, (-30 sin 30, 30 cos 30) from the one before.
TEST(DemRecords, ElementsStepAlongTheTurnedGrid)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    const std::string path = withHeaderField(folder, makeDem(folder, "turned", 6, 3, false, false).dem, "turned-30.dem",
                                             kAngleField, 24, kThirtyDegrees);
    ASSERT_FALSE(path.empty());
    DemRecordModel model;
    ASSERT_TRUE(model.open(path, true));
    DemProfile* p = model.profile(1);
    ASSERT_TRUE(p);
    double x = 0;
    double y = 0;
    // Elements count from 0, so element 2 lies two steps from the first: 30 m to the west and
    // about 51.96 m to the north.
    p->position(2, x, y);
    EXPECT_NEAR(x, p->firstX() - 2 * 15.0, 1e-9);
    EXPECT_NEAR(y, p->firstY() + 2 * 25.98076211353316, 1e-9);
}

TEST(DemRecords, AnglesAndProfileElements)
{
    // 40 degrees are 144000", which leaves 1563.5"; 26 minutes take 1560 of those and 3.5" remain.
    const DemAngle a = DemAngle::fromArcSeconds(145563.5);
    EXPECT_EQ(a.degrees(), 40);
    EXPECT_EQ(a.minutes(), 26);
    EXPECT_NEAR(a.seconds(), 3.5, 1e-9);
    EXPECT_DOUBLE_EQ(a.toArcSeconds(), 145563.5);
    EXPECT_EQ(a.toText(), "40 26' 3.5000\"");
    const DemAngle west = DemAngle::fromDegrees(-122.25);
    EXPECT_EQ(west.degrees(), -122);
    EXPECT_EQ(west.minutes(), 15);
    EXPECT_NEAR(west.toDegrees(), -122.25, 1e-12);
    // This is -80 59' 58.5". Minutes and seconds must count away from zero with the degrees; added
    // as positive amounts they would give -284401.5.
    EXPECT_NEAR(DemAngle::fromArcSeconds(-291598.5).toArcSeconds(), -291598.5, 1e-9);
}

TEST(DemRecords, ProfileElementsAndGridOfAModel)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    const DemFixture f = makeDem(folder, "elements", 146, 147, false, false);
    ASSERT_FALSE(f.dem.empty());
    DemRecordModel model;
    ASSERT_TRUE(model.open(f.dem, true));
    EXPECT_EQ(model.numProfiles(), 147);
    // Profiles are numbered from 0, so 147 is one past the last; both ends outside the range give
    // null.
    EXPECT_EQ(model.profile(147), nullptr);
    EXPECT_EQ(model.profile(-1), nullptr);
    DemProfile* last = model.profile(146);
    ASSERT_TRUE(last);
    double x = 0;
    double y = 0;
    last->position(1, x, y);
    EXPECT_DOUBLE_EQ(x, last->firstX());
    EXPECT_DOUBLE_EQ(y, last->firstY() + 30);
    // One past the last element gives the no-coordinate and void markers, not values from beyond
    // the profile.
    last->position(146, x, y);
    EXPECT_EQ(x, kDemNoCoordinate);
    EXPECT_EQ(last->elevation(146), kDemVoid);
    // The walk starts from the first element after a reset, and nextElement gives null after the
    // last, which ends the loop at 146.
    last->resetCursor();
    int elements = 0;
    while (last->nextElement())
        ++elements;
    EXPECT_EQ(elements, 146);
    double originX = 0;
    double originY = 0;
    double width = 0;
    double height = 0;
    model.geoExtent(originX, originY, width, height);
    EXPECT_DOUBLE_EQ(originX, 500025);
    // The extent counts whole cells, not the distances between their centres: 147 cells of 30 m
    // are 4410 m, where the centres span only 4380 m.
    EXPECT_DOUBLE_EQ(width, 30 * 147);
    EXPECT_DOUBLE_EQ(height, 30 * 146);
    int profiles = 0;
    // The walk still meets all 147 profiles although the last one was already fetched by index, so
    // profile() does not move this cursor.
    while (model.nextProfile())
        ++profiles;
    EXPECT_EQ(profiles, 147);

    // The caller's own descriptor and stream.
    FILE* stream = std::fopen(f.dem.c_str(), "r");
    ASSERT_TRUE(stream);
    DemRecordModel onStream;
    EXPECT_TRUE(onStream.attach(stream));
    EXPECT_TRUE(onStream.profile(146));
    // Closing the model must leave the stream open, since the caller owns it; the fclose below
    // succeeds only if it has not been closed already.
    onStream.close();
    EXPECT_EQ(std::fclose(stream), 0);
    DemRecordModel invalid;
    // originX still holds 500025 from above, so the marker shows that a model never opened writes
    // its outputs instead of leaving old values in them.
    invalid.geoExtent(originX, originY, width, height);
    EXPECT_EQ(originX, kDemNoCoordinate);
    EXPECT_FALSE(invalid.attach(-1));
}

}  // namespace
