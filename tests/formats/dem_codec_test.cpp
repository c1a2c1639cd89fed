// The DEM codec against GDAL: frames turned north-up equal the GeoTIFF GDAL made the DEM
// from, the thumbnail's gray levels, the properties and georeference of the header, and
// damaged files.

#include "dem_test_util.h"
#include "formats/framework/module_functions.h"
#include "formats/geospatial/dem/dem_properties.h"
#include "formats/geospatial/dem/dem_read_file.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/codec/format_codec_transparency.h"
#include "imaging/core/values/exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace dem_test;

namespace {

// The tests generate a grid with ImageMagick and GDAL, convert it to a DEM, and compare what the
// codec delivers with the source grid and GDAL's own output. Frame 0 carries elevations as 32-bit
// floats and frame 1 an 8-bit gray thumbnail; in both, a row is one south-to-north profile, so
// comparisons swap and flip indexes. Other cases overwrite fixed-width fields in a copy of a good
// file to reach one branch at a time. This macro skips by returning from the enclosing function,
// so it belongs directly in a test body and before any fixture is made.
#define REQUIRE_TOOLS()                                   \
    do {                                                  \
        if (!haveTools())                                 \
            GTEST_SKIP() << "GDAL or ImageMagick missing"; \
    } while (false)

// Flattens a property set into numbers so that its order can be compared in one step. A DEM
// property gives its own number and any other gives its negated kind, so the correlation shows as
// -7. The iterator is left at its end, and a caller must call start before using it again.
std::vector<int> propertyNumbers(Pixa::FormatCodecPropertySetIterator& set)
{
    std::vector<int> numbers;
    for (set.start(); !set.endOfList(); set.step()) {
        const auto* own = dynamic_cast<const DemProperty*>(set.current());
        numbers.push_back(own ? own->propertyNumber() : -set.current()->getId());
    }
    return numbers;
}

// Gives the coordinate system text of the frame's correlation, or a marker when kind 7 is absent
// or is not the DEM's own class. The marker makes a comparison fail with a readable value instead
// of dereferencing null.
std::string coordinateText(Pixa::ReadImageFileFrameInterface& frame)
{
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> p(frame.getPropertyByKind(7));
    const auto* correlation = dynamic_cast<const DemCorrelation*>(p.get());
    if (!correlation)
        return "<none>";
    Pixa::StringBuffer text;
    correlation->getCoordinateText(text);
    return formats_test::textOf(text);
}

// Builds the expected text with the describing function itself, so the tests pin which system and
// datum the codec picks and not the wording in the catalogue.
std::string expectedText(void (*describe)(Pixa::StringBuffer&, int), int datum)
{
    Pixa::StringBuffer text;
    describe(text, datum);
    return formats_test::textOf(text);
}

// The kind selects the zone system: the cases below use 2 for UTM and 3 for a state plane zone
// that has no table entry.
std::string expectedZoneText(int datum, int kind, int zone)
{
    Pixa::StringBuffer text;
    describeZoneSystem(text, datum, kind, zone);
    return formats_test::textOf(text);
}

// The file with one header field replaced, written beside it.
std::string editedHeader(const TemporaryFolder& folder, const std::string& dem, size_t offset, size_t width,
                         const std::string& value, const std::string& name)
{
    // The edit is made on a copy in memory, so the fixture stays intact and can be edited again
    // for the next case.
    std::string bytes = formats_test::readFile(dem);
    putField(bytes, offset, width, value);
    const std::string path = folder.file(name);
    formats_test::writeFile(path, bytes);
    return path;
}

TEST(DemCodec, FrameZeroTurnedNorthUpEqualsTheSourceGrid)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    struct Case {
        const char* name;
        int rows;
        bool geographic;
        bool hole;
    };
    for (const Case& c : {Case{"utm146", 146, false, true}, Case{"utm147", 147, false, false},
                          Case{"geo146", 146, true, true}, Case{"geo147", 147, true, false}}) {
        SCOPED_TRACE(c.name);
        const DemFixture f = makeDem(folder, c.name, c.rows, 147, c.geographic, c.hole);
        // One header record comes first, then one or two records per profile. With 147 profiles
        // that is 148 records for 146 rows and 295 for 147 rows.
        ASSERT_FALSE(f.dem.empty());
        // 146 elevations fill one block of a profile exactly, 147 take a second.
        EXPECT_EQ(formats_test::readFile(f.dem).size(), size_t(kRecord) * (1 + f.columns * (c.rows == 146 ? 1 : 2)));
        const auto source = readSource(f.source);
        ASSERT_EQ(int(source.size()), f.rows);
        OpenDem dem(f.dem);
        EXPECT_EQ(dem.codec.identifyFile(formats_test::pathSpecifier(f.dem), nullptr), 0);
        ASSERT_EQ(dem.file->numFrames(), 2);
        auto frame = dem.frame(0);
        ASSERT_TRUE(frame);
        int height = 0;
        int width = 0;
        frame->getSize(height, width);
        // Height and width are swapped against the source: each stored row is a column of the
        // grid, so there are as many rows as columns and each is as long as the grid is high.
        EXPECT_EQ(height, f.columns);
        EXPECT_EQ(width, f.rows);
        EXPECT_EQ(frame->orientation(), 6);
        EXPECT_EQ(frame->bitsPerPixel(), 32);
        const auto rows = readRows(*frame);
        ASSERT_EQ(int(rows.size()), f.columns);
        int voids = 0;
        for (int r = 0; r < f.columns; ++r)
            for (int cell = 0; cell < f.rows; ++cell) {
                // Cell 0 is the southern end of the profile. With 146 rows, cell 0 of row r
                // matches source[145][r] and cell 145 matches source[0][r].
                const int16_t v = source[size_t(f.rows - 1 - cell)][size_t(r)];
                const float z = cellOf(rows[size_t(r)], size_t(cell));
                // The source marks its hole with elevation 0, which the frame must deliver as the
                // void value and not as sea level.
                if (c.hole && v == 0) {
                    ++voids;
                    ASSERT_EQ(z, kDemVoid) << r << ' ' << cell;
                } else {
                    ASSERT_EQ(z, float(v)) << r << ' ' << cell;
                }
            }
        // Counting the voids shows that the 21 by 21 hole, 441 cells, really reached the file.
        // Without the count, a fixture that lost its hole would still pass.
        EXPECT_EQ(voids, c.hole ? 21 * 21 : 0);
        if (!c.geographic)
            continue;
        // GDAL's own reading of the DEM, north row first.
        const auto xyz = gdalXyzValues(f.dem, folder.file(std::string(c.name) + ".xyz"));
        ASSERT_EQ(xyz.size(), size_t(f.rows) * f.columns);
        for (int i = 0; i < f.rows; ++i)
            for (int j = 0; j < f.columns; ++j) {
                // The list from GDAL starts in the north while the profile starts in the south, so
                // line i of the list is cell rows - 1 - i.
                const float z = cellOf(rows[size_t(j)], size_t(f.rows - 1 - i));
                // GDAL reports missing cells as -32767, so the codec's void value is translated
                // before the two are compared.
                ASSERT_EQ(z == kDemVoid ? -32767.0 : double(z), xyz[size_t(i) * f.columns + j]) << i << ' ' << j;
            }
    }
}

