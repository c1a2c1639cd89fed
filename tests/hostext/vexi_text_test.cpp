/*
 * Checks how Vexi writes values as text, searches string arrays and defines its constants. The
 * conversions that take a VexiRmCString fill the caller's string and also return its characters,
 * so a test can look at either. Numbers pass through the one installed
 * VexiHostApplicationServices, which all tests share; those that create or replace it destroy it
 * at the end, so none is left for the next. Object names need a database, whereas the array and
 * constant tests run without the host fixture.
 */
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/database.h"
#include "host/drdb/dictionary.h"
#include "host/drge/point2d.h"
#include "host/drge/point3d.h"
#include "host/drge/vector2d.h"
#include "host/drge/vector3d.h"
#include "hostext/framework/app/host_application_services.h"
#include "hostext/framework/vexi/constants.h"
#include "hostext/framework/vexi/host_names.h"
#include "tests/hostext/hostext_fixture.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using hostexttest::catalogueText;
using hostexttest::HostExtTest;

// Lets the C library produce the expected text, so that rounding is not worked out by hand.
// Formats with one or two numbers ignore the surplus arguments, which C permits. Text beyond 255
// characters would be cut, so this suits moderate values only.
std::string printed(const char* format, double a, double b, double c = 0)
{
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// Host application services of another module: numbers in its own form.
class BracketServices : public VexiHostApplicationServices {
public:
    // Writes the mode and precision next to the value, which makes visible what Vexi passed on: 1
    // with mode 2 and precision 5 becomes "<1|2|5>".
    const char* doubleToStr(double value, VexiRmCString& text, int mode, int precision) override
    {
        text.Format("<%g|%d|%d>", value, mode, precision);
        return text;
    }
    // Leaves the angle in radians, so the result cannot be confused with the degrees that the
    // default gives.
    const char* angleToStr(double radians, VexiRmCString& text, int, int) override
    {
        text.Format("[%g rad]", radians);
        return text;
    }
};

using ValuesAsText = HostExtTest;

TEST_F(ValuesAsText, NumbersWithoutHostApplicationServicesArePrintfLf)
{
    // Removes whatever service is present to reach the fallback that Vexi uses when service() is
    // null.
    VexiHostApplicationServices::destroy();
    ASSERT_EQ(VexiHostApplicationServices::service(), nullptr);
    VexiRmCString text;
    EXPECT_STREQ(Vexi::ptToStr(DrGePoint3d(1, 2, 3), text, 0, 0), printed("(%lf, %lf, %lf)", 1, 2, 3).c_str());
    // Mode 2 and precision 4 have no effect here: the result still has six decimals, "(-0.500000,
    // 1000000.000000)".
    EXPECT_STREQ(Vexi::ptToStr(DrGePoint2d(-0.5, 1e6), text, 2, 4), printed("(%lf, %lf)", -0.5, 1e6).c_str());
    EXPECT_STREQ(Vexi::vectorToStr(DrGeVector3d(0.1, -2, 1.0 / 3.0), text, 0, 0),
                 printed("(%lf, %lf, %lf)", 0.1, -2, 1.0 / 3.0).c_str());
    EXPECT_STREQ(Vexi::vectorToStr(DrGeVector2d(7, 8), text, 0, 0), printed("(%lf, %lf)", 7, 8).c_str());
    EXPECT_STREQ(Vexi::doubleToStr(-1234.5678909, text, 0, 0), printed("%lf", -1234.5678909, 0).c_str());
    // Angles go in as radians and come out as degrees: pi / 2 gives 90.
    EXPECT_STREQ(Vexi::angleToStr(M_PI / 2, text, 0, 0), "90.000000");
    // The smallest int has no positive counterpart in int, so code that negates the value before
    // printing its digits would fail here.
    EXPECT_STREQ(Vexi::intToStr(INT_MIN, text), "-2147483648");

    // The default services answer the same.
    VexiHostApplicationServices::create();
    EXPECT_STREQ(Vexi::ptToStr(DrGePoint3d(1, 2, 3), text, 0, 0), printed("(%lf, %lf, %lf)", 1, 2, 3).c_str());
    EXPECT_STREQ(Vexi::angleToStr(-M_PI, text, 0, 0), "-180.000000");
    // Leaves no service behind for the tests that follow.
    VexiHostApplicationServices::destroy();
}

TEST_F(ValuesAsText, NumbersFollowInstalledServices)
{
    // The service is handed over with the call; the test keeps no pointer and does not delete it.
    EXPECT_EQ(VexiHostApplicationServices::setService(new BracketServices), eOk);
    VexiRmCString text;
    // Each coordinate goes through the service on its own with the same mode and precision, while
    // the brackets and commas around them still come from Vexi.
    EXPECT_STREQ(Vexi::ptToStr(DrGePoint3d(1, 2, 3), text, 2, 5), "(<1|2|5>, <2|2|5>, <3|2|5>)");
    EXPECT_STREQ(Vexi::angleToStr(0.5, text, 0, 0), "[0.5 rad]");
    // Null puts a fresh default back.
    EXPECT_EQ(VexiHostApplicationServices::setService(nullptr), eOk);
    ASSERT_NE(VexiHostApplicationServices::service(), nullptr);
    // A null cast shows that the service now in place is no longer the one installed above.
    EXPECT_EQ(dynamic_cast<BracketServices*>(VexiHostApplicationServices::service()), nullptr);
    EXPECT_STREQ(Vexi::doubleToStr(0.25, text, 0, 0), "0.250000");
    VexiHostApplicationServices::destroy();
}

TEST_F(ValuesAsText, ColoursAndBooleans)
{
    // The sign is dropped first, so -3 reads as 3 and -256 as 256. Colours 1 to 7 get a catalogue
    // text only when names are asked for, 0 and 256 get theirs either way, and others such as 8
    // and 300 stay numbers. For INT_MIN the magnitude 2147483648 does not fit an int, so it has to
    // be formed in a wider type.
    const struct {
        int color;
        bool names;
        std::string text;
    } colours[] = {
        {-3, true, catalogueText(14042)}, {3, false, "3"},        {256, false, catalogueText(14013)},
        {300, true, "300"},               {0, true, catalogueText(14012)}, {0, false, catalogueText(14012)},
        {-256, true, catalogueText(14013)}, {1, true, catalogueText(14078)}, {2, true, catalogueText(14100)},
        {4, true, catalogueText(14019)},  {5, true, catalogueText(14009)}, {6, true, catalogueText(14055)},
        {7, true, catalogueText(14097)},  {8, true, "8"},         {-7, false, "7"},
        {INT_MIN, true, "2147483648"},
    };
    for (const auto& c : colours) {
        VexiRmCString text;
        // Wrapped in std::string so that the characters are compared and not two pointers.
        EXPECT_EQ(std::string(Vexi::colorToStr(c.color, text, c.names)), c.text) << c.color << " " << c.names;
        // Keeps the check above from passing merely because a catalogue lookup came back empty on
        // both sides.
        EXPECT_FALSE(c.text.empty());
    }
    VexiRmCString yes, no, two;
    EXPECT_EQ(std::string(Vexi::booleanToStr(1, yes)), catalogueText(14011));
    EXPECT_EQ(std::string(Vexi::booleanToStr(0, no)), catalogueText(14010));
    // 2 gets the text of 0, so the argument is not treated as true for every nonzero value.
    EXPECT_STREQ(Vexi::booleanToStr(2, two), no);
    EXPECT_STRNE(yes, no);
}

TEST_F(ValuesAsText, OperationsAndClassNames)
{
    // 7 and -1 are outside the known operations and must give an empty text.
    const struct {
        int operation;
        const char* text;
    } operations[] = {{0, "+ "}, {1, "\\ "}, {2, "* "}, {3, "& "}, {7, ""}, {-1, ""}};
    for (const auto& o : operations) {
        // Filled beforehand, so the unknown operations pass only if the function really clears the
        // string.
        VexiRmCString text("left over");
        EXPECT_STREQ(Vexi::operationToString(static_cast<Vexi::Operation>(o.operation), text), o.text);
        EXPECT_STREQ(text, o.text);
    }
    VexiRmCString text;
    EXPECT_STREQ(Vexi::classTypeToDisplayName(nullptr, text), "NULL");
    EXPECT_STREQ(Vexi::classTypeToDisplayName(DrDbDictionary::desc(), text), "DrDbDictionary");
}

TEST_F(ValuesAsText, ObjectNamesHandlesAndClasses)
{
    DrDbDatabase db;
    // Once added, the dictionary belongs to the database but stays open, so the test closes it
    // further down and does not delete it.
    auto* dictionary = new DrDbDictionary;
    DrDbObjectId id;
    ASSERT_EQ(db.addDrDbObject(id, dictionary), Drft::eOk);

    char handle[32];
    ASSERT_TRUE(dictionary->getDrDbHandle().getIntoAsciiBuffer(handle, sizeof handle));
    char hex[32];
    // A second, independent expectation: the handle must match both the host's own text and its
    // value in upper-case hexadecimal without leading zeros.
    std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(dictionary->getDrDbHandle().value()));
    VexiRmCString text;
    EXPECT_STREQ(Vexi::objToHandleStr(dictionary, text), handle);
    EXPECT_STREQ(text, hex);

    std::int32_t name[2] = {0, 0};
    ASSERT_EQ(drdbGetAdsName(name, id), Drft::eOk);
    // The entity name is printed from the first of its two numbers, in lower-case hexadecimal,
    // unlike the handle.
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(name[0]));
    EXPECT_STREQ(Vexi::objToEnameStr(dictionary, text), hex);
    EXPECT_STREQ(Vexi::objToClassStr(dictionary), "DrDbDictionary");
    dictionary->close();

    // Null objects are accepted, but each function answers differently: "NULL" for the class, an
    // empty handle, and "0" for the entity name.
    EXPECT_STREQ(Vexi::objToClassStr(nullptr), "NULL");
    EXPECT_STREQ(Vexi::objToHandleStr(nullptr, text), "");
    EXPECT_STREQ(Vexi::objToEnameStr(nullptr, text), "0");
}

