/*
 * Checks the codec properties that hold values: numbers, flags, strings, dates, colors, data
 * layout, density, thumbnails and multispectral names. One table-driven test compares the settings
 * each class reports to its host and clones each object through the base interface. The others go
 * class by class through the same pattern: construct with defaults, try refused and accepted
 * values, and read current and default values apart. Local subclasses stand in for a codec's own
 * properties, setting inherited fields and overriding clone so that copies keep their class.
 */
#include "imaging/core/codec/format_codec_properties.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <typeinfo>

using namespace Pixa;

TEST(FormatCodecProperties, IdsTypesAndHostSettings)
{
    const FileSpecifier file(AsciiStringBuffer("band.tif"), FileSpecifier::kPath);
    const AsciiStringBuffer name("n");
    const FormatCodecIntProperty intProperty(0, 1, 0);
    const FormatCodecDoubleProperty doubleProperty(0, 1, 0);
    const FormatCodecBooleanProperty boolProperty(true);
    const FormatCodecStringProperty stringProperty(name, 2);
    const FormatCodecDateProperty date(2004);
    const FormatCodecDataOrganization organization(1);
    const FormatCodecAssociation association(1, 2);
    const FormatCodecTransparency transparency(3);
    const FormatCodecCorrelation correlation;
    const FormatCodecColorProperty color(0);
    const FormatCodecMultispectralReferenceName reference(name);
    const FormatCodecMultispectralBandName band(0, file, name);
    const FormatCodecMultispectralBucket bucket(0, 3, name);
    const FormatCodecLatLonProperty latLon;
    const FormatCodecPointProperty point;
    const FormatCodecSampleFormatProperty sample(1);

    // Holds a reference, not a copy, so the properties above must outlive the table and keep their
    // own dynamic types for the typeid check.
    struct Row {
        const FormatCodecPropertyInterface& property;
        int id, dataType, usage, level;
    };
    // Plain values have id 0 and their own data type, while the structured ones have their own id
    // and share type 9. The reference name mixes both: id 9 with type 5, the type of a string
    // property.
    const Row rows[] = {
        {intProperty, 0, 3, -1, 1},   {doubleProperty, 0, 4, -1, 1}, {boolProperty, 0, 2, -1, 1},
        {stringProperty, 0, 5, -1, 1}, {date, 0, 8, -1, 1},          {organization, 4, 9, -1, 1},
        {association, 5, 9, -1, 1},   {transparency, 6, 9, -1, 1},   {correlation, 7, 9, 1, 1},
        {color, 8, 9, -1, 1},         {reference, 9, 5, -1, 3},      {band, 10, 9, -1, 1},
        {bucket, 11, 9, -1, 2},       {latLon, 12, 9, -1, 1},        {point, 13, 9, -1, 1},
        {sample, 14, 9, -1, 1},
    };
    for (const Row& row : rows) {
        const FormatCodecPropertyInterface& p = row.property;
        // Names the row's id in failure messages; the five plain values share id 0 and are not
        // told apart by it.
        SCOPED_TRACE(row.id);
        EXPECT_EQ(p.getId(), row.id);
        EXPECT_EQ(p.getDataType(), row.dataType);
        EXPECT_EQ(p.getUsage(), row.usage);
        EXPECT_EQ(p.getLevel(), row.level);
        EXPECT_FALSE(p.isReadOnly());
        EXPECT_FALSE(p.isEditable());
        EXPECT_TRUE(p.getName().isEmpty());
        // Every concrete property clones to its own class with the same settings.
        std::unique_ptr<FormatCodecPropertyInterface> copy(p.clone());
        // typeid on a reference to a polymorphic class yields the dynamic type, so a clone cut
        // down to its base class would fail here.
        const FormatCodecPropertyInterface& copied = *copy;
        EXPECT_EQ(typeid(copied), typeid(p));
        EXPECT_EQ(copy->getId(), row.id);
        EXPECT_EQ(copy->getLevel(), row.level);
        StringBuffer text = name;
        // The latitude/longitude property is left out by address because it has a text form of its
        // own.
        if (&p != &latLon) {
            EXPECT_FALSE(p.getText(text));
            EXPECT_EQ(text, name) << "a property without text leaves it untouched";
        }
    }
}