TEST(DemCodec, HeaderAgreesWithGdalinfo)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    for (bool geographic : {false, true}) {
        SCOPED_TRACE(geographic);
        const DemFixture f = makeDem(folder, geographic ? "geo" : "utm", 146, 147, geographic, false);
        ASSERT_FALSE(f.dem.empty());
        const auto transform = formats_test::gdalGeoTransform(f.dem);
        ASSERT_EQ(transform.size(), 6u);
        const auto info = formats_test::runCommand("gdalinfo '" + f.dem + "'");
        ASSERT_TRUE(info);
        OpenDem dem(f.dem);
        auto frame = dem.frame(0);
        ASSERT_TRUE(frame);
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> p(frame->getPropertyByKind(7));
        auto* correlation = dynamic_cast<DemCorrelation*>(p.get());
        ASSERT_TRUE(correlation);
        Pixa::Vector2d resolution;
        correlation->getResolution(resolution);
        Pixa::FormatCodecCorrelation::Units units{};
        correlation->getResolutionUnits(units);
        // GDAL gives degrees where the header holds arc-seconds.
        const double scale = geographic ? 3600 : 1;
        EXPECT_NEAR(resolution.x, transform[1] * scale, 1e-9);
        // The sixth transform value is negative for a north-up grid, while the correlation gives a
        // positive cell height.
        EXPECT_NEAR(resolution.y, -transform[5] * scale, 1e-9);
        // These are the same unit codes that the planimetric units 3 and 2 produce in the units
        // test below.
        EXPECT_EQ(int(units), geographic ? 22 : 3);
        if (geographic) {
            EXPECT_NE(info->find("NAD83"), std::string::npos);
            EXPECT_EQ(coordinateText(*frame), expectedText(describeGeographicSystem, 2));
        } else {
            EXPECT_NE(info->find("UTM zone 17N"), std::string::npos);
            EXPECT_EQ(coordinateText(*frame), expectedZoneText(2, 2, 17));
            std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame->createPropertySetIterator());
            bool sawZone = false;
            // Property 10 is the UTM zone. The flag starts false, so a set without that property
            // fails as well as one with another zone.
            for (set->start(); !set->endOfList(); set->step())
                if (auto* zone = dynamic_cast<DemIntProperty*>(set->current()); zone && zone->propertyNumber() == 10)
                    sawZone = zone->getValue() == 17;
            EXPECT_TRUE(sawZone);
        }
        Pixa::Point3d origin{};
        correlation->getInsertionPoint(origin);
        // The centre of the source's lower-left cell.
        const auto sourceTransform = formats_test::gdalGeoTransform(f.source);
        ASSERT_EQ(sourceTransform.size(), 6u);
        // The transform starts at the outer corner of the upper-left cell, whereas the DEM's
        // origin is a cell centre. That is half a cell to the right in x and, for 146 rows, 145.5
        // cells down in y. Both are scaled to arc-seconds for the geographic grid.
        EXPECT_NEAR(origin.x, (sourceTransform[0] + sourceTransform[1] / 2) * scale, 1e-6);
        EXPECT_NEAR(origin.y, (sourceTransform[3] + sourceTransform[5] * (f.rows - 0.5)) * scale, 1e-6);
    }
}

