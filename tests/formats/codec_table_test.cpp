// The codec table and the identity every codec answers.

#include "formats/framework/module_functions.h"
#include "formats/geospatial/dem/dem_format_codec.h"
#include "formats/geospatial/doq/doq_format_codec.h"
#include "formats/geospatial/ecw/ecw_format_codec.h"
#include "formats/geospatial/geospot/geospot_format_codec.h"
#include "formats/geospatial/mrsid/mrsid_format_codec.h"
#include "formats/raster/bmp/bmp_format_codec.h"
#include "formats/raster/cals/cals_format_codec.h"
#include "formats/raster/flic/flic_format_codec.h"
#include "formats/raster/gif/gif_format_codec.h"
#include "formats/raster/jfif/jfif_format_codec.h"
#include "formats/raster/kg4/kg4_format_codec.h"
#include "formats/raster/pcx/pcx_format_codec.h"
#include "formats/raster/pict/pict_format_codec.h"
#include "formats/raster/png/png_format_codec.h"
#include "formats/raster/rlc/rlc_format_codec.h"
#include "formats/raster/targa/targa_format_codec.h"
#include "formats/raster/tiff/tiff_format_codec.h"
#include "formats_test_util.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

using formats_test::textOf;

namespace {

// The answers expected of one codec. Rows are matched to codecs by position, so row i describes
// getFormatCodec(i).
struct Expected {
    bool (*isClass)(Pixa::ImageFormatCodec*);
    int minor;
    int access;
    bool late;
    bool companion;
    // These two sets are complete lists: a number the tests try that is missing here must be
    // answered with false.
    std::set<int> features;
    std::set<int> propertyIds;
    // Order counts, because entry n is compared with getFormatText(n) and the first name is also
    // the usual fallback.
    std::vector<std::string> names;
    // Ids in the text catalogue, not the texts themselves; catalogueText turns them into strings
    // for the comparison.
    int description;
    int notes;
    int extra;  // 0: the empty text; -1: not from the catalogue
};

// As a template it gives each codec class a function of the same signature, so the table can hold
// plain pointers to them. A class derived from C would pass as well.
template <class C>
bool is(Pixa::ImageFormatCodec* codec)
{
    return dynamic_cast<C*>(codec) != nullptr;
}

const std::vector<Expected>& expectedTable()
{
    // Built at the first call and shared by the tests. A codec added to the library needs its row
    // at the matching position, and the literal 17 in the tests below has to change with it.
    static const std::vector<Expected> table = {
        {is<BmpFormatCodec>, 0, 17, false, false, {0}, {3, 7}, {"BMP", "DIB", "RLE"}, 104, 105, 0},
        {is<TiffFormatCodec>, 0, 17, false, false, {0, 1, 2, 3, 4, 5}, {2, 3, 4, 5, 6}, {"TIF", "TIFF"}, 14100, 14101, 14102},
        {is<EcwFormatCodec>, 0, 1, false, false, {1}, {7}, {"ECW"}, 2100, 2101, 2103},
        {is<CalsFormatCodec>, 1, 17, false, false, {0, 6}, {3, 7}, {"CAL", "CALS", "GP4", "MIL", "RST", "CG4"}, 1105, 1116, 1117},
        {is<GeospotFormatCodec>, 0, 1, true, true, {0}, {7}, {"BIL"}, 4100, 4101, 4102},
        {is<MrSidFormatCodec>, 0, 1, false, false, {1}, {7}, {"SID"}, 9100, 9101, 9102},
        {is<Kg4FormatCodec>, 0, 1, false, false, {0}, {7}, {"KG4"}, 6100, 6101, 6102},
        {is<PictFormatCodec>, 0, 1, false, false, {0}, {7}, {"PCT", "PICT"}, 10100, 10101, 10102},
        {is<RlcFormatCodec>, 0, 1, false, true, {0, 4}, {7}, {"RLC"}, 12100, 12101, 12102},
        {is<TargaFormatCodec>, 0, 17, true, false, {0}, {7}, {"TGA"}, 13100, 13101, 13102},
        {is<PngFormatCodec>, 1, 17, false, false, {0, 6}, {3, 6, 7, 8}, {"PNG"}, 11100, 11101, -1},
        {is<JfifFormatCodec>, 1, 17, false, false, {1, 6}, {}, {"JPG"}, 7100, 7101, 7102},
        {is<PcxFormatCodec>, 0, 17, false, false, {0}, {7}, {"PCX"}, 8101, 8102, 0},
        {is<FlicFormatCodec>, 0, 1, false, false, {0}, {}, {"FLC", "FLI"}, 3100, 3101, 3102},
        {is<DoqFormatCodec>, 1, 1, false, false, {0, 2, 3}, {2, 3, 4, 5, 6}, {"DOQ", "NWS", "NES", "SES", "SWS"}, 16100, 16101, 16102},
        {is<DemFormatCodec>, 0, 1, false, false, {0, 2, 3, 5}, {5, 6}, {"DEM"}, 19100, 19101, 19102},
        {is<GifFormatCodec>, 0, 1, false, false, {0}, {7}, {"GIF"}, 5100, 5101, 5102},
    };
    return table;
}

// Reads from the same catalogue as the codecs, so the tests check that the right id is used and do
// not break when a wording changes.
std::string catalogueText(int id)
{
    Pixa::StringBuffer text;
    loadResourceString(id, text);
    return textOf(text);
}

// A property of a codec's own kind, known by its name only.
class NamedProperty : public Pixa::FormatCodecPropertyInterface {
public:
    explicit NamedProperty(const Pixa::StringBuffer& name) { m_name = name; }
    // Returns a heap object that the caller has to delete. The copy keeps the name, which is all
    // that identifies this property.
    FormatCodecPropertyInterface* clone() const override { return new NamedProperty(*this); }
};

TEST(CodecTable, SeventeenCodecsInTableOrder)
{
    // Stops the test on a wrong count, because the loop indexes the expected rows with the same
    // numbers.
    ASSERT_EQ(getFormatCodecCount(), 17);
    std::set<Pixa::ImageFormatCodec*> distinct;
    for (int i = 0; i < 17; ++i) {
        Pixa::ImageFormatCodec* codec = getFormatCodec(i);
        ASSERT_NE(codec, nullptr) << i;
        EXPECT_TRUE(expectedTable()[static_cast<size_t>(i)].isClass(codec)) << i;
        EXPECT_EQ(getFormatCodec(i), codec) << "one codec per index";
        distinct.insert(codec);
    }
    // A set drops duplicates, so 17 entries prove that no two indices share one codec.
    EXPECT_EQ(distinct.size(), 17u);
    EXPECT_EQ(getFormatCodec(17), nullptr);
    EXPECT_EQ(getFormatCodec(-1), nullptr);
    releaseFormatCodecs(-1);
}

TEST(CodecTable, ReleasedCodecsAreMadeAnew)
{
    Pixa::ImageFormatCodec* codec = getFormatCodec(3);
    ASSERT_NE(codec, nullptr);
    // 17 is one past the last index, and -2 lies just below -1, the value that releases all.
    // Neither may touch an existing codec.
    releaseFormatCodecs(17);
    releaseFormatCodecs(-2);
    EXPECT_EQ(getFormatCodec(3), codec) << "out-of-range releases do nothing";
    // From here on the old pointer dangles. It is not compared with the new one, since the
    // allocator may hand out the same address again.
    releaseFormatCodecs(3);
    // The table forgets the deleted codec: using what it hands out now is safe.
    Pixa::ImageFormatCodec* fresh = getFormatCodec(3);
    ASSERT_NE(fresh, nullptr);
    // 17 is the access value in row 3 of the table. The call also shows that the new object works.
    EXPECT_EQ(fresh->accessModes(), 17);
    releaseFormatCodecs(-1);
    releaseFormatCodecs(-1);  // nothing left to release
    // After a full release, asked for twice, a codec is still made on request; 1 is the access
    // value of row 16.
    EXPECT_EQ(getFormatCodec(16)->accessModes(), 1);
    releaseFormatCodecs(-1);
}

TEST(CodecTable, ApiVersionObjectsWithoutCodecs)
{
    // Clears the table first, so the version objects are asked for while no codec exists.
    releaseFormatCodecs(-1);
    for (int i = 0; i < 17; ++i) {
        Pixa::FormatCodecApiVersionInterface* version = getFormatCodecApiVersion(i);
        ASSERT_NE(version, nullptr) << i;
        EXPECT_EQ(version->majorVersion(), 2);
        EXPECT_EQ(version->minorVersion(), 0);
        // Asking again must give the same object, not a new one per call.
        EXPECT_EQ(getFormatCodecApiVersion(i), version);
    }
    EXPECT_EQ(getFormatCodecApiVersion(17), nullptr);
    EXPECT_EQ(getFormatCodecApiVersion(-1), nullptr);
}

TEST(CodecTable, ConcurrentRequestsGetOneCodec)
{
    releaseFormatCodecs(-1);
    std::vector<std::thread> threads;
    // Sized before the threads start, so no element moves and each thread writes only its own
    // slot. The index is captured by value because the loop variable goes on changing.
    std::vector<Pixa::ImageFormatCodec*> seen(8);
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&seen, t] { seen[t] = getFormatCodec(10); });
    // All threads are joined before the slots are read, which makes their writes visible here and
    // rules out a data race.
    for (auto& thread : threads)
        thread.join();
    for (Pixa::ImageFormatCodec* codec : seen)
        EXPECT_EQ(codec, seen[0]);
    releaseFormatCodecs(-1);
}