// A codec's own property sets the base fields in its constructor and is copied whole.
class CodecIntProperty : public FormatCodecIntProperty {
public:
    // The arguments are minimum, maximum and default: values 1 to 9, starting at 4.
    CodecIntProperty() : FormatCodecIntProperty(1, 9, 4)
    {
        m_id = 42;
        m_readOnly = true;
        m_editable = true;
        m_name = AsciiStringBuffer("Quality");
        m_description = AsciiStringBuffer("How good");
        m_usage = 2;
    }
    // Without this override the inherited clone would make a plain FormatCodecIntProperty, and the
    // dynamic_cast in the test below would give null.
    FormatCodecPropertyInterface* clone() const override { return new CodecIntProperty(*this); }
};

TEST(FormatCodecProperties, CopiesCarryTheBaseFieldsOfDerivedClasses)
{
    CodecIntProperty original;
    // 7 lies inside 1 to 9 and differs from the default 4, so the copies must take the current
    // value rather than start over.
    ASSERT_TRUE(original.setValue(7));
    std::unique_ptr<FormatCodecPropertyInterface> clone(original.clone());
    auto* copy = dynamic_cast<CodecIntProperty*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getId(), 42);
    EXPECT_TRUE(copy->isReadOnly());
    EXPECT_TRUE(copy->isEditable());
    EXPECT_STREQ(copy->getName().c_str(), "Quality");
    EXPECT_STREQ(copy->getDescription().c_str(), "How good");
    EXPECT_EQ(copy->getUsage(), 2);
    EXPECT_EQ(copy->getValue(), 7);

    // This object starts at 4, so reading 7 after the assignment proves that the value was taken
    // over.
    CodecIntProperty assigned;
    assigned = original;
    EXPECT_EQ(assigned.getValue(), 7);
    original.setValue(1);
    EXPECT_EQ(assigned.getValue(), 7) << "copies are independent";
}

TEST(FormatCodecIntProperty, TakesOnlyValuesInItsInclusiveRange)
{
    FormatCodecIntProperty p(0, 10, 5);
    EXPECT_FALSE(p.setValue(-1));
    EXPECT_FALSE(p.setValue(11));
    // A refused value leaves the current one in place instead of clamping it to the nearest bound.
    EXPECT_EQ(p.getValue(), 5);
    EXPECT_TRUE(p.setValue(0));
    EXPECT_EQ(p.getValue(), 0);
    EXPECT_TRUE(p.setValue(10));
    EXPECT_EQ(p.getValue(), 10);
    int value = 0, low = 0, high = 0;
    // The default is both returned and stored in the argument, and it stays 5 although the current
    // value is now 10.
    EXPECT_EQ(p.getDefaultValue(value), 5);
    EXPECT_EQ(value, 5);
    p.getRange(low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 10);
}