TEST(DemCodec, ThumbnailGrayLevelsFromTheElevations)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    const DemFixture f = makeDem(folder, "thumb", 146, 147, true, true);
    ASSERT_FALSE(f.dem.empty());
    const auto source = readSource(f.source);
    OpenDem dem(f.dem);
    auto frame = dem.frame(1);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->bitsPerPixel(), 8);
    EXPECT_EQ(frame->dataModelType(), Pixa::DataModelAttributes::kGrayModel);
    // The header's extremes are those of the valid cells.
    int lowest = 32767;
    int highest = -32768;
    for (const auto& row : source)
        for (int16_t v : row)
            if (v != 0) {
                lowest = std::min<int>(lowest, v);
                highest = std::max<int>(highest, v);
            }
    // The valid range is spread over 205 steps above level 50. With extremes 100 and 305 the step
    // is 1, so elevation 150 becomes 50 + 50 = 100 and the highest becomes 205 + 50 = 255. The cap
    // at 255 absorbs rounding at the top.
    const float step = (float(highest) - float(lowest)) / 205.0f;
    const auto rows = readRows(*frame);
    ASSERT_EQ(int(rows.size()), f.columns);
    for (int r = 0; r < f.columns; ++r)
        for (int cell = 0; cell < f.rows; ++cell) {
            const int16_t v = source[size_t(f.rows - 1 - cell)][size_t(r)];
            // Level 0 is kept for void cells, which is why the scale for elevations starts well
            // above it.
            const int expected =
                v == 0 ? 0 : std::min(255, int(std::floor((float(v) - float(lowest)) / step)) + 50);
            ASSERT_EQ(int(rows[size_t(r)][size_t(cell)]), expected) << r << ' ' << cell;
        }

    // A flat grid renders every cell at the lowest level.
    const DemFixture flat = makeDem(folder, "flat", 146, 147, false, false, " -fill gray50 -draw 'color 0,0 reset'");
    ASSERT_FALSE(flat.dem.empty());
    OpenDem flatDem(flat.dem);
    auto flatFrame = flatDem.frame(1);
    ASSERT_TRUE(flatFrame);
    for (const auto& row : readRows(*flatFrame))
        for (uint8_t g : row)
            ASSERT_EQ(g, 50);
}

TEST(DemCodec, CellsBelowTheHeaderMinimumStayAboveVoid)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    const DemFixture f = makeDem(folder, "low", 146, 147, false, false);
    ASSERT_FALSE(f.dem.empty());
    // Raises the stored minimum to 500, written with a Fortran D exponent, while the elevations
    // stay as they were. Many cells now lie below the range that the header claims.
    const std::string edited =
        editedHeader(folder, f.dem, 738, 24, "0.500000000000000D+03", "low-minimum.dem");
    OpenDem dem(edited);
    auto frame = dem.frame(1);
    ASSERT_TRUE(frame);
    int belowMinimum = 0;
    for (const auto& row : readRows(*frame))
        for (uint8_t g : row) {
            // This fixture has no hole, so no cell may be 0. Elevations under the stated minimum
            // are held at 1, which keeps them distinct from void.
            ASSERT_GE(g, 1);
            belowMinimum += g == 1;
        }
    // A large count proves that the edited minimum was used; with the real one, no cell would fall
    // below level 50.
    EXPECT_GT(belowMinimum, 1000);
}