TEST(CodecIdentity, EveryCodecAnswersItsTableRow)
{
    for (int i = 0; i < 17; ++i) {
        SCOPED_TRACE("codec " + std::to_string(i));
        const Expected& expected = expectedTable()[static_cast<size_t>(i)];
        Pixa::ImageFormatCodec* codec = getFormatCodec(i);
        // Starts at -1, which is not an expected answer, so a value the codec leaves unset is
        // noticed.
        int major = -1, minor = -1, build = -1;
        // The build number is given twice, as the return value and through the last argument.
        EXPECT_EQ(codec->getCodecVersion(major, minor, build), 510);
        EXPECT_EQ(major, 1);
        EXPECT_EQ(minor, expected.minor);
        EXPECT_EQ(build, 510);
        codec->getApiVersion(major, minor);
        EXPECT_EQ(major, 2);
        EXPECT_EQ(minor, 0);
        EXPECT_EQ(codec->accessModes(), expected.access);
        EXPECT_EQ(codec->isLateProbe(), expected.late);
        EXPECT_EQ(codec->usesCompanionFiles(), expected.companion);
        EXPECT_FALSE(codec->isMultispectral());
        // Runs past both ends of the kinds in the table, 0 to 6, so a codec that claims too much
        // fails as well.
        for (int kind = -1; kind < 10; ++kind)
            EXPECT_EQ(codec->supportsFeature(kind), expected.features.count(kind) == 1) << kind;
        for (int id = 1; id < 16; ++id)
            EXPECT_EQ(codec->supportsProperty(id, nullptr), expected.propertyIds.count(id) == 1) << id;
        // Id 0 means that the property is known by its name, so without a property object there is
        // nothing to match.
        EXPECT_FALSE(codec->supportsProperty(0, nullptr));

        // The loop below reads names by index, so a wrong count has to end the test here.
        ASSERT_EQ(codec->numFormatTexts(), static_cast<int>(expected.names.size()));
        Pixa::StringBuffer text;
        for (size_t n = 0; n < expected.names.size(); ++n) {
            codec->getFormatText(static_cast<int>(n), text);
            EXPECT_EQ(textOf(text), expected.names[n]);
        }
        codec->getFormatDescription(text);
        EXPECT_EQ(textOf(text), catalogueText(expected.description));
        // If an id were missing from the catalogue, both sides could be empty and still compare
        // equal; this check rules that out.
        EXPECT_FALSE(textOf(text).empty());
        codec->getFormatNotes(text);
        EXPECT_EQ(textOf(text), catalogueText(expected.notes));
        codec->getExtraText(text);
        // An empty text still has one byte, its terminating null. With -1 neither branch applies;
        // that is PNG, whose text has its own test below.
        if (expected.extra == 0) {
            EXPECT_EQ(text.numBytes(), 1);
            EXPECT_EQ(text.encoding(), Pixa::StringBuffer::kAscii);
        } else if (expected.extra > 0) {
            EXPECT_EQ(textOf(text), catalogueText(expected.extra));
        }
    }
}

