// Descriptions of a georeference's coordinate system: a datum's name and a system's
// text, joined by one blank.

#include "formats/framework/format_string.h"
#include "formats/framework/module_functions.h"

namespace {

constexpr int kUnnamedDatumText = 15110;
// Datum code n has text 15110 + n, so code 1 gives 15111 and code 6 gives 15116; the six ids must
// stay consecutive.
constexpr int kFirstDatumText = 15111;  // datum codes 1-6
constexpr int kGeographicText = 15300;
constexpr int kUndescribedSystemText = 15301;
constexpr int kNumberedZoneText = 15302;
constexpr int kUtmZoneText = 15303;
constexpr int kZoneVariantTexts[] = {15304, 15305};
constexpr int kStatePlaneNumberText = 15306;
// One below the first zone's id, because zone indexes start at 1: index 1 gives 15400 and index
// 138 gives 15537.
constexpr int kStatePlaneZoneTextBase = 15399;  // zone indexes 1-138
constexpr int kStatePlaneZoneCount = 138;

// The datum's text joined with the system's text.
void describe(Pixa::StringBuffer& out, int datum, const Pixa::StringBuffer& system)
{
    Pixa::StringBuffer datumText;
    loadResourceString(datumTextId(datum), datumText);
    formatMessagePair(datumText, system, out);
}

// A system text with its zone number filled in as the text's own insert asks.
void describeNumbered(Pixa::StringBuffer& out, int datum, int textId, int number)
{
    Pixa::StringBuffer system;
    loadResourceString(textId, system);
    FormatString text;
    // When no text is held or its insert refuses an integer, system keeps the text as loaded, and
    // the description is still built from it.
    if (text.setTemplate(system) && text.setInt(1, number))
        text.getText(system);
    describe(out, datum, system);
}

void describeFixed(Pixa::StringBuffer& out, int datum, int textId)
{
    Pixa::StringBuffer system;
    loadResourceString(textId, system);
    describe(out, datum, system);
}

}  // namespace

extern "C" {

int datumTextId(int datum)
{
    // A code outside 1-6 gets the unnamed datum's text, so an id always results.
    return datum >= 1 && datum <= 6 ? kFirstDatumText + datum - 1 : kUnnamedDatumText;
}

int statePlaneZoneTextId(int zoneIndex)
{
    return zoneIndex >= 1 && zoneIndex <= kStatePlaneZoneCount ? kStatePlaneZoneTextBase + zoneIndex
                                                            : kUndescribedSystemText;
}

void formatMessagePair(const Pixa::StringBuffer& first, const Pixa::StringBuffer& second,
                       Pixa::StringBuffer& out)
{
    // The pair works on its own copy and out is written last, so out may be the same object as
    // first or second. Insert 1 is filled before insert 2, so a first text that itself holds
    // "%2!s!" would take the second value in the wrong place.
    FormatString pair;
    pair.setTemplate(Pixa::AsciiStringBuffer("%1!s! %2!s!"));
    pair.setString(1, first);
    pair.setString(2, second);
    pair.getText(out);
}

void describeGeographicSystem(Pixa::StringBuffer& out, int datum)
{
    describeFixed(out, datum, kGeographicText);
}

void describeOtherSystem(Pixa::StringBuffer& out, int datum)
{
    describeFixed(out, datum, kUndescribedSystemText);
}

void describeZoneSystem(Pixa::StringBuffer& out, int datum, int kind, int zone)
{
    // Kind 2 takes the UTM text and kind 3 the state plane number; any other kind falls back to
    // the plain numbered zone.
    const int textId = kind == 2 ? kUtmZoneText : kind == 3 ? kStatePlaneNumberText : kNumberedZoneText;
    describeNumbered(out, datum, textId, zone);
}

void describeZoneVariant(Pixa::StringBuffer& out, int datum, int number, int variant)
{
    // The test keeps the array index within its two entries; any other variant is described as a
    // UTM zone.
    const int textId = variant == 0 || variant == 1 ? kZoneVariantTexts[variant] : kUtmZoneText;
    describeNumbered(out, datum, textId, number);
}

void describeStatePlaneZone(Pixa::StringBuffer& out, int datum, int zoneIndex)
{
    // A zone index outside 1-138 yields the undescribed system's text, which is shown without the
    // index.
    describeFixed(out, datum, statePlaneZoneTextId(zoneIndex));
}

}  // extern "C"