TEST(DemCodec, PropertiesInTheirOrderWithTransparencyAndCorrelation)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    const DemFixture f = makeDem(folder, "props", 146, 147, false, true);
    ASSERT_FALSE(f.dem.empty());
    OpenDem dem(f.dem);
    const auto* header = dynamic_cast<DemReadFile*>(dem.file.get())->model()->header();
    ASSERT_TRUE(header);
    // Header fields GDAL writes: level, UTM zone, the void flag, the datums and the
    // percent void (no corner, codes, dates, accuracy record, edition or datum shift).
    const std::vector<int> headerPart = {1, 8, 9, 10, 21, 11, 22, 12, 17, 18, 13, 14, 15, 16, 19, 23, 26, 27, 28, 30};
    auto frame0 = dem.frame(0);
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set0(frame0->createPropertySetIterator());
    std::vector<int> expected0 = headerPart;
    // The codec's own that carry number 0, then the correlation (id 7).
    expected0.insert(expected0.end(), {0, 0, -7});
    EXPECT_EQ(propertyNumbers(*set0), expected0);
    // Comparing the numbers ran the iterator to its end. After a restart, stepping past the
    // header's properties lands on the first one the codec adds itself.
    set0->start();
    for (int i = 0; i < int(headerPart.size()); ++i)
        set0->step();
    auto* keyed = dynamic_cast<Pixa::FormatCodecTransparency*>(set0->current());
    ASSERT_TRUE(keyed);
    uint32_t key = 0;
    EXPECT_EQ(keyed->getKind(), Pixa::FormatCodecTransparency::kKeyColors);
    ASSERT_EQ(keyed->getNumEntries(), 1);
    ASSERT_TRUE(keyed->getKeyColors(&key));
    // The key is the bit pattern of a 32-bit float, here the largest finite one, and not a colour
    // or an integer elevation.
    EXPECT_EQ(key, 0x7F7FFFFFu);
    set0->step();
    auto* format = dynamic_cast<Pixa::FormatCodecSampleFormatProperty*>(set0->current());
    int code = -1;
    ASSERT_TRUE(format);
    format->getFormat(code);
    EXPECT_EQ(code, 1);

    auto frame1 = dem.frame(1);
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set1(frame1->createPropertySetIterator());
    std::vector<int> expected1 = headerPart;
    // The thumbnail has one more property of its own than frame 0, which makes three zeros before
    // the correlation.
    expected1.insert(expected1.end(), {0, 0, 0, -7});
    EXPECT_EQ(propertyNumbers(*set1), expected1);
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> gray(frame1->getPropertyByKind(6));
    auto* alphas = dynamic_cast<Pixa::FormatCodecTransparency*>(gray.get());
    ASSERT_TRUE(alphas);
    // Starts fully zeroed, so the opaque entries checked below must have been written by the call.
    // Gray 0 is the void level and stays transparent.
    unsigned char table[256] = {};
    ASSERT_TRUE(alphas->getGrayAlphas(table));
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1], 255);
    EXPECT_EQ(table[255], 255);
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> association(frame1->getPropertyByKind(5));
    EXPECT_TRUE(dynamic_cast<DemAssociation*>(association.get()));

    // Looked up by name: the zone property with its value.
    Pixa::StringBuffer zoneName;
    // Lookup goes by the displayed name, so the test loads it from the catalogue by number instead
    // of spelling it out.
    loadResourceString(19218, zoneName);
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> zone(frame0->getProperty(zoneName));
    auto* zoneValue = dynamic_cast<DemIntProperty*>(zone.get());
    ASSERT_TRUE(zoneValue);
    EXPECT_EQ(zoneValue->getValue(), 17);
    EXPECT_TRUE(dem.codec.supportsProperty(0, zone.get()));
    // The horizontal datum (NAD 83 is the fourth alternative).
    Pixa::StringBuffer datumName;
    loadResourceString(19308, datumName);
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> datum(frame0->getProperty(datumName));
    auto* datumSet = dynamic_cast<DemExclusivePropertySet*>(datum.get());
    ASSERT_TRUE(datumSet);
    // The selection counts from zero, so the fourth alternative is 3.
    EXPECT_EQ(datumSet->getSelection(), 3);
    EXPECT_EQ(datumSet->getNumProperties(), 6);
}