// Only a complete match with the same case counts: "Beta" does not find "beta", and the beginning
// "Alph" does not find "Alpha". Symbol table lookups, by contrast, ignore case.
TEST(VexiLists, ArrayContainsComparesBytes)
{
    DrArray<VexiRmCString> names;
    for (const char* name : {"Alpha", "beta", "Gamma\\Delta"})
        names.append(VexiRmCString(name));
    EXPECT_EQ(Vexi::arrayContains(names, "beta"), 1);
    EXPECT_EQ(Vexi::arrayContains(names, "Gamma\\Delta"), 1);
    EXPECT_EQ(Vexi::arrayContains(names, "Beta"), 0);
    EXPECT_EQ(Vexi::arrayContains(names, "Alph"), 0);
    EXPECT_EQ(Vexi::arrayContains(names, ""), 0);
    DrArray<VexiRmCString> empty;
    EXPECT_EQ(Vexi::arrayContains(empty, ""), 0);
}

TEST(VexiConstants, GroupsHoldTheirValues)
{
    const struct {
        const char* name;
        double value;
        double expected;
    } doubles[] = {
        {"sTight", VexiTol::sTight, 1e-11},
        {"sMedium", VexiTol::sMedium, 1e-7},
        {"sLoose", VexiTol::sLoose, 1e-4},
        {"sInfinity", VexiTol::sInfinity, 1e300},
        {"sHalfInfinity", VexiTol::sHalfInfinity, 1e150},
        {"sSentinel", VexiTol::sSentinel, 1e300},
        {"sBodyLimit", VexiTol::sBodyLimit, 1e25},
        {"sOneThird", VexiFraction::sOneThird, 1.0 / 3},
        {"sTwoThirds", VexiFraction::sTwoThirds, 2.0 / 3},
        {"sOneQuarter", VexiFraction::sOneQuarter, 0.25},
        {"sOneHalf", VexiFraction::sOneHalf, 0.5},
        {"sThreeQuarters", VexiFraction::sThreeQuarters, 0.75},
        {"sOneThirdInverted", VexiFraction::sOneThirdInverted, 3},
        {"sTwoThirdsInverted", VexiFraction::sTwoThirdsInverted, 1.5},
        {"sOneQuarterInverted", VexiFraction::sOneQuarterInverted, 4},
        {"sOneHalfInverted", VexiFraction::sOneHalfInverted, 2},
        {"sThreeQuartersInverted", VexiFraction::sThreeQuartersInverted, 4.0 / 3},
        {"kPi", VexiAngle::kPi, M_PI},
        {"kHalfPi", VexiAngle::kHalfPi, M_PI_2},
        {"kTwoPi", VexiAngle::kTwoPi, 2 * M_PI},
        {"kRad0", VexiAngle::kRad0, 0},
        {"kRad45", VexiAngle::kRad45, M_PI_4},
        {"kRad90", VexiAngle::kRad90, M_PI_2},
        {"kRad135", VexiAngle::kRad135, 3 * M_PI_4},
        {"kRad180", VexiAngle::kRad180, M_PI},
        {"kRad225", VexiAngle::kRad225, 5 * M_PI_4},
        {"kRad270", VexiAngle::kRad270, 3 * M_PI_2},
        {"kRad315", VexiAngle::kRad315, 7 * M_PI_4},
        {"kRad360", VexiAngle::kRad360, 2 * M_PI},
    };
    // Compared exactly, without a tolerance, because one wide enough for the large values would
    // hide an error in 1e-11. Each constant must therefore round to the same double as the
    // expression beside it.
    for (const auto& d : doubles)
        EXPECT_EQ(d.value, d.expected) << d.name;
    // The three ignore values are separate bits and can be combined: X and Z together are 1 + 4 =
    // 5.
    EXPECT_EQ(VexiExtentsOptions::sAcceptAll, 0);
    EXPECT_EQ(VexiExtentsOptions::sIgnoreX, 1);
    EXPECT_EQ(VexiExtentsOptions::sIgnoreY, 2);
    EXPECT_EQ(VexiExtentsOptions::sIgnoreZ, 4);
    EXPECT_EQ(Vexi::radiansToDegrees(VexiAngle::kRad45), 45.0);
}

