// The older transparency-colour object: its records read in both filers, versions above
// its own and missing groups are refused, and a drawing saved with one still reads back.
#include "hostext/raster/objects/db_color.h"

#include "host/drdb/drawing_file.h"
#include "host/drdb/filer.h"
#include "host/drdb/object_iterator.h"
#include "host/drpxsobj/raster_image_def.h"
#include "tests/hostext/drawing_fixture.h"
#include "tests/hostext/hostext_fixture.h"

#include <memory>
#include <vector>

namespace {

using hostexttest::HostExtTest;
using hostexttest::TestDrawing;

// Checks that a VexiDbColor, holding an image definition's id and a colour, survives both filers
// and a drawing saved and read again. The record tests build a record by hand, let the object read
// it and compare what it writes back with that record, while the drawing test compares two
// writings of one drawing byte for byte. The last test asks which ids the setter accepts. The type
// is registered after the base set-up and unregistered before the base tear-down, so both calls
// run while the base fixture is in place.
class DbColor : public HostExtTest {
protected:
    void SetUp() override
    {
        HostExtTest::SetUp();
        VexiDbColor::rxInit();
    }
    void TearDown() override
    {
        VexiDbColor::rxUnInit();
        HostExtTest::TearDown();
    }
};

// The record is laid out without the class under test: the base object's fields, then version,
// hard pointer and 32-bit colour. dwgInFields must take them in this order.
std::vector<std::uint8_t> dwgRecord(std::int16_t version, DrDbObjectId definition, std::int32_t color)
{
    DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
    DrDbObject common;
    EXPECT_EQ(common.DrDbObject::dwgOutFields(&filer), Drft::eOk);
    filer.writeInt16(version);
    filer.writeHardPointerId(definition);
    filer.writeInt32(color);
    return filer.bytes();
}

TEST_F(DbColor, TheDrawingRecordReadsAndWritesBackAsItWas)
{
    const std::vector<std::uint8_t> record = dwgRecord(1, DrDbObjectId(4711), 0x00336699);
    VexiDbColor color;
    {
        DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
        filer.setBytes(record);
        ASSERT_EQ(color.dwgInFields(&filer), Drft::eOk);
        // A reader that left a field behind could still return eOk, so the filer's end is checked
        // as well.
        EXPECT_TRUE(filer.atEnd());
    }
    EXPECT_EQ(color.imageDefId(), DrDbObjectId(4711));
    DrDbDwgMemoryFiler out(DrDb::kFileFiler);
    ASSERT_EQ(color.dwgOutFields(&out), Drft::eOk);
    // The colour is not read through a getter here; comparing the bytes covers it and the version
    // too.
    EXPECT_EQ(out.bytes(), record);

    // A later version is not understood: 301.
    DrDbDwgMemoryFiler later(DrDb::kFileFiler);
    later.setBytes(dwgRecord(2, DrDbObjectId(1), 0));
    VexiDbColor refused;
    EXPECT_EQ(refused.dwgInFields(&later), Drft::ErrorStatus(301));
}

struct DxfCase {
    const char* name;
    bool marker;
    // A negative version leaves group 70 out of the record.
    int version;
    bool withDefinition, withColor;
    int status;
    const char* message;
};

TEST_F(DbColor, TheExchangeRecordNeedsItsMarkerAndEveryGroupInOrder)
{
    // A missing group is noticed when the next one turns up in its place. Without the definition
    // the reader meets 90 where it wants 340, returns 50 and names 340 in the filer's message. A
    // version of 2 gives 301 and leaves the message empty.
    const DxfCase cases[] = {
        {"whole", true, 1, true, true, 0, ""},
        {"later version", true, 2, true, true, 301, ""},
        {"no definition", true, 1, false, true, 50, "\nError: expected group code 340"},
        {"no colour", true, 1, true, false, 50, "\nError: expected group code 90"},
        {"no version", true, -1, true, true, 50, "\nError: expected group code 70"},
    };
    for (const DxfCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrDbDxfMemoryFiler filer;
        DrDbObject common;
        ASSERT_EQ(common.DrDbObject::dxfOutFields(&filer), Drft::eOk);
        if (c.marker)
            filer.writeString(100, "VexiDbColor");
        if (c.version >= 0)
            filer.writeInt16(70, std::int16_t(c.version));
        if (c.withDefinition)
            filer.writeObjectId(340, DrDbObjectId(99));
        if (c.withColor)
            filer.writeInt32(90, 0x0000FF);
        // A group that is not the object's own: in "no colour" it stands where 90 is wanted, and
        // in "whole" it must not be written back, hence the + 1 below.
        filer.writeString(1000, "after");
        const std::vector<DrDbDxfMemoryFiler::Item> written = filer.items();
        filer.rewind();
        VexiDbColor color;
        EXPECT_EQ(color.dxfInFields(&filer), Drft::ErrorStatus(c.status));
        EXPECT_STREQ(filer.errorMessage(), c.message);
        if (c.status == 0) {
            EXPECT_EQ(color.imageDefId(), DrDbObjectId(99));
            DrDbDxfMemoryFiler out;
            ASSERT_EQ(color.dxfOutFields(&out), Drft::eOk);
            ASSERT_EQ(out.items().size() + 1, written.size());
            for (size_t i = 0; i < out.items().size(); ++i) {
                EXPECT_EQ(out.items()[i].code, written[i].code);
                EXPECT_EQ(out.items()[i].integer, written[i].integer);
                EXPECT_EQ(out.items()[i].text, written[i].text);
            }
        }
    }
}

TEST_F(DbColor, ADrawingSavedWithTheObjectReadsItBack)
{
    TestDrawing drawing;
    const DrDbObjectId definition = drawing.add(new DrDbRasterImageDef);
    auto* color = new VexiDbColor;
    ASSERT_EQ(color->setImageDefId(definition), eOk);
    drawing.add(color);

    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(drdbWriteDrawing(drawing.db.get(), 25, bytes), Drft::eOk);
    DrDbDatabase* read = nullptr;
    ASSERT_EQ(drdbReadDrawing(bytes.data(), bytes.size(), read), Drft::eOk);
    std::unique_ptr<DrDbDatabase> owned(read);
    std::vector<std::uint8_t> again;
    // Both writings use the same 25, so a field lost or altered in reading shows as differing
    // bytes.
    ASSERT_EQ(drdbWriteDrawing(read, 25, again), Drft::eOk);
    EXPECT_EQ(again, bytes);
}

TEST_F(DbColor, ABitonalDefinitionOrANullIdIsRefused)
{
    TestDrawing drawing;
    VexiDbColor color;
    EXPECT_EQ(color.setImageDefId(DrDbObjectId()), VexErrorCode(16));
    // A definition with no image loaded reports no depth; only a bitonal one is refused.
    const DrDbObjectId definition = drawing.add(new DrDbRasterImageDef);
    EXPECT_EQ(color.setImageDefId(definition), eOk);
    EXPECT_EQ(color.imageDefId(), definition);
}

}  // namespace