// A grid turned counterclockwise by 30 degrees: the angle property says 30 (degrees), the
// correlation turns by the header's radians.
TEST(DemCodec, TheGridAngleInDegreesAndAsTheCorrelationsRotation)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    // Both steps return an empty path on failure, so the one check that follows covers making the
    // fixture and editing it.
    const std::string path = withHeaderField(folder, makeDem(folder, "angle", 6, 3, false, false).dem, "angle-30.dem",
                                             kAngleField, 24, kThirtyDegrees);
    ASSERT_FALSE(path.empty());
    OpenDem dem(path);
    auto frame = dem.frame(0);
    ASSERT_TRUE(frame);
    Pixa::StringBuffer angleName;
    loadResourceString(19236, angleName);
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> angle(frame->getProperty(angleName));
    auto* degrees = dynamic_cast<DemDoubleProperty*>(angle.get());
    ASSERT_TRUE(degrees);
    double value = 0;
    degrees->getValue(value);
    // The header stores radians, so the degrees come from a conversion and are compared with a
    // tolerance. The correlation's value below has to match the header's number itself.
    EXPECT_NEAR(value, 30, 1e-9);
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> p(frame->getPropertyByKind(7));
    auto* correlation = dynamic_cast<DemCorrelation*>(p.get());
    ASSERT_TRUE(correlation);
    double radians = 0;
    correlation->getRotation(radians);
    // This is pi / 6, which is 30 degrees in radians.
    EXPECT_DOUBLE_EQ(radians, 0.523598775598299);
}

TEST(DemCodec, CoordinateTextsByReferenceSystemZoneAndDatum)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    const DemFixture f = makeDem(folder, "zones", 146, 147, false, false);
    ASSERT_FALSE(f.dem.empty());
    struct Case {
        int system;
        int zone;
        std::string datum;  // the header's field at 890, blank when absent
        std::string expected;
    };
    Pixa::StringBuffer text;
    // Zones in the table are described by index, not by the code in the header, so the expected
    // text is built from the index directly.
    auto statePlane = [&](int datum, int index) {
        describeStatePlaneZone(text, datum, index);
        return formats_test::textOf(text);
    };
    // System 2 is state plane, 1 is UTM, 0 is geographic, and 7 stands for a value with no
    // handling of its own. Zone codes 3900 and 3901 map to indexes 108 and 106, so the table does
    // not follow code order; 9999 has no index and is described by its number. Datum codes are
    // renumbered too: 4 becomes 2, 2 becomes 3, 3 becomes 4, and a blank field becomes 0.
    const Case cases[] = {
        {2, 3900, "4", statePlane(2, 108)},
        {2, 3901, "4", statePlane(2, 106)},
        {2, 9999, "4", expectedZoneText(2, 3, 9999)},
        {1, 17, "1", expectedZoneText(1, 2, 17)},
        {1, 17, "2", expectedZoneText(3, 2, 17)},
        {1, 17, "3", expectedZoneText(4, 2, 17)},
        {1, 17, "5", expectedZoneText(5, 2, 17)},
        {1, 17, "6", expectedZoneText(6, 2, 17)},
        {1, 17, "", expectedZoneText(0, 2, 17)},
        {0, 0, "4", expectedText(describeGeographicSystem, 2)},
        {7, 0, "4", expectedText(describeOtherSystem, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.system) + " " + std::to_string(c.zone) + " '" + c.datum + "'");
        // Each case starts from the unedited file, so no field set for one case carries over to
        // the next.
        std::string bytes = formats_test::readFile(f.dem);
        putField(bytes, 156, 6, std::to_string(c.system));
        putField(bytes, 162, 6, std::to_string(c.zone));
        putField(bytes, 890, 2, c.datum);
        const std::string path = folder.file("zone.dem");
        formats_test::writeFile(path, bytes);
        OpenDem dem(path);
        auto frame = dem.frame(0);
        ASSERT_TRUE(frame);
        EXPECT_EQ(coordinateText(*frame), c.expected);
    }
    // The zone table is a bijection onto 1-138.
    std::set<int> indexes;
    for (int code = 0; code < 6000; ++code)
        if (const int index = PixaFormats::demStatePlaneZoneIndex(code))
            indexes.insert(index);
    // The set drops duplicates, so 138 members with 1 as the lowest and 138 as the highest leave
    // no index unused.
    EXPECT_EQ(indexes.size(), 138u);
    EXPECT_EQ(*indexes.begin(), 1);
    EXPECT_EQ(*indexes.rbegin(), 138);
}

TEST(DemCodec, ResolutionUnitsFromThePlanimetricUnits)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    const DemFixture f = makeDem(folder, "units", 146, 147, false, false);
    ASSERT_FALSE(f.dem.empty());
    // Each pair holds the header's planimetric unit code and the unit code expected from the
    // correlation. The two numberings are unrelated: 2 becomes 3, and 3 becomes 22.
    for (auto [planimetric, units] : {std::pair{0, 21}, std::pair{1, 6}, std::pair{2, 3}, std::pair{3, 22}}) {
        const std::string path = editedHeader(folder, f.dem, 528, 6, std::to_string(planimetric), "units.dem");
        OpenDem dem(path);
        auto frame = dem.frame(0);
        ASSERT_TRUE(frame);
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> p(frame->getPropertyByKind(7));
        auto* correlation = dynamic_cast<DemCorrelation*>(p.get());
        ASSERT_TRUE(correlation);
        Pixa::FormatCodecCorrelation::Units got{};
        correlation->getResolutionUnits(got);
        EXPECT_EQ(int(got), units) << planimetric;
    }
}