// Pins the exact spelling, including case and the prefix characters of the commands. A member's
// name is no guide to its text: adserr holds "errno".
TEST(VexiConstants, HostNameTablesHoldTheirTexts)
{
    const struct {
        const char* member;
        const char* text;
    } names[] = {
        {DrftVar::adserr, "errno"},
        {DrftVar::cmdecho, "cmdecho"},
        {DrftVar::cvport, "cvport"},
        {DrftVar::dwgname, "dwgname"},
        {DrftVar::dwgprefix, "dwgprefix"},
        {DrftVar::filedia, "filedia"},
        {DrftVar::hpang, "hpang"},
        {DrftVar::hpdouble, "hpdouble"},
        {DrftVar::hpname, "hpname"},
        {DrftVar::hpscale, "hpscale"},
        {DrftVar::hpspace, "hpspace"},
        {DrftVar::lastpoint, "lastpoint"},
        {DrftVar::screensize, "screensize"},
        {DrftVar::snapang, "snapang"},
        {DrftVar::viewdir, "viewdir"},
        {DrftVar::viewsize, "viewsize"},
        {DrftVar::viewtwist, "viewtwist"},
        {DrftVar::viewctr, "viewctr"},
        {DrftVar::dwgtitled, "dwgtitled"},
        {DrftVar::cmdnames, "cmdnames"},
        {DrftVar::cmdactive, "cmdactive"},
        {DrftVar::elevation, "elevation"},
        {DrftVar::DATE, "DATE"},
        {DrftVar::worlducs, "worlducs"},
        {DrftVar::worldview, "worldview"},
        {DrftVar::target, "target"},
        {DrftCmd::linetype, "'_.LINETYPE"},
        {DrftCmd::menuload, "_.MENULOAD"},
        {DrftCmd::menuunload, "_.MENUUNLOAD"},
        {DrftCmd::pan, "'_.-PAN"},
        {DrftCmd::zoom, "'_.ZOOM"},
        {DrftCmdOpt::load, "_LOAD"},
        {DrftApi::colorDbox, "drft_colordlg"},
        {DrftString::continuous, "CONTINUOUS"},
        {DrftString::bylayer, "BYLAYER"},
        {DrftString::byblock, "BYBLOCK"},
        {DrftString::zero, "0"},
        {DrftString::wcAll, "*"},
        {DrftString::nullStr, ""},
        {DrftString::openBrace, "{"},
        {DrftString::endBrace, "}"},
        {DrftString::standard, "STANDARD"},
        {DrftString::varies1, "*VARIES*"},
        {DrftString::varies2, "VARIES"},
        {DrftString::none, "*NONE*"},
        {DrftFile::ltypesStandard, "drft.lin"},
        {DrftFile::ltypesComplex, "ltypeshp.lin"},
    };
    for (const auto& n : names)
        EXPECT_STREQ(n.member, n.text);
}

}  // namespace