TEST(FormatCodecDoubleProperty, TakesOnlyValuesInItsInclusiveRange)
{
    FormatCodecDoubleProperty p(0.5, 2.5, 1.0);
    double value = 0;
    // The list has one value below the range, one above it, and NaN, which is neither less than
    // the minimum nor greater than the maximum and so needs a check that asks for being inside.
    for (double refused : {0.25, 2.75, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(p.setValue(refused)) << refused;
        p.getValue(value);
        EXPECT_EQ(value, 1.0);
    }
    EXPECT_TRUE(p.setValue(2.5));
    p.getValue(value);
    EXPECT_EQ(value, 2.5);
    p.getDefaultValue(value);
    EXPECT_EQ(value, 1.0);
}

TEST(FormatCodecBooleanProperty, GettersStoreAndReturn)
{
    FormatCodecBooleanProperty p(true);
    p.setValue(false);
    // Preloaded with the opposite of the expected result, so the check on the variable shows that
    // the getter stored it as well as returned it.
    bool value = true;
    EXPECT_FALSE(p.getValue(value));
    EXPECT_FALSE(value);
    EXPECT_TRUE(p.getDefaultValue(value));
    EXPECT_TRUE(value);
}

TEST(FormatCodecStringProperty, KeepsDefaultAndCurrentApart)
{
    const AsciiStringBuffer initial("LZW");
    FormatCodecStringProperty p(initial, initial.numBytes());
    // numBytes counts the terminating zero, so the three letters of LZW give 4.
    EXPECT_EQ(p.getMaxLength(), 4);
    EXPECT_EQ(p.getExtra(), 0);
    EXPECT_TRUE(p.setValue(AsciiStringBuffer("a text longer than the maximum")))
        << "the length is recorded, not enforced";
    EXPECT_TRUE(p.setValue(StringBuffer())) << "an empty text still holds storage";
    EXPECT_TRUE(p.setValue(AsciiStringBuffer("Deflate")));
    StringBuffer text;
    p.getValue(text);
    EXPECT_STREQ(text.c_str(), "Deflate");
    // Three later calls to setValue changed only the current text.
    p.getDefaultValue(text);
    EXPECT_EQ(text, initial);
}

TEST(FormatCodecDateProperty, PrecisionFollowsTheKnownParts)
{
    // In the expected values 0 marks a part that was passed as unknown and -1 a part whose
    // constructor argument was left out.
    struct Case {
        FormatCodecDateProperty date;
        bool hasMonth, hasDay;
        int month, day;
    };
    const Case cases[] = {
        {FormatCodecDateProperty(2004, 0, 0), false, false, 0, 0},
        {FormatCodecDateProperty(2004, 6, 0), true, false, 6, 0},
        {FormatCodecDateProperty(2004, 0, 5), true, true, 0, 5},
        {FormatCodecDateProperty(2004, 6, 5), true, true, 6, 5},
        {FormatCodecDateProperty(2004, 6), true, false, 6, -1},
        {FormatCodecDateProperty(2004, 0), false, false, 0, -1},
        {FormatCodecDateProperty(2004), false, false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.month << "/" << c.day);
        EXPECT_EQ(c.date.getYear(), 2004);
        EXPECT_EQ(c.date.getMonth(), c.month);
        EXPECT_EQ(c.date.getDay(), c.day);
        // The finest part given sets the precision. For (2004, 0, 5) the day is known, so hasMonth
        // is true although getMonth returns 0; a caller that needs a real month must also check
        // the number.
        EXPECT_EQ(c.date.hasMonth(), c.hasMonth);
        EXPECT_EQ(c.date.hasDay(), c.hasDay);
    }
}

TEST(FormatCodecStructuredValues, HoldWhatTheyAreGiven)
{
    int format = 0;
    EXPECT_EQ(FormatCodecSampleFormatProperty(1).getFormat(format), 1);
    EXPECT_EQ(format, 1);
    // The one-argument and two-argument forms both report their first argument as the format.
    EXPECT_EQ(FormatCodecSampleFormatProperty(3, 4).getFormat(format), 3);

    FormatCodecAssociation association(0, 2);
    association.setFirst(5);
    association.setSecond(6);
    EXPECT_EQ(association.getFirst(), 5);
    EXPECT_EQ(association.getSecond(), 6);

    FormatCodecColorProperty color(3);
    // The constructor argument 3 is the setting, not a color. Until setColor is called the color
    // is a one-bit pixel of value 0.
    EXPECT_EQ(color.getColor(), ImagePixel(DataModelAttributes::kOneBit, 0));
    EXPECT_EQ(color.getSetting(), 3);
    EXPECT_TRUE(color.setColor(ImagePixel(DataModelAttributes::kRgb, 0x00102030), 1));
    EXPECT_EQ(color.getColor(), ImagePixel(DataModelAttributes::kRgb, 0x00102030));
    EXPECT_EQ(color.getSetting(), 1);
}

TEST(FormatCodecDataOrganization, RequestedSizesFallBackToDefaults)
{
    FormatCodecDataOrganization p(1);
    int width = 0, height = 0, rows = 0;
    // The getters succeed even when neither a size nor a default was set, and then report -1, so
    // callers must check the numbers and not just the result.
    EXPECT_TRUE(p.getTileSize(width, height));
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
    EXPECT_TRUE(p.getRowsPerStrip(rows));
    EXPECT_EQ(rows, -1);

    p.setDefaultTileSize(256, 0);  // refused: both sides must be above 0
    // No size has been requested yet, so the getters below answer with these defaults.
    p.setDefaultTileSize(256, 128);
    // Zero rows are refused as well; the next call sets the default that is read back.
    p.setDefaultRowsPerStrip(0);
    p.setDefaultRowsPerStrip(16);
    p.getTileSize(width, height);
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 128);
    p.getRowsPerStrip(rows);
    EXPECT_EQ(rows, 16);

    EXPECT_FALSE(p.setTileSize(0, 64));
    EXPECT_FALSE(p.setRowsPerStrip(0));
    // From here the requested sizes win over the defaults: 512 by 64 instead of 256 by 128, and 8
    // rows instead of 16.
    EXPECT_TRUE(p.setTileSize(512, 64));
    EXPECT_TRUE(p.setRowsPerStrip(8));
    p.getTileSize(width, height);
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 64);
    p.getRowsPerStrip(rows);
    EXPECT_EQ(rows, 8);

    EXPECT_TRUE(p.setOrganization(2));
    EXPECT_EQ(p.getOrganization(), 2);
}