TEST(DemCodec, SideFilesAreSizedByTheDisplayedGrid)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    // 120 cells along each of 147 profiles: displayed 120 rows high and 147 columns wide.
    const DemFixture f = makeDem(folder, "side", 120, 147, false, false);
    ASSERT_FALSE(f.dem.empty());
    formats_test::writeFile(folder.file("side.dmw"), "2\n0\n0\n-2\n1000\n5000\n");
    OpenDem dem(f.dem);
    auto frame = dem.frame(0);
    ASSERT_TRUE(frame);
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame->createPropertySetIterator());
    // Points into the property set, which must stay alive while the pointer is used. It remains
    // null if the set has no external correlation.
    const Pixa::FormatCodecExternalCorrelation* world = nullptr;
    for (set->start(); !set->endOfList(); set->step())
        if (auto* c = dynamic_cast<const Pixa::FormatCodecExternalCorrelation*>(set->current()))
            world = c;
    ASSERT_TRUE(world);
    Pixa::Point3d corner{};
    world->getInsertionPoint(corner);
    // The lower-left corner lies the displayed height below the upper-left cell.
    EXPECT_DOUBLE_EQ(corner.x, 999);
    // The top edge is 5000 + 1, and 120 displayed rows of 2 lead down to 4761. Using the stored
    // height of 147 would give 4707, so this tells the two sizes apart.
    EXPECT_DOUBLE_EQ(corner.y, 5001 - 2 * 120);
}

TEST(DemCodec, FrameIndexes)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    const DemFixture f = makeDem(folder, "frames", 146, 147, false, false);
    ASSERT_FALSE(f.dem.empty());
    OpenDem dem(f.dem);
    auto thumb = dem.frame(1);
    // Index 2 is accepted although the file reports two frames, and it delivers the thumbnail
    // again. Index 3 and negative indexes give no frame.
    auto alsoThumb = dem.frame(2);
    ASSERT_TRUE(thumb && alsoThumb);
    EXPECT_EQ(alsoThumb->bitsPerPixel(), 8);
    EXPECT_EQ(readRows(*alsoThumb), readRows(*thumb));
    EXPECT_FALSE(dem.frame(3));
    EXPECT_FALSE(dem.frame(-1));
    // Opening a path that does not exist is not an error at this point; it shows as a file with no
    // frames.
    OpenDem missing(folder.file("missing.dem"));
    EXPECT_EQ(missing.file->numFrames(), 0);
    EXPECT_FALSE(missing.frame(0));
}

