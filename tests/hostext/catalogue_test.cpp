#include "tests/hostext/hostext_fixture.h"

#include <map>
#include <set>
#include <string>

namespace {

using hostexttest::catalogueText;
using hostexttest::HostExtTest;

// The ids the module's callers use, and the inserts each passes in order ("s" a text, "d"
// a number); ids not listed take none.
const unsigned kCatalogueIds[] = {
    14001, 14002, 14003, 14004, 14005, 14006, 14007, 14008, 14009, 14010, 14011, 14012, 14013, 14015, 14016,
    14018, 14019, 14020, 14021, 14022, 14023, 14024, 14026, 14027, 14028, 14029, 14030, 14031, 14032, 14033,
    14034, 14035, 14036, 14037, 14038, 14039, 14040, 14041, 14042, 14043, 14044, 14045, 14046, 14047, 14048,
    14049, 14051, 14052, 14053, 14054, 14055, 14056, 14057, 14058, 14059, 14060, 14061, 14062, 14063, 14064,
    14065, 14066, 14067, 14068, 14069, 14070, 14071, 14072, 14073, 14074, 14075, 14076, 14077, 14078, 14081,
    14082, 14083, 14084, 14085, 14086, 14088, 14089, 14090, 14091, 14092, 14093, 14094, 14095, 14096, 14097,
    14098, 14099, 14100, 14101, 14102, 14103, 14105, 14107, 14108, 14109, 14110, 14111, 14112, 14113,
};

const std::map<unsigned, std::string> kCatalogueInserts = {
    {14002, "ss"}, {14006, "s"}, {14018, "s"}, {14026, "s"}, {14033, "s"},  {14034, "s"},     {14053, "s"},
    {14054, "s"},  {14076, "ss"}, {14081, "sd"}, {14082, "d"}, {14083, "d"}, {14086, "s"},    {14089, "s"},
    {14092, "s"},  {14093, "s"},  {14094, "s"},  {14095, "s"}, {14096, "sdddd"},
};

// The numbered inserts of a message text in order, as "s" and "d"; "?" for any other.
std::string catalogueInserts(const std::string& text)
{
    std::string inserts;
    for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
        if (at + 1 >= text.size() || text[at + 1] < '1' || text[at + 1] > '9')
            continue;
        if (text[at + 1] - '0' != int(inserts.size()) + 1)
            return "out of order";
        const size_t end = text.find('!', at + 3);
        const std::string type = text[at + 2] == '!' && end != std::string::npos ? text.substr(at + 3, end - at - 3) : "";
        inserts += type == "s" || type == "d" ? type : "?";
    }
    return inserts;
}

using Catalogue = HostExtTest;

TEST_F(Catalogue, EveryIdHasATextWithItsCallersInserts)
{
    for (unsigned id : kCatalogueIds) {
        const std::string text = catalogueText(id);
        EXPECT_FALSE(text.empty()) << id;
        if (id == 14027) {
            // The host filer's format: one integer, printf style.
            EXPECT_NE(text.find("%d"), std::string::npos);
            EXPECT_EQ(text.find('%'), text.rfind('%'));
            continue;
        }
        const auto expected = kCatalogueInserts.find(id);
        EXPECT_EQ(catalogueInserts(text), expected == kCatalogueInserts.end() ? "" : expected->second) << id;
    }
    // The colour names are all different, and so are the two boolean texts.
    std::set<std::string> colours;
    for (unsigned id : {14012u, 14013u, 14078u, 14100u, 14042u, 14019u, 14009u, 14055u, 14097u})
        colours.insert(catalogueText(id));
    EXPECT_EQ(colours.size(), 9u);
    EXPECT_NE(catalogueText(14010), catalogueText(14011));
}

}  // namespace