TEST(CodecIdentity, FormatTextIndexOutOfRangeGivesTheFirstName)
{
    Pixa::StringBuffer text;
    // The codec has the three names BMP, DIB and RLE, so 3 is the first index out of range.
    getFormatCodec(0)->getFormatText(3, text);
    EXPECT_EQ(textOf(text), "BMP");
    getFormatCodec(0)->getFormatText(-1, text);
    EXPECT_EQ(textOf(text), "BMP");
    getFormatCodec(14)->getFormatText(9, text);
    EXPECT_EQ(textOf(text), "DOQ");
    // PICT keeps its first name for index 0 alone.
    getFormatCodec(7)->getFormatText(5, text);
    // PICT is the second of its two names, so this codec falls back differently from the two
    // above.
    EXPECT_EQ(textOf(text), "PICT");
    getFormatCodec(7)->getFormatText(-1, text);
    EXPECT_EQ(textOf(text), "PICT");
}

TEST(CodecIdentity, PngExtraTextIsTheLibrarysNotice)
{
    Pixa::StringBuffer text;
    getFormatCodec(10)->getExtraText(text);
    // Looks for a single word, so the test does not depend on the full wording of the notice,
    // which the catalogue does not hold.
    EXPECT_NE(textOf(text).find("Copyright"), std::string::npos);
    EXPECT_EQ(text.encoding(), Pixa::StringBuffer::kAscii);
}