TEST(DemCodec, IrregularProfileStartsShareOneBaseAndStayInTheRow)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    const DemFixture f = makeDem(folder, "irregular", 146, 147, false, false);
    ASSERT_FALSE(f.dem.empty());
    std::string bytes = formats_test::readFile(f.dem);
    // Profile p starts at record 1 + p, which holds because 146 elevations fit in one record. A
    // taller fixture would need two records per profile and break this offset.
    const auto firstY = [&](int profile) { return size_t(kRecord) * (1 + profile) + 48; };
    // The number is written with a Fortran D exponent, which std::stod does not read as an
    // exponent, so the D is replaced by E first.
    const double y0 = std::stod(bytes.substr(firstY(0), 24).replace(bytes.substr(firstY(0), 24).find('D'), 1, "E"));
    char text[32];
    // Profile 1 half a cell above the others, profile 2 half a cell below.
    std::snprintf(text, sizeof text, "%.6f", y0 + 15);
    putField(bytes, firstY(1), 24, text);
    std::snprintf(text, sizeof text, "%.6f", y0 - 15);
    putField(bytes, firstY(2), 24, text);
    // Profile 3 two cells above.
    std::snprintf(text, sizeof text, "%.6f", y0 + 60);
    putField(bytes, firstY(3), 24, text);
    const std::string path = folder.file("irregular-starts.dem");
    formats_test::writeFile(path, bytes);
    OpenDem dem(path);
    auto frame = dem.frame(0);
    ASSERT_TRUE(frame);
    int height = 0;
    int width = 0;
    frame->getSize(height, width);
    // From the lowest start (profile 2): profile 1 starts one cell up, profile 3 two.
    EXPECT_EQ(width, 146 + 2);
    const auto rows = readRows(*frame);
    const auto source = readSource(f.source);
    EXPECT_EQ(cellOf(rows[1], 0), kDemVoid);
    // Row 145 of the source is the southernmost, so it holds the first elevation of each profile.
    EXPECT_EQ(cellOf(rows[1], 1), float(source[145][1]));
    EXPECT_EQ(cellOf(rows[2], 0), float(source[145][2]));
    EXPECT_EQ(cellOf(rows[3], 1), kDemVoid);
    EXPECT_EQ(cellOf(rows[3], 2), float(source[145][3]));
    // The northern end of profile 3 falls on the last cell, 2 + 145 = 147. This shows that the
    // shift neither cuts the profile nor runs past the row.
    EXPECT_EQ(cellOf(rows[3], 147), float(source[0][3]));
    EXPECT_EQ(cellOf(rows[0], 147), kDemVoid);
    // A buffer shorter than where a profile starts gets fill only.
    std::unique_ptr<Pixa::RowIteratorInterface> iterator(frame->createRowIterator());
    // Five bytes hold one float and a spare byte, while profile 3 begins at cell 2, which is byte
    // 8.
    Pixa::DataBuffer shortRow(5);
    iterator->start();
    // Four passes leave row 3 in the buffer, the profile with the highest start.
    for (int r = 0; r < 4; ++r, iterator->nextRow())
        iterator->readRow(shortRow);
    EXPECT_EQ(cellOf(std::vector<uint8_t>(shortRow.data(), shortRow.data() + 4), 0), kDemVoid);
    // The thumbnail clips the same way.
    const auto thumb = readRows(*dem.frame(1));
    // Gray 0 is void, so the thumbnail leaves the same two leading cells empty as frame 0 before
    // the first elevation.
    EXPECT_EQ(thumb[3][0], 0);
    EXPECT_EQ(thumb[3][1], 0);
    EXPECT_NE(thumb[3][2], 0);
}

TEST(DemCodec, DamagedFilesAreNotThisFormatOrOneCell)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    const DemFixture f = makeDem(folder, "damaged", 146, 147, false, true);
    ASSERT_FALSE(f.dem.empty());
    const std::string whole = formats_test::readFile(f.dem);
    // Headers cut short or garbled: not this format, no frames.
    for (size_t cut : {size_t(0), size_t(1), size_t(100), size_t(150), size_t(530)}) {
        const std::string path = folder.file("cut.dem");
        formats_test::writeFile(path, whole.substr(0, cut));
        OpenDem dem(path);
        EXPECT_EQ(dem.codec.identifyFile(formats_test::pathSpecifier(path), nullptr), 2) << cut;
        EXPECT_FALSE(dem.frame(0)) << cut;
    }
    // A profile cut off: the grid cannot be had, so the frame is one cell, whose row fails
    // rather than show as void.
    const std::string path = folder.file("cut-profile.dem");
    // Keeps the header and 39 whole profiles, then stops 500 bytes into the next. The header still
    // parses, so the file is recognised and a frame exists.
    formats_test::writeFile(path, whole.substr(0, size_t(kRecord) * 40 + 500));
    OpenDem dem(path);
    auto frame = dem.frame(0);
    ASSERT_TRUE(frame);
    int height = 0;
    int width = 0;
    frame->getSize(height, width);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(width, 1);
    // Creating the frame and asking for its size both succeed. The error appears when the row is
    // read, so a caller has to be ready for it there.
    const Pixa::PixaExceptionPtr failure = Pixa::catchPixa([&] { readRows(*frame); });
    ASSERT_NE(failure, nullptr);
    EXPECT_NE(dynamic_cast<const Pixa::FormatCodecException*>(failure.get()), nullptr);
    EXPECT_EQ(Pixa::errorOf(*failure), Pixa::kCodecCorruptImage);
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame->createPropertySetIterator());
    // The properties come from the intact header, so they remain available although the grid could
    // not be read.
    EXPECT_GT(set->numProperties(), 10);
}