// Supplies clone and a density kind for the base class. The constructor passes the default
// horizontal and vertical density and the default units, which are also the starting values.
class InchDensity : public FormatCodecDensity {
public:
    InchDensity() : FormatCodecDensity(72, 96, 2) {}
    FormatCodecPropertyInterface* clone() const override { return new InchDensity(*this); }
    int getDensityKind() const override { return 3; }
};

TEST(FormatCodecDensity, StartsAtItsDefaults)
{
    InchDensity p;
    double x = 0, y = 0;
    int units = 0;
    p.getValues(x, y);
    EXPECT_EQ(x, 72);
    EXPECT_EQ(y, 96);
    p.getUnits(units);
    EXPECT_EQ(units, 2);
    // Changes the current values and units only; the clone must still report 72 and 2 as its
    // defaults.
    EXPECT_TRUE(p.setValues(300, 600));
    EXPECT_TRUE(p.setUnits(1));
    std::unique_ptr<FormatCodecPropertyInterface> clone(p.clone());
    auto& copy = dynamic_cast<FormatCodecDensity&>(*clone);
    copy.getValues(x, y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 600);
    copy.getUnits(units);
    EXPECT_EQ(units, 1);
    copy.getDefaultValues(x, y);
    EXPECT_EQ(x, 72);
    copy.getDefaultUnits(units);
    EXPECT_EQ(units, 2);
    // Called through a base reference, so the 3 shows that the clone is still an InchDensity.
    EXPECT_EQ(copy.getDensityKind(), 3);
}

// Sets the inherited read-only flag on purpose, so the test below can show that the thumbnail base
// does not report it.
class CodecThumbnail : public FormatCodecThumbnailInfo {
public:
    CodecThumbnail()
    {
        m_readOnly = true;
        m_id = 30;
    }
    FormatCodecPropertyInterface* clone() const override { return new CodecThumbnail(*this); }
};

TEST(FormatCodecThumbnailInfo, IsNeverReadOnly)
{
    const CodecThumbnail p;
    // isReadOnly returns false although m_readOnly is true, so setting that field in a subclass
    // does not lock a thumbnail.
    EXPECT_FALSE(p.isReadOnly());
    EXPECT_EQ(p.getUsage(), 2);
    EXPECT_EQ(p.getLevel(), 1);
}

TEST(FormatCodecMultispectral, NamesBandsAndBuckets)
{
    const FileSpecifier file(AsciiStringBuffer("/data/scene_B3.tif"), FileSpecifier::kPath);
    FormatCodecMultispectralBandName band(2, file, AsciiStringBuffer("Red"));
    std::unique_ptr<FormatCodecPropertyInterface> clone(band.clone());
    auto& copy = dynamic_cast<FormatCodecMultispectralBandName&>(*clone);
    StringBuffer name;
    FileSpecifier copiedFile;
    EXPECT_EQ(copy.getBand(), 2);
    copy.getBandName(name);
    EXPECT_STREQ(name.c_str(), "Red");
    copy.getFile(copiedFile);
    // Compares whole file specifiers, so the clone must keep more than the band number and name.
    EXPECT_EQ(copiedFile, file);

    FormatCodecMultispectralBucket bucket(1, 4, AsciiStringBuffer("Visible"));
    // Renaming replaces the name alone; the bucket number 1 and the second value 4 stay as
    // constructed.
    bucket.setBucketName(AsciiStringBuffer("Infrared"));
    EXPECT_EQ(bucket.getBucketNumber(), 1);
    EXPECT_EQ(bucket.getSecond(), 4);
    bucket.getBucketName(name);
    EXPECT_STREQ(name.c_str(), "Infrared");

    FormatCodecMultispectralReferenceName reference(AsciiStringBuffer("Scene"));
    // A maximum length of 0 does not cut the text: the name is kept whole as both current and
    // default value.
    EXPECT_EQ(reference.getMaxLength(), 0);
    reference.getValue(name);
    EXPECT_STREQ(name.c_str(), "Scene");
    reference.getDefaultValue(name);
    EXPECT_STREQ(name.c_str(), "Scene");
}