TEST(CodecIdentity, OwnPropertiesAreKnownByName)
{
    struct Case {
        int index;
        std::string name;
        bool own;
    };
    // Pairs of a name that must be accepted and a similar one that must not. The match is on the
    // whole name: "rdensty" without its colon is refused.
    const Case cases[] = {
        {11, catalogueText(7106), true},   // JFIF comment
        {11, catalogueText(7104), false},  // JFIF density: a typed property, not one of its own
        {1, catalogueText(14175), true},   // TIFF private tag
        {1, catalogueText(14171), false},  // TIFF byte order is read only, not offered
        {3, "rdensty:", true},             // CALS record keywords
        {3, "rdensty", false},
        {4, catalogueText(4108), true},    // GeoSPOT planar mapping
        {6, catalogueText(6118), true},    // KG4 arc edit
        {8, catalogueText(12106), true},   // RLC image reference
        {10, catalogueText(11157), true},  // PNG title
        {14, catalogueText(16157), true},  // DOQ coordinate zone
        {15, catalogueText(19314), true},  // DEM vertical datum shift
        {0, catalogueText(106), false},    // BMP has none of its own
    };
    for (const Case& c : cases) {
        const NamedProperty property(Pixa::AsciiStringBuffer(c.name.c_str()));
        // Id 0 makes the codec go by the property's name, the case that
        // EveryCodecAnswersItsTableRow tries only with a null property.
        EXPECT_EQ(getFormatCodec(c.index)->supportsProperty(0, &property), c.own)
            << c.index << " " << c.name;
    }
}

}  // namespace