// A file cut inside its last profile: the blanks that stand for the characters cut off are
// no elevations. Whatever the cut leaves of a needed field, the profile fails its row, as
// in GDAL, which reads none of these files (except one cut inside its very last field,
// whose cut value GDAL takes for the whole one). A cut that loses only the unused end of
// the record, or only a line break, loses no elevation. Records as lines: a line break
// that ends one before a field its profile needs has cut the field off too.
TEST(DemCodec, ElevationsCutOffWithTheFileFailTheirRow)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    // 316 elevations fill each profile's two records to their last fields, at 1014 to 1019.
    const DemFixture f = makeDem(folder, "whole", 316, 12, true, false);
    ASSERT_FALSE(f.dem.empty());
    const std::string whole = formats_test::readFile(f.dem);
    // Start of the second record of the last profile. The first record holds 146 elevations, so
    // this one holds the other 170, six characters each, and they end at byte 1020.
    const size_t last = whole.size() - kRecord;
    OpenDem wholeDem(f.dem);
    const auto wholeRows = readRows(*wholeDem.frame(0));
    const auto wholeXyz = gdalXyzValues(f.dem, folder.file("whole.xyz"));
    ASSERT_EQ(wholeXyz.size(), 316u * 12);
    struct Case {
        const char* name;
        std::string bytes;
        bool read;  // reads as the whole file
        int gdal;   // GDAL: 0 fails, 1 reads the whole file's values, 2 reads other values
    };
    std::string lines;
    for (size_t at = 0; at < whole.size(); at += kRecord) {
        const std::string record = whole.substr(at, kRecord);
        // Drops the trailing blanks and ends the record with a line break, so the same data can be
        // tested with records of varying length.
        lines += record.substr(0, record.find_last_not_of(' ') + 1) + "\n";
    }
    // An offset of 60 falls after ten whole fields and 63 splits the eleventh. Cutting at 1019
    // takes one character from the last field, while 1020 keeps every field. In the line version,
    // removing 3 characters takes the break and two digits, removing 1 takes just the break, and
    // removing 7 takes the break and the whole last field. A final -1 means that GDAL is not
    // consulted.
    const Case cases[] = {
        {"at the record's start", whole.substr(0, last), false, 0},
        {"in the profile's counts", whole.substr(0, last - kRecord + 10), false, 0},
        {"between two elevations", whole.substr(0, last + 60), false, 0},
        {"inside an elevation", whole.substr(0, last + 63), false, 0},
        {"inside the last elevation", whole.substr(0, last + 1019), false, 2},
        {"in the unused end", whole.substr(0, last + 1020), true, 1},
        {"inside the last line's last elevation", lines.substr(0, lines.size() - 3), false, -1},
        {"before the last line break", lines.substr(0, lines.size() - 1), true, -1},
        {"by a line break before the last elevation", lines.substr(0, lines.size() - 7) + "\n", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("cut.dem");
        formats_test::writeFile(path, c.bytes);
        OpenDem dem(path);
        auto frame = dem.frame(0);
        ASSERT_TRUE(frame);
        std::vector<std::vector<uint8_t>> rows;
        const Pixa::PixaExceptionPtr failure = Pixa::catchPixa([&] { rows = readRows(*frame); });
        if (c.read) {
            EXPECT_EQ(failure, nullptr);
            EXPECT_EQ(rows, wholeRows);
        } else {
            // The -1 stands for a read that raised nothing, so a wrongly accepted file shows up as
            // a plain mismatch.
            EXPECT_EQ(failure ? Pixa::errorOf(*failure) : -1, Pixa::kCodecCorruptImage);
        }
        if (c.gdal < 0)
            continue;
        const auto xyz = gdalXyzValues(path, folder.file("cut.xyz"));
        // Turns GDAL's result into the codes of the table: no values is 0, the whole file's values
        // 1, and anything else 2.
        EXPECT_EQ(xyz.empty() ? 0 : xyz == wholeXyz ? 1 : 2, c.gdal);
    }
}

TEST(DemCodec, CountsTheFileCannotHoldAreRefusedBeforeAllocating)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    const DemFixture f = makeDem(folder, "counts", 146, 147, false, false);
    ASSERT_FALSE(f.dem.empty());
    struct Case {
        size_t offset;
        const char* value;
    };
    // rows × columns of the header and m × n of a profile, each beyond 32 bits or the file.
    for (const Case& c : {Case{852, "999999"}, Case{858, "999999"}, Case{size_t(kRecord) + 12, "999999"},
                          Case{size_t(kRecord) + 18, "999999"}, Case{size_t(kRecord) + 12, "-2"}}) {
        std::string bytes = formats_test::readFile(f.dem);
        putField(bytes, c.offset, 6, c.value);
        // Raises both header counts together, so their product is about 10 to the 12th, far beyond
        // 32 bits. The case at 858 changes the column count alone.
        if (c.offset == 852)
            putField(bytes, 858, 6, "999999");
        const std::string path = folder.file("counts-edit.dem");
        formats_test::writeFile(path, bytes);
        OpenDem dem(path);
        auto frame = dem.frame(0);
        ASSERT_TRUE(frame) << c.offset;
        int height = 0;
        int width = 0;
        frame->getSize(height, width);
        // A refused count ends in the same one-cell frame as a profile cut short, so callers have
        // one failure shape to handle.
        EXPECT_EQ(height, 1) << c.offset;
        EXPECT_EQ(width, 1) << c.offset;
    }
}

}  // namespace
