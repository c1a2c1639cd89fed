/*
 * Checks the typed setters and getters that store image and georeferencing tags in a metadata
 * table. Setters answer the slot they used and getters fill the caller's variable, both with
 * negative numbers for errors: -1 for a tag that is absent or of an unfit shape, -4 for a table
 * that is not ready, -6 for a refused argument. Some tests add records directly by tag name, type
 * and dimensions, to give the getters shapes their setters would not produce. A table must be
 * initialised before use and freed afterwards, which a small wrapper does for each test.
 */
#include "mrsid/kit/classical_metadata_tags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace Nimbrel;

namespace {

// Ties the table's life to a scope, so it is freed also when an assertion leaves the test early.
struct Table {
    Table() { classicalMetadataInit(&table); }
    ~Table() { classicalMetadataFree(&table); }
    ClassicalMetadataTable table;
};

int32_t typeOf(const ClassicalMetadataTable& table, const char* name)
{
    // Preset to -1, which stays if the look-up finds no tag and writes nothing.
    int32_t type = -1;
    classicalMetadataGetType(&table, name, &type);
    return type;
}

int32_t countOf(const ClassicalMetadataTable& table, const char* name)
{
    // The look-up answers a slot, negative if the tag is absent, so it must be tested before it is
    // used as an index.
    const int32_t at = classicalMetadataFind(&table, name);
    return at < 0 ? -1 : table.records[at].numValues;
}

// Every setter stores its tag with the row's type and count, and its getter reads the
// value back through the slot it answers.
TEST(ClassicalTags, SettersAndGettersRoundTrip)
{
    Table t;
    ClassicalMetadataTable* table = &t.table;
    // One row per tag. The values show what the type numbers go with: 1 uint8_t, 2 uint16_t, 3
    // uint32_t, 5 text, 6 float, 7 double, 10 int32_t. The first row passes 0x12345 and expects
    // 0x2345, since the key is kept in 16 bits. For NO_DITHER the variable starts at 9, so reading
    // 0 proves that it was written.
    const struct {
        const char* tag;
        // The count is the number of values of that type: 2 for the origin's x and y, 3 for the
        // compression version. A text counts as 1 whatever its length.
        int32_t type, count;
        std::function<int32_t()> set;
        // Getters here answer a positive slot on success, apart from the origin's, which answers
        // 0. COLOR_SCHEME is checked by its record count instead of a getter.
        std::function<bool()> readsBack;
    } rows[] = {
        {"GEO::ProjectedCSTypeGeoKey", 2, 1, [&] { return classicalMetadataSetProjectedCSTypeGeoKey(table, 0x12345); },
         [&] { uint16_t v = 0; return classicalMetadataGetProjectedCSTypeGeoKey(table, &v) > 0 && v == 0x2345; }},
        {"IMAGE::XY_ORIGIN", 7, 2, [&] { return classicalMetadataSetXYOrigin(table, 1.5, -2.5); },
         [&] { double x = 0, y = 0; return classicalMetadataGetXYOrigin(table, &x, &y) == 0 && x == 1.5 && y == -2.5; }},
        {"GEO::HORIZONTAL_DATUM", 2, 1, [&] { return classicalMetadataSetHorizontalDatum(table, 6); },
         [&] { uint16_t v = 0; return classicalMetadataGetHorizontalDatum(table, &v) > 0 && v == 6; }},
        {"IMAGE::BITS_PER_SAMPLE", 2, 1, [&] { return classicalMetadataSetBitsPerSample(table, 16); },
         [&] { uint16_t v = 0; return classicalMetadataGetBitsPerSample(table, &v) > 0 && v == 16; }},
        {"IMAGE::X_RESOLUTION", 7, 1, [&] { return classicalMetadataSetXResolution(table, 0.25); },
         [&] { double v = 0; return classicalMetadataGetXResolution(table, &v) > 0 && v == 0.25; }},
        {"IMAGE::Y_RESOLUTION", 7, 1, [&] { return classicalMetadataSetYResolution(table, -0.25); },
         [&] { double v = 0; return classicalMetadataGetYResolution(table, &v) > 0 && v == -0.25; }},
        {"IMAGE::Z_RESOLUTION", 7, 1, [&] { return classicalMetadataSetZResolution(table, 3.0); },
         [&] { double v = 0; return classicalMetadataGetZResolution(table, &v) > 0 && v == 3.0; }},
        {"IMAGE::HORIZONTAL_UNITS", 2, 1, [&] { return classicalMetadataSetHorizontalUnits(table, 2); },
         [&] { uint16_t v = 0; return classicalMetadataGetHorizontalUnits(table, &v) > 0 && v == 2; }},
        {"ASCII::COMMENT", 5, 1, [&] { return classicalMetadataSetComment(table, "hello"); },
         [&] { char s[16] = {}; return classicalMetadataGetComment(table, s) > 0 && std::string(s) == "hello"; }},
        {"IMAGE::WIDTH", 3, 1, [&] { const uint32_t v = 640; return classicalMetadataSetWidth(table, &v); },
         [&] { uint32_t v = 0; return classicalMetadataGetWidth(table, &v) > 0 && v == 640; }},
        {"IMAGE::HEIGHT", 3, 1, [&] { const uint32_t v = 480; return classicalMetadataSetHeight(table, &v); },
         [&] { uint32_t v = 0; return classicalMetadataGetHeight(table, &v) > 0 && v == 480; }},
        {"IMAGE::INPUT_FORMAT", 5, 1, [&] { return classicalMetadataSetInputFormat(table, "TIFF"); },
         [&] { char s[16] = {}; return classicalMetadataGetInputFormat(table, s) > 0 && std::string(s) == "TIFF"; }},
        {"IMAGE::INPUT_NAME", 5, 1, [&] { return classicalMetadataSetInputName(table, "a.tif"); },
         [&] { char s[16] = {}; return classicalMetadataGetInputName(table, s) > 0 && std::string(s) == "a.tif"; }},
        {"IMAGE::INPUT_FILE_SIZE", 7, 1, [&] { const double v = 1e9; return classicalMetadataSetInputFileSize(table, &v); },
         [&] { double v = 0; return classicalMetadataGetInputFileSize(table, &v) > 0 && v == 1e9; }},
        {"IMAGE::COMPRESSION_VERSION", 10, 3,
         [&] { const int32_t v[3] = {1, 2, -3}; return classicalMetadataSetCompressionVersion(table, v); },
         [&] { int32_t v[3] = {}; return classicalMetadataGetCompressionVersion(table, v) > 0 && v[2] == -3; }},
        {"IMAGE::CREATION_DATE", 5, 1, [&] { return classicalMetadataSetCreationDate(table, "2026"); },
         [&] { char s[16] = {}; return classicalMetadataGetCreationDate(table, s) > 0 && std::string(s) == "2026"; }},
        {"IMAGE::TARGET_COMPRESSION_RATIO", 6, 1,
         [&] { const float v = 20; return classicalMetadataSetTargetCompressionRatio(table, &v); },
         [&] { float v = 0; return classicalMetadataGetTargetCompressionRatio(table, &v) > 0 && v == 20; }},
        {"IMAGE::COMPRESSION_NLEV", 3, 1, [&] { const uint32_t v = 7; return classicalMetadataSetCompressionNlev(table, &v); },
         [&] { uint32_t v = 0; return classicalMetadataGetCompressionNlev(table, &v) > 0 && v == 7; }},
        {"IMAGE::COMPRESSION_WEIGHT", 6, 1, [&] { const float v = 1.5f; return classicalMetadataSetCompressionWeight(table, &v); },
         [&] { float v = 0; return classicalMetadataGetCompressionWeight(table, &v) > 0 && v == 1.5f; }},
        {"IMAGE::COMPRESSION_KWEIGHT", 6, 1, [&] { const float v = 2.5f; return classicalMetadataSetCompressionKweight(table, &v); },
         [&] { float v = 0; return classicalMetadataGetCompressionKweight(table, &v) > 0 && v == 2.5f; }},
        {"IMAGE::COMPRESSION_GAMMA", 6, 1, [&] { const float v = 0.5f; return classicalMetadataSetCompressionGamma(table, &v); },
         [&] { float v = 0; return classicalMetadataGetCompressionGamma(table, &v) > 0 && v == 0.5f; }},
        {"IMAGE::COMPRESSION_BLOCK_SIZE", 3, 1,
         [&] { const uint32_t v = 4096; return classicalMetadataSetCompressionBlockSize(table, &v); },
         [&] { uint32_t v = 0; return classicalMetadataGetCompressionBlockSize(table, &v) > 0 && v == 4096; }},
        {"IMAGE::NO_DITHER", 1, 1, [&] { return classicalMetadataSetNoDither(table); },
         [&] { uint8_t v = 9; return classicalMetadataGetNoDither(table, &v) > 0 && v == 0; }},
        {"IMAGE::COLOR_SCHEME", 3, 1, [&] { return classicalMetadataSetColorScheme(table, 4); },
         [&] { return countOf(*table, "IMAGE::COLOR_SCHEME") == 1; }},
        {"IMAGE::DATA_TYPE", 3, 1, [&] { return classicalMetadataSetDataType(table, 10); },
         [&] { uint32_t v = 0; return classicalMetadataGetDataType(table, &v) > 0 && v == 10; }},
    };
    for (const auto& row : rows) {
        // The setter must run before the checks below, which look the tag up in the same table.
        const int32_t slot = row.set();
        EXPECT_GE(slot, 1) << row.tag;
        // Setting a tag again must reuse its slot; a second record under the same name would give
        // another slot number.
        EXPECT_EQ(row.set(), slot) << row.tag << " is replaced in its slot";
        EXPECT_EQ(typeOf(*table, row.tag), row.type) << row.tag;
        EXPECT_EQ(countOf(*table, row.tag), row.count) << row.tag;
        EXPECT_TRUE(row.readsBack()) << row.tag;
    }
    // Pointer setters and getters refuse null pointers; every getter answers -1 for an
    // absent tag and -4 for a table that is not ready.
    EXPECT_EQ(classicalMetadataSetWidth(table, nullptr), -6);
    EXPECT_EQ(classicalMetadataSetComment(table, nullptr), -6);
    EXPECT_EQ(classicalMetadataGetWidth(table, nullptr), -6);
    EXPECT_EQ(classicalMetadataGetXYOrigin(table, nullptr, nullptr), -6);
    // Both arguments are null and the answer is -6, not -4, so the value pointer is checked before
    // the table.
    EXPECT_EQ(classicalMetadataGetWidth(nullptr, nullptr), -6);
    Table empty;
    double d;
    // The table is ready but holds no such tag, which gives -1; after the free below the same call
    // gives -4.
    EXPECT_EQ(classicalMetadataGetXResolution(&empty.table, &d), -1);
    classicalMetadataFree(&empty.table);
    EXPECT_EQ(classicalMetadataGetXResolution(&empty.table, &d), -4);
    EXPECT_EQ(classicalMetadataSetXResolution(&empty.table, 1.0), -4);
    // Initialised again because the wrapper's destructor will free the table once more.
    classicalMetadataInit(&empty.table);
}

TEST(ClassicalTags, DataValuesLookTwoTagsUp)
{
    Table t;
    const uint8_t noData[3] = {1, 2, 3};
    // The last two arguments are the number of values and their type: three values of type 1 here,
    // two of type 2 in the next call.
    EXPECT_GE(classicalMetadataSetDataValue(&t.table, noData, 3, 1), 0);
    EXPECT_EQ(typeOf(t.table, "IMAGE::NO_DATA_VALUE"), 1);
    uint8_t bytes[3] = {};
    // Comparing slots shows which of the two tags the getter used. The type check above has
    // already shown that the tag exists, so the two sides cannot agree merely by both being -1.
    EXPECT_EQ(classicalMetadataGetDataValue(&t.table, bytes), classicalMetadataFind(&t.table, "IMAGE::NO_DATA_VALUE"));
    EXPECT_EQ(bytes[2], 3);
    const uint16_t defaults[2] = {500, 600};
    EXPECT_GE(classicalMetadataSetDataValue(&t.table, defaults, 2, 2), 0);
    EXPECT_EQ(typeOf(t.table, "IMAGE::DEFAULT_DATA_VALUE"), 2);
    uint16_t shorts[2] = {};
    // After the second set the same getter must answer the default value's slot, no longer the one
    // it answered before.
    EXPECT_EQ(classicalMetadataGetDataValue(&t.table, shorts),
              classicalMetadataFind(&t.table, "IMAGE::DEFAULT_DATA_VALUE"));
    EXPECT_EQ(shorts[1], 600);

    const float transparent[2] = {0.5f, 1.5f};
    EXPECT_GE(classicalMetadataSetTransparentDataValue(&t.table, transparent, 2, 6), 0);
    float back[2] = {};
    EXPECT_GE(classicalMetadataGetTransparentDataValue(&t.table, back), 0);
    EXPECT_EQ(back[1], 1.5f);
}

TEST(ClassicalTags, InputLutIsThreeByN)
{
    Table t;
    uint8_t lut[3 * 4];
    // Values 0, 10, up to 110 are all different, so a byte in the wrong place shows in the
    // comparison.
    for (int32_t i = 0; i < 12; ++i)
        lut[i] = uint8_t(i * 10);
    // The 4 is the number of entries per row of the table; with the fixed 3 rows that makes the 12
    // bytes of the array.
    EXPECT_GE(classicalMetadataSetInputLut(&t.table, lut, 4), 0);
    int32_t numDims = 0, dims[10] = {};
    classicalMetadataGetDims(&t.table, "IMAGE::INPUT_LUT", &numDims, dims);
    EXPECT_EQ(numDims, 2);
    EXPECT_EQ(dims[0], 3);
    EXPECT_EQ(dims[1], 4);
    uint8_t back[12] = {};
    const int32_t one = 1, zero = 0;
    // Zero entries, a last argument pointing to 0 and a null last argument are each refused with
    // -6, although the tag is present.
    EXPECT_EQ(classicalMetadataGetInputLut(&t.table, back, 0, &one), -6);
    EXPECT_EQ(classicalMetadataGetInputLut(&t.table, back, 4, &zero), -6);
    EXPECT_EQ(classicalMetadataGetInputLut(&t.table, back, 4, nullptr), -6);
    EXPECT_GE(classicalMetadataGetInputLut(&t.table, back, 4, &one), 0);
    EXPECT_EQ(std::memcmp(back, lut, 12), 0);
    // Room for three entries is too little for the four stored.
    EXPECT_EQ(classicalMetadataGetInputLut(&t.table, back, 3, &one), -1);
}

// Records read from a file may have another shape than the tag's row: the getters
// answer -1 and leave the caller's value alone instead of overrunning it.
TEST(ClassicalTags, RecordsOfAnotherShapeAreNotCopied)
{
    Table t;
    const int32_t many[1] = {100};
    double hundred[100] = {};
    // Right tag and right type, but 100 values where the getter's caller has room for one. Copying
    // the record as it stands would write 800 bytes into 8.
    classicalMetadataAddTag(&t.table, "IMAGE::X_RESOLUTION", 7, 1, many, hundred);
    const int32_t one[1] = {1};
    // A text under a tag that should hold a 32-bit number: the type must be checked, since the
    // count of 1 looks right.
    classicalMetadataAddTag(&t.table, "IMAGE::WIDTH", 5, 1, one, "a long text in place of a number");
    const uint16_t shortWidth = 7;
    // Two bytes where four are expected. Copying four would read past the stored value, and
    // copying two would leave half of the caller's number as it was.
    classicalMetadataAddTag(&t.table, "IMAGE::HEIGHT", 2, 1, one, &shortWidth);
    const int32_t signedWidth = 9;
    classicalMetadataAddTag(&t.table, "IMAGE::COMPRESSION_NLEV", 10, 1, one, &signedWidth);
    // The guard lies directly behind the value, so an overrun by even one element would change it
    // from 43.
    struct {
        double value = 42;
        double guard = 43;
    } target;
    EXPECT_EQ(classicalMetadataGetXResolution(&t.table, &target.value), -1);
    EXPECT_EQ(target.value, 42);
    EXPECT_EQ(target.guard, 43);
    uint32_t width = 5;
    EXPECT_EQ(classicalMetadataGetWidth(&t.table, &width), -1);
    // The same variable serves both refused calls, so its 5 must survive the two of them.
    EXPECT_EQ(classicalMetadataGetHeight(&t.table, &width), -1);
    EXPECT_EQ(width, 5u);
    // A signed 32-bit record has the size of the unsigned one and is taken.
    EXPECT_GE(classicalMetadataGetCompressionNlev(&t.table, &width), 0);
    EXPECT_EQ(width, 9u);
}

TEST(ClassicalTags, GeoreferenceNeedsOriginAndBothResolutions)
{
    Table t;
    // Starting values that no tag in this test holds, so an output that was left alone can be told
    // from one that was filled.
    double x = -1, y = -1, xr = -1, yr = -1, xrot = 7, yrot = 8;
    // One null output is enough for -6, and it is reported ahead of the missing tags, which would
    // give -1.
    EXPECT_EQ(classicalMetadataGetGeoreference(&t.table, &x, &y, &xr, &yr, &xrot, nullptr), -6);
    classicalMetadataSetXYOrigin(&t.table, 100, 200);
    classicalMetadataSetXResolution(&t.table, 2);
    // The origin is present but the Y resolution is not. The call must then write nothing at all:
    // x keeps -1 even though its tag could have been read.
    EXPECT_EQ(classicalMetadataGetGeoreference(&t.table, &x, &y, &xr, &yr, &xrot, &yrot), -1);
    EXPECT_EQ(x, -1);
    classicalMetadataSetYResolution(&t.table, -2);
    // The rotations are optional. Without their tags the call still succeeds and leaves the
    // caller's 7 and 8, so callers should preset them.
    EXPECT_EQ(classicalMetadataGetGeoreference(&t.table, &x, &y, &xr, &yr, &xrot, &yrot), 0);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 200);
    EXPECT_EQ(xr, 2);
    EXPECT_EQ(yr, -2);
    EXPECT_EQ(xrot, 7);
    EXPECT_EQ(yrot, 8);
    const int32_t one[1] = {1};
    const double rotation = 0.125;
    classicalMetadataAddTag(&t.table, "IMAGE::X_ROTATION", 7, 1, one, &rotation);
    const float floatRotation = 0.5f;
    // Stored as float, while the georeference delivers doubles. The rotation is then passed over
    // as if absent: yrot stays 8 and the call still answers 0.
    classicalMetadataAddTag(&t.table, "IMAGE::Y_ROTATION", 6, 1, one, &floatRotation);
    EXPECT_EQ(classicalMetadataGetGeoreference(&t.table, &x, &y, &xr, &yr, &xrot, &yrot), 0);
    EXPECT_EQ(xrot, 0.125);
    EXPECT_EQ(yrot, 8);
    float raw = 0;
    // The single getter hands the value over in its stored type, so the caller's variable has to
    // match the record: a float here, a double for X below.
    EXPECT_GE(classicalMetadataGetYRotation(&t.table, &raw), 0);
    EXPECT_EQ(raw, 0.5f);
    double rawX = 0;
    EXPECT_GE(classicalMetadataGetXRotation(&t.table, &rawX), 0);
    EXPECT_EQ(rawX, 0.125);
}

}  // namespace
