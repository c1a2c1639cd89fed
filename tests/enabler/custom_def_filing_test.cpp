// The custom definition's records: the drawing record item by item, round trips through
// every filer of a one-file and a nine-band definition, the bands carried by copies, paging
// and undo, band files found again after a move or lost, and the exchange record.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "enabler/custom/custom_def_imp.h"
#include "enabler/dem/color_map_imp.h"
#include "host/drdb/filer.h"
#include "host/drdb/output.h"
#include "host/testkit/hosttest.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_rep.h"
#include "tests/enabler/custom_def_fixture.h"
#include "tests/support/shared_fixtures.h"
#include "tests/support/python_oracle.h"

namespace {

using PixaTest::runCommand;
using Record = VexiDbRasterImageDefImp::COLORMAPRECORD;

// The band code and .TIF are appended to this. A set's source name, checked further down, is this
// text without its trailing underscore.
const char* const kScene = "L71017033_03320020610_";
// Band code, the band of the scene it is cut from and its cell in metres: the set groups
// them by cell as visible (B10 to B50, B70, 30 m), thermal (B61, B62, 60 m) and
// panchromatic (B80, 15 m).
struct Band {
    // Code and cell decide the group a band falls into. Source is the band number from 1 to 3 that
    // gdal_translate takes from scene.tif.
    const char* code;
    int source;
    int cell;
};
// The order matters to the tests: the first two entries share a cell and give one group, while
// entries 0 and 6, B10 and B61, give two.
const Band kBands[] = {{"B10", 1, 30}, {"B20", 2, 30}, {"B30", 3, 30}, {"B40", 1, 30}, {"B50", 2, 30},
                       {"B70", 3, 30}, {"B61", 1, 60}, {"B62", 2, 60}, {"B80", 3, 15}};

// Makes one.tif, 24 x 16 pixels, and a scene of 60 x 40 pixels over 1800 m by 1200 m, thus with 30
// m cells. The nine band files are derived from that scene.
PixaTest::SharedFixture g_files("enabler-custom-filing", [](const std::string& folder) {
    auto out = [&](const std::string& name) { return " '" + folder + "/" + name + "'"; };
    bool made = runCommand("/usr/bin/convert -size 24x16 gradient:red-blue -depth 8" + out("one.tif")) &&
                runCommand("/usr/bin/convert -size 60x40 plasma:fractal -seed 3 -depth 8" + out("scene.png")) &&
                PixaTest::runGdal("gdal_translate -q -a_srs EPSG:32617 -a_ullr 500000 4400000 501800 4398800" +
                           out("scene.png") + out("scene.tif"));
    for (const Band& band : kBands) {
        const std::string name = std::string(kScene) + band.code + ".TIF";
        // A band with 30 m cells is cut straight to its final name. The others go to a cut- file
        // first, since gdalwarp then writes the final name with the new cell: 60 m gives 30 x 20
        // pixels, 15 m gives 120 x 80.
        const std::string cut = band.cell == 30 ? name : "cut-" + name;
        made = made && PixaTest::runGdal("gdal_translate -q -b " + std::to_string(band.source) + out("scene.tif") + out(cut));
        if (band.cell != 30)
            made = made && PixaTest::runGdal("gdalwarp -q -tr " + std::to_string(band.cell) + " " +
                                      std::to_string(band.cell) + out(cut) + out(name));
    }
    return made;
});

// A record of every field set, as a caller would make it.
Record recordOf(int type, int id, const char* name)
{
    // The values are picked so that a wrong width, order or sign shows in the filed bytes:
    // 0x01020304 has four different bytes, -2 a sign, and 0xAB the top bit of a byte. An id of -1
    // asks setColorMap for a new id.
    Record record;
    record.type = type;
    record.id = id;
    record.bandCount = 3;
    record.reserved1[0] = 0x01020304;
    record.reserved1[3] = -2;
    record.channelFlags[0] = 1;
    record.channelFlags[2] = 0xAB;
    record.reserved2 = 7;
    record.bandIndex[0] = 2;
    record.bandIndex[1] = 1;
    record.bandIndex[2] = 0;
    record.reserved3 = 0x7F000001;
    // Copies at most one character less than the field holds and leaves its last byte as the
    // record was made, so a long name still ends within the field.
    std::strncpy(record.name, name, sizeof record.name - 1);
    return record;
}

// The 48 filed bytes of that record, written out by hand at their offsets.
std::vector<std::uint8_t> filedBytesOf(const Record& r)
{
    // Starts from zeros and puts each field at its fixed place. The name is not among these bytes,
    // since it is filed as a string after them.
    std::vector<std::uint8_t> bytes(48, 0);
    // Writes the lowest byte first. The cast to unsigned makes the shift of a negative number well
    // defined: -2 becomes FE FF FF FF.
    auto put = [&](int at, std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[std::size_t(at + i)] = std::uint8_t(std::uint32_t(v) >> (8 * i));
    };
    put(0, r.type);
    put(4, r.id);
    put(8, r.bandCount);
    for (int i = 0; i < 4; ++i)
        put(12 + 4 * i, r.reserved1[i]);
    // The flags and reserved2 take one byte each and fill 28 to 31, so the band indices start at
    // 32 again on a multiple of four.
    bytes[28] = r.channelFlags[0];
    bytes[29] = r.channelFlags[1];
    bytes[30] = r.channelFlags[2];
    bytes[31] = r.reserved2;
    for (int i = 0; i < 3; ++i)
        put(32 + 4 * i, r.bandIndex[i]);
    put(44, r.reserved3);
    return bytes;
}

std::string textOf(DrDbDwgFiler& filer)
{
    // The string is allocated by readString and has to be released with drutDelString, so it is
    // copied first. A null text counts as empty.
    char* text = nullptr;
    EXPECT_EQ(filer.readString(&text), Drft::eOk);
    std::string value = text ? text : "";
    drutDelString(text);
    return value;
}

// A drawing-file record as its items, to be changed and written again.
struct FiledRecord {
    // The members stand in the order in which the items are filed. Constructor and write both have
    // to follow this order, or each later item is read from the wrong place.
    std::int32_t classVersion = 0;
    DrGeVector2d size;
    std::string source;
    bool loaded = false;
    std::int8_t units = 0;
    DrGeVector2d resolution;
    std::int32_t customVersion = 0;
    std::vector<std::string> names;
    std::vector<std::pair<std::vector<std::uint8_t>, std::string>> records;
    // Kept apart from the number of names in groups, so that a test can file a count that does not
    // match the names behind it.
    std::int32_t groupCount = 0;
    std::vector<std::string> groups;

    explicit FiledRecord(DrDbDwgMemoryFiler& filer)
    {
        // Starts from the beginning wherever the filer stands, so one filer can be taken apart
        // more than once.
        filer.rewind();
        std::int32_t count = 0;
        filer.readInt32(&classVersion);
        filer.readVector2d(&size);
        source = textOf(filer);
        filer.readBool(&loaded);
        filer.readInt8(&units);
        filer.readVector2d(&resolution);
        filer.readInt32(&customVersion);
        filer.readInt32(&count);
        for (int i = 0; i < count; ++i)
            names.push_back(textOf(filer));
        // The same variable now takes the number of colour map records, after the number of file
        // names has served its loop.
        filer.readInt32(&count);
        for (int i = 0; i < count; ++i) {
            std::vector<std::uint8_t> bytes(48);
            filer.readBytes(bytes.data(), 48);
            // The fixed bytes have been read by the statement above, so textOf takes the name that
            // follows them in the stream.
            records.emplace_back(bytes, textOf(filer));
        }
        filer.readInt32(&groupCount);
        for (int i = 0; i < groupCount; ++i)
            groups.push_back(textOf(filer));
        // Nothing may be left over and no read may have failed. Otherwise this reader and the
        // definition's writer disagree about the items.
        EXPECT_TRUE(filer.atEnd());
        EXPECT_EQ(filer.filerStatus(), Drft::eOk);
    }
    void write(DrDbDwgMemoryFiler& filer) const
    {
        filer.writeInt32(classVersion);
        filer.writeVector2d(size);
        filer.writeString(source.c_str());
        filer.writeBool(loaded);
        filer.writeInt8(units);
        filer.writeVector2d(resolution);
        filer.writeInt32(customVersion);
        // The counts of names and records are taken from the vectors and so always fit. The group
        // count further down is the stored one and may be made to lie.
        filer.writeInt32(std::int32_t(names.size()));
        for (const std::string& name : names)
            filer.writeString(name.c_str());
        filer.writeInt32(std::int32_t(records.size()));
        for (const auto& [bytes, name] : records) {
            filer.writeBytes(bytes.data(), std::uint32_t(bytes.size()));
            filer.writeString(name.c_str());
        }
        filer.writeInt32(groupCount);
        for (const std::string& name : groups)
            filer.writeString(name.c_str());
        // Leaves the filer ready for reading, so callers hand it straight to dwgInFields.
        filer.rewind();
    }
};

// Fixture with two standard definitions to file, one of nine bands and one of a single file, and a
// comparison of a definition read back with the one written.
class CustomFiling : public customtest::CustomDefTest {
protected:
    void SetUp() override
    {
        CustomDefTest::SetUp();
        ASSERT_FALSE(g_files.folder().empty());
    }
    void TearDown() override
    {
        // The support folders belong to the host's shared answers and outlast the test. Left in
        // place, they would let later tests find files that should be missing.
        hosttest::servicesAnswers().supportFolders.clear();
        CustomDefTest::TearDown();
    }
    // Paths of the first count bands in the order of kBands, which is also the order in which the
    // definition gets them.
    static std::vector<std::string> bandPaths(const std::string& folder, int count = 9)
    {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i)
            paths.push_back(folder + "/" + kScene + kBands[i].code + ".TIF");
        return paths;
    }
    // The nine-band definition, two records (one filed with id 7) and its groups renamed.
    VexiCustomRasterImageDefImp* nineBands(const std::string& folder)
    {
        VexiCustomRasterImageDefImp* custom = customDefinition();
        custom->setFileNames(names(bandPaths(folder)));
        // With -1 as its id the record gets the first free one, 1.
        Record assignment = recordOf(ColorMapImp::kBandAssignment, -1, "true colour");
        custom->setColorMap(assignment);
        // Ids 2 to 6 made and removed again: the second record keeps id 7.
        for (int id = 2; id <= 6; ++id) {
            Record passing = recordOf(ColorMapImp::kDisplayable, -1, "passing");
            custom->setColorMap(passing);
        }
        // Removes 2 to 5 and keeps 6 for now. A new id is the last record's plus 1, so 6 has to be
        // there when the next record is made for that one to become 7.
        for (int id = 2; id <= 5; ++id)
            custom->removeColorMap(id);
        Record seventh = recordOf(ColorMapImp::kBandAssignment, -1, "seventh");
        custom->setColorMap(seventh);
        custom->removeColorMap(6);
        // The names go in after the files, because setting the files is what creates the three
        // groups.
        custom->setBandGroupNames(names({"seen", "warm", "sharp"}));
        custom->setResolutionUnits(DrDbRasterImageDef::kMeter);
        // 30000 mm is the 30 m cell of the visible bands.
        custom->setResolutionMMPerPixel(DrGeVector2d(30000.0, 30000.0));
        return custom;
    }
    VexiCustomRasterImageDefImp* oneFile()
    {
        VexiCustomRasterImageDefImp* custom = customDefinition();
        custom->setFileNames(names({g_files.file("one.tif")}));
        Record shown = recordOf(ColorMapImp::kDisplayable, -1, "as stored");
        custom->setColorMap(shown);
        custom->setResolutionUnits(DrDbRasterImageDef::kInch);
        // The two directions differ, so that swapped x and y would be noticed after a round trip.
        custom->setResolutionMMPerPixel(DrGeVector2d(0.5, 0.25));
        return custom;
    }
    static void expectSameRecord(const VexiCustomRasterImageDefImp* read, const VexiCustomRasterImageDefImp* written,
                                 const char* what)
    {
        // Compares file names, bands, colour map records, group names and resolution. The ASSERTs
        // on lengths come before the loops that index both lists; a failing one leaves this helper
        // but not the calling test.
        const DrArray<VexiRmCString>& a = read->fileNames();
        const DrArray<VexiRmCString>& b = written->fileNames();
        ASSERT_EQ(a.length(), b.length()) << what;
        for (int i = 0; i < a.length(); ++i)
            EXPECT_STREQ(a[i], b[i]) << what;
        EXPECT_EQ(read->numBands(), written->numBands()) << what;
        ASSERT_EQ(read->numColorMaps(), written->numColorMaps()) << what;
        for (int i = 0; i < read->numColorMaps(); ++i) {
            const Record x = read->getColorMapAt(i);
            const Record y = written->getColorMapAt(i);
            // Compares the whole structure byte by byte, so the reserved fields and the part of
            // the name field behind the text count too.
            EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << what << " record " << i;
        }
        DrArray<VexiRmCString> groupsRead, groupsWritten;
        read->getBandGroupNames(groupsRead);
        written->getBandGroupNames(groupsWritten);
        ASSERT_EQ(groupsRead.length(), groupsWritten.length()) << what;
        for (int i = 0; i < groupsRead.length(); ++i)
            EXPECT_STREQ(groupsRead[i], groupsWritten[i]) << what;
        EXPECT_EQ(read->resolutionUnits(), written->resolutionUnits()) << what;
        EXPECT_EQ(read->resolutionMMPerPixel().x, written->resolutionMMPerPixel().x) << what;
        EXPECT_EQ(read->resolutionMMPerPixel().y, written->resolutionMMPerPixel().y) << what;
        // The loaded state is checked against the definition's own bands and not against the
        // written one, which may not have been loaded in the same way.
        EXPECT_EQ(read->isLoaded(), read->numBands() > 0 ? 1 : 0) << what;
    }
};

TEST_F(CustomFiling, TheDrawingRecordHoldsItsItemsInOrder)
{
    VexiCustomRasterImageDefImp* custom = customDefinition();
    // B10 and B20 both have 30 m cells, which is why the set forms one group.
    const std::vector<std::string> two = bandPaths(g_files.folder(), 2);
    custom->setFileNames(names(two));
    ASSERT_EQ(custom->numBands(), 2);
    ASSERT_EQ(custom->numBandGroups(), 1);
    custom->setBandGroupNames(names({"pair"}));
    Record record = recordOf(ColorMapImp::kBandAssignment, -1, "both");
    // The return value is the id given to the record, here 1 as the first one.
    ASSERT_EQ(custom->setColorMap(record), 1);
    // Set by hand to a text unlike the band paths, with a backslash in it, to see that it is filed
    // exactly as given.
    custom->setSourceFileName("folder\\scene.tif");
    custom->setResolutionUnits(DrDbRasterImageDef::kFoot);
    custom->setResolutionMMPerPixel(DrGeVector2d(2.0, 3.0));

    DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
    ASSERT_EQ(custom->dwgOutFields(&filer), Drft::eOk);
    filer.rewind();
    // Starts at -1, so that a read which stores nothing is not mistaken for the expected version
    // 0.
    std::int32_t i32 = -1;
    bool flag = false;
    std::int8_t i8 = 0;
    DrGeVector2d v;
    auto int32 = [&] { EXPECT_EQ(filer.readInt32(&i32), Drft::eOk); return i32; };
    // The lambdas read the next item and return it. For vectors x is checked from the result and y
    // afterwards from v, so the order of these calls is the order of the items.
    auto vector = [&] { EXPECT_EQ(filer.readVector2d(&v), Drft::eOk); return v; };
    EXPECT_EQ(int32(), 0) << "class version";
    EXPECT_EQ(vector().x, 1.0);
    EXPECT_EQ(v.y, 1.0);
    EXPECT_EQ(textOf(filer), "folder\\scene.tif");
    EXPECT_EQ(filer.readBool(&flag), Drft::eOk);
    EXPECT_TRUE(flag);
    EXPECT_EQ(filer.readInt8(&i8), Drft::eOk);
    EXPECT_EQ(i8, DrDbRasterImageDef::kFoot);
    EXPECT_EQ(vector().x, 2.0);
    EXPECT_EQ(v.y, 3.0);
    EXPECT_EQ(int32(), 0) << "custom version";
    EXPECT_EQ(int32(), 2);
    EXPECT_EQ(textOf(filer), two[0]);
    EXPECT_EQ(textOf(filer), two[1]);
    EXPECT_EQ(int32(), 1);
    std::vector<std::uint8_t> bytes(48);
    EXPECT_EQ(filer.readBytes(bytes.data(), 48), Drft::eOk);
    // The local record was made with -1. The filed one carries the id it was given, so that is set
    // before the bytes are compared.
    record.id = 1;
    EXPECT_EQ(bytes, filedBytesOf(record)) << "field by field, little-endian";
    EXPECT_EQ(textOf(filer), "both");
    EXPECT_EQ(int32(), 1);
    EXPECT_EQ(textOf(filer), "pair");
    EXPECT_TRUE(filer.atEnd());

    // The host's definition files its object data before the record.
    DrDbDwgMemoryFiler whole(DrDb::kFileFiler);
    // The entry last added to opened is the host object of the definition just filed.
    ASSERT_EQ(opened.back()->dwgOutFields(&whole), Drft::eOk);
    ASSERT_GT(whole.bytes().size(), filer.bytes().size());
    // Compares from the end backwards: the whole record has to finish with exactly the bytes the
    // definition wrote by itself, whatever stands before them.
    EXPECT_TRUE(std::equal(filer.bytes().rbegin(), filer.bytes().rend(), whole.bytes().rbegin()));
}

TEST_F(CustomFiling, EveryFilerGivesTheRecordBack)
{
    VexiCustomRasterImageDefImp* nine = nineBands(g_files.folder());
    VexiCustomRasterImageDefImp* one = oneFile();
    ASSERT_EQ(nine->numBands(), 9);
    ASSERT_EQ(nine->numColorMaps(), 2);
    // Confirms that the ids are 1 and 7. With ids in a row the tests below could not tell a stored
    // id from one counted anew.
    ASSERT_EQ(nine->getColorMapAt(1).id, 7);

    // Runs both definitions through six filer types. The written ones are reused for each type, so
    // filing must not use them up.
    for (DrDb::FilerType type : {DrDb::kFileFiler, DrDb::kCopyFiler, DrDb::kUndoFiler, DrDb::kPageFiler,
                                 DrDb::kPurgeFiler, DrDb::kWblockCloneFiler}) {
        for (VexiCustomRasterImageDefImp* written : {nine, one}) {
            const std::string what = "filer " + std::to_string(type) + (written == nine ? ", nine" : ", one");
            DrDbDwgMemoryFiler filer(type);
            ASSERT_EQ(written->dwgOutFields(&filer), Drft::eOk) << what;
            filer.rewind();
            // A new definition for each round, so nothing read earlier can stand in for an item
            // that was lost.
            VexiCustomRasterImageDefImp* read = customDefinition();
            ASSERT_EQ(read->dwgInFields(&filer), Drft::eOk) << what;
            EXPECT_TRUE(filer.atEnd()) << what;
            if (type == DrDb::kPageFiler) {
                // Paging moves the bands of a modified image out of the definition. These two are
                // unmodified, and the later rounds still need their bands.
                EXPECT_EQ(written->numBands(), written == nine ? 9 : 1) << what << ": unmodified bands stay";
            }
            expectSameRecord(read, written, what.c_str());
        }
    }
    VexiCustomRasterImageDefImp* read = customDefinition();
    DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
    ASSERT_EQ(nine->dwgOutFields(&filer), Drft::eOk);
    filer.rewind();
    ASSERT_EQ(read->dwgInFields(&filer), Drft::eOk);
    EXPECT_EQ(read->colorMap(7).id, 7);
    EXPECT_STREQ(read->colorMap(7).name, "seventh");
    Record next = recordOf(ColorMapImp::kDisplayable, -1, "next");
    // The two records have the ids 1 and 7, so counting records would give 3. The answer 8 shows
    // that the stored ids are what counts after a read.
    EXPECT_EQ(read->setColorMap(next), 8) << "the last record's id plus 1";
}


TEST_F(CustomFiling, CopiesPagingAndUndoCarryTheBands)
{
    VexiCustomRasterImageDefImp* source = oneFile();
    ASSERT_EQ(source->numBands(), 1);
    // Pixels as they are in the file, the yardstick for the copies and the undo below.
    const std::vector<std::uint8_t> filePixels = overridetest::rgbaOf(*source->getBand(0)->image());
    ASSERT_FALSE(filePixels.empty());

    // Paging a loaded definition whose image is unchanged leaves its bands where they are:
    // paged in, it reads its bands from its file again.
    ASSERT_EQ(source->load(), Drft::eOk);
    ASSERT_EQ(source->imageModified(), 0);
    // Bands are compared by address from here on: the same pointer means moved or left in place, a
    // different one means made anew.
    const ImageComponent* own = source->getBand(0);
    DrDbDwgMemoryFiler unchanged(DrDb::kPageFiler);
    ASSERT_EQ(source->dwgOutFields(&unchanged), Drft::eOk);
    EXPECT_EQ(source->getBand(0), own);
    unchanged.rewind();
    VexiCustomRasterImageDefImp* reread = customDefinition();
    ASSERT_EQ(reread->dwgInFields(&unchanged), Drft::eOk);
    ASSERT_EQ(reread->numBands(), 1);
    // The source still holds its band, so the one read back has to be another object with the same
    // pixels.
    EXPECT_NE(reread->getBand(0), own);
    EXPECT_EQ(overridetest::rgbaOf(*reread->getBand(0)->image()), filePixels);
    EXPECT_EQ(reread->isLoaded(), 1);

    // A copy: equal pixels in bands of its own.
    DrDbDwgMemoryFiler copy(DrDb::kCopyFiler);
    ASSERT_EQ(source->dwgOutFields(&copy), Drft::eOk);
    copy.rewind();
    VexiCustomRasterImageDefImp* copied = customDefinition();
    ASSERT_EQ(copied->dwgInFields(&copy), Drft::eOk);
    ASSERT_EQ(copied->numBands(), 1);
    EXPECT_NE(copied->getBand(0), source->getBand(0));
    // Separate band objects could still share one image, so the images are compared by address as
    // well. Sharing would let an edit of the copy reach the source.
    EXPECT_NE(copied->getBand(0)->image(), source->getBand(0)->image());
    EXPECT_EQ(overridetest::rgbaOf(*copied->getBand(0)->image()), filePixels);

    // Undo: the image as it was before the edit comes back.
    DrDbDwgMemoryFiler undo(DrDb::kUndoFiler);
    // Recorded before the edit, while the image counts as unmodified. Both that flag and the
    // pixels are expected back later.
    ASSERT_EQ(source->dwgOutFields(&undo), Drft::eOk);
    Pixa::Image* edited = nullptr;
    // Opening the image for editing and closing it again marks it as modified. The pointer still
    // refers to the definition's image afterwards and is used for the edit.
    ASSERT_EQ(source->openImageA(edited), Drft::eOk);
    ASSERT_EQ(source->closeImageA(), Drft::eOk);
    // The model belongs to the image that is about to be replaced, so a clone is taken to build
    // the new image of 24 x 16 zero pixels.
    const std::unique_ptr<Pixa::DataModel> model(Pixa::Image::rep(*edited)->dataModel()->clone());
    *edited = Pixa::Image(Pixa::Size(24, 16), model.get(), Pixa::ImagePixel(model->pixelType(), 0),
                          Pixa::DataModelAttributes::kTileDefault);
    // Makes sure that the edit really changed the pixels. Without that the comparison after the
    // undo would prove nothing.
    ASSERT_NE(overridetest::rgbaOf(*source->getBand(0)->image()), filePixels);
    EXPECT_EQ(source->imageModified(), 1);
    undo.rewind();
    ASSERT_EQ(source->dwgInFields(&undo), Drft::eOk);
    EXPECT_EQ(overridetest::rgbaOf(*source->getBand(0)->image()), filePixels);
    EXPECT_EQ(source->imageModified(), 0) << "as it was when the undo was recorded";
    // A record of a modified image: popped, the flag stays; where nothing can be popped it
    // is cleared.
    source->setImageModified(1);
    // Filed while the flag is 1, unlike the first undo record.
    DrDbDwgMemoryFiler modified(DrDb::kUndoFiler);
    ASSERT_EQ(source->dwgOutFields(&modified), Drft::eOk);
    modified.rewind();
    ASSERT_EQ(source->dwgInFields(&modified), Drft::eOk);
    EXPECT_EQ(source->imageModified(), 1);
    // The same record is read a second time, now by a definition that filed no undo. The first
    // read has already taken what was kept for it, so this one gets its band from the file with
    // the flag cleared.
    modified.rewind();
    VexiCustomRasterImageDefImp* fresh = customDefinition();
    ASSERT_EQ(fresh->dwgInFields(&modified), Drft::eOk);
    EXPECT_EQ(fresh->numBands(), 1);
    EXPECT_EQ(fresh->imageModified(), 0);

    // Paging a loaded, modified definition moves its bands, without their undo.
    ASSERT_EQ(source->load(), Drft::eOk);
    // Taken before paging on purpose: it shows below what becomes of an undo record once the bands
    // have moved to another definition.
    DrDbDwgMemoryFiler before(DrDb::kUndoFiler);
    ASSERT_EQ(source->dwgOutFields(&before), Drft::eOk);
    // Remembered to recognise the band after the move. By then the source no longer has it.
    const ImageComponent* band = source->getBand(0);
    DrDbDwgMemoryFiler page(DrDb::kPageFiler);
    ASSERT_EQ(source->dwgOutFields(&page), Drft::eOk);
    EXPECT_EQ(source->numBands(), 0) << "the bands went with the record";
    page.rewind();
    VexiCustomRasterImageDefImp* paged = customDefinition();
    ASSERT_EQ(paged->dwgInFields(&page), Drft::eOk);
    ASSERT_EQ(paged->numBands(), 1);
    EXPECT_EQ(paged->getBand(0), band) << "moved by address";
    EXPECT_EQ(paged->imageModified(), 1);
    EXPECT_EQ(paged->isLoaded(), 1);
    before.rewind();
    // Nothing kept for this record is left to be popped, so the flag of 1 that came with the
    // paging is cleared.
    ASSERT_EQ(paged->dwgInFields(&before), Drft::eOk);
    EXPECT_EQ(paged->imageModified(), 0) << "the undo went before the bands were paged";
}

TEST_F(CustomFiling, NewerVersionsAreRefused)
{
    VexiCustomRasterImageDefImp* one = oneFile();
    DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
    ASSERT_EQ(one->dwgOutFields(&filer), Drft::eOk);
    // Taken apart once and used as a pattern. Each case changes a copy in its two version numbers
    // and leaves the rest valid.
    const FiledRecord record(filer);
    struct Case {
        // The class version may go up to 2 and is refused at 3. The custom version is refused at 1
        // already. Each number is tried beyond its limit while the other one is in order.
        std::int32_t classVersion, customVersion;
        Drft::ErrorStatus expected;
    } cases[] = {{3, 0, Drft::eLaterVersion}, {2, 0, Drft::eOk}, {0, 1, Drft::eLaterVersion}};
    for (const Case& c : cases) {
        FiledRecord changed = record;
        changed.classVersion = c.classVersion;
        changed.customVersion = c.customVersion;
        DrDbDwgMemoryFiler out(DrDb::kFileFiler);
        changed.write(out);
        VexiCustomRasterImageDefImp* read = customDefinition();
        EXPECT_EQ(read->dwgInFields(&out), c.expected) << c.classVersion << "/" << c.customVersion;
        // A refused record leaves the new definition without bands, while the accepted one finds
        // its single file.
        EXPECT_EQ(read->numBands(), c.expected == Drft::eOk ? 1 : 0);
    }
}

TEST_F(CustomFiling, BandFilesAreFoundAfterAMoveOrLeftOut)
{
    // The files are moved and deleted here, so the test works on copies and leaves the shared ones
    // in g_files alone.
    PixaTest::TemporaryFolder first, moved;
    for (const std::string& path : bandPaths(g_files.folder()))
        ASSERT_TRUE(runCommand("cp '" + path + "' '" + first.path() + "/'"));
    VexiCustomRasterImageDefImp* nine = nineBands(first.path());
    ASSERT_EQ(nine->numBands(), 9);
    DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
    // Filed while the files are still in the first folder, so those are the paths stored in the
    // record.
    ASSERT_EQ(nine->dwgOutFields(&filer), Drft::eOk);

    // Moved into a folder the host searches.
    for (const std::string& path : bandPaths(first.path()))
        ASSERT_TRUE(runCommand("mv '" + path + "' '" + moved.path() + "/'"));
    // Names the new folder among those the host searches, which is the one link between the stored
    // paths and the moved files.
    hosttest::servicesAnswers().supportFolders = {moved.path()};
    filer.rewind();
    VexiCustomRasterImageDefImp* found = customDefinition();
    ASSERT_EQ(found->dwgInFields(&filer), Drft::eOk);
    EXPECT_EQ(found->numBands(), 9);
    EXPECT_EQ(found->isLoaded(), 1);
    ASSERT_EQ(found->fileNames().length(), 9);
    // The file names now give the place where the files were found, not the one that was stored.
    EXPECT_EQ(std::string(found->fileNames()[0]), bandPaths(moved.path())[0]);
    // The source name keeps the stored folder, while the active name has the folder of the files
    // in use. Both end in the part the band names share, without the last underscore and the band
    // code.
    EXPECT_EQ(std::string(found->sourceFileName()), first.path() + "/L71017033_03320020610");
    EXPECT_EQ(std::string(found->activeFileName()), moved.path() + "/L71017033_03320020610");
    DrArray<VexiRmCString> groups;
    found->getBandGroupNames(groups);
    ASSERT_EQ(groups.length(), 3);
    EXPECT_STREQ(groups[1], "warm");

    // Gone: the names as stored, no bands, and a source name from the dictionary's name.
    for (const std::string& path : bandPaths(moved.path()))
        std::remove(path.c_str());
    // The same record is read again. The support folder is still searched, but the files are no
    // longer there either.
    filer.rewind();
    VexiCustomRasterImageDefImp* lost = customDefinition();
    ASSERT_EQ(lost->dwgInFields(&filer), Drft::eOk);
    EXPECT_EQ(lost->numBands(), 0);
    EXPECT_EQ(lost->isLoaded(), 0);
    ASSERT_EQ(lost->fileNames().length(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(std::string(lost->fileNames()[i]), bandPaths(first.path())[std::size_t(i)]);
    // An empty active name marks a definition whose files were not found.
    EXPECT_STREQ(lost->activeFileName(), "");
    const std::string dictionaryName(lost->dictionaryName());
    EXPECT_FALSE(dictionaryName.empty());
    // The folder comes from the first stored file and the name from the definition's own
    // dictionary entry, so two definitions that lost the same set have different source names.
    EXPECT_EQ(std::string(lost->sourceFileName()), first.path() + "/" + dictionaryName);
    // The stored group names have no groups to go into but the ones made for them.
    groups.setLogicalLength(0);
    // The list is emptied before it is used again, so the length checked below is that of this
    // call alone.
    lost->getBandGroupNames(groups);
    ASSERT_EQ(groups.length(), 3);
    EXPECT_STREQ(groups[2], "sharp");

    // A single file gone keeps its name as stored.
    VexiCustomRasterImageDefImp* one = customDefinition();
    // A file of its own to be deleted. It gets a name that the searched folder does not contain.
    const std::string single = first.path() + "/single.tif";
    ASSERT_TRUE(runCommand("cp '" + g_files.file("one.tif") + "' '" + single + "'"));
    one->setFileNames(names({single}));
    DrDbDwgMemoryFiler oneFiler(DrDb::kFileFiler);
    ASSERT_EQ(one->dwgOutFields(&oneFiler), Drft::eOk);
    std::remove(single.c_str());
    oneFiler.rewind();
    VexiCustomRasterImageDefImp* oneLost = customDefinition();
    ASSERT_EQ(oneLost->dwgInFields(&oneFiler), Drft::eOk);
    EXPECT_EQ(oneLost->numBands(), 0);
    // Unlike a lost set, a single file gives its own full path as the source name.
    EXPECT_EQ(std::string(oneLost->sourceFileName()), single);
    EXPECT_STREQ(oneLost->activeFileName(), "");
}

// A folder is no band file, however readable: names of folders (bare, relative or whole)
// read as files not found, kept as stored, and the record saved again is the one read.
TEST_F(CustomFiling, FoldersAreNoBandFiles)
{
    VexiCustomRasterImageDefImp* written = oneFile();
    DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
    ASSERT_EQ(written->dwgOutFields(&filer), Drft::eOk);
    // A valid record of one file is the pattern. The names and the source are exchanged below, and
    // the number of names follows from the list when it is written.
    FiledRecord stored(filer);
    // The lists cover the root, the parent and the current folder, a whole path, and one with a
    // trailing slash, each with a count of 1 to 3 names.
    for (const std::vector<std::string>& folders :
         {std::vector<std::string>{"/", ".."}, {"."}, {g_files.folder()}, {g_files.folder() + "/", ".", "/"}}) {
        const std::string what = folders[0] + " and " + std::to_string(folders.size() - 1) + " more";
        FiledRecord record = stored;
        record.names = folders;
        record.source = folders[0];
        DrDbDwgMemoryFiler in(DrDb::kFileFiler);
        record.write(in);
        VexiCustomRasterImageDefImp* read = customDefinition();
        ASSERT_EQ(read->dwgInFields(&in), Drft::eOk) << what;
        EXPECT_EQ(read->numBands(), 0) << what;
        EXPECT_EQ(read->isLoaded(), 0) << what;
        EXPECT_STREQ(read->activeFileName(), "") << what;
        ASSERT_EQ(read->fileNames().length(), int(folders.size())) << what;
        // The names have to come back as they were stored, with no slash removed and no path
        // completed.
        for (std::size_t i = 0; i < folders.size(); ++i)
            EXPECT_EQ(std::string(read->fileNames()[int(i)]), folders[i]) << what;

        // Read back into the same definition: a lost set is named after its entry in the
        // dictionary, which another definition's is not.
        DrDbDwgMemoryFiler saved(DrDb::kFileFiler);
        ASSERT_EQ(read->dwgOutFields(&saved), Drft::eOk) << what;
        saved.rewind();
        ASSERT_EQ(read->dwgInFields(&saved), Drft::eOk) << what;
        DrDbDwgMemoryFiler resaved(DrDb::kFileFiler);
        ASSERT_EQ(read->dwgOutFields(&resaved), Drft::eOk) << what;
        // The first reading may change the source name, so the bytes are not compared with the
        // record put in. Once saved, however, reading and saving again must change nothing.
        EXPECT_EQ(resaved.bytes(), saved.bytes()) << what;
    }
}

TEST_F(CustomFiling, StoredTextsAndCountsAreHeldToWhatExists)
{
    // Two band files of two groups, and a record that names three groups and carries a
    // record name over the field's 127 characters.
    VexiCustomRasterImageDefImp* pair = customDefinition();
    // B10 has 30 m cells and B61 has 60 m, so the two files fall into two groups.
    pair->setFileNames(names({bandPaths(g_files.folder())[0], bandPaths(g_files.folder())[6]}));
    ASSERT_EQ(pair->numBandGroups(), 2);
    Record record = recordOf(ColorMapImp::kBandAssignment, -1, "pair");
    pair->setColorMap(record);
    DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
    ASSERT_EQ(pair->dwgOutFields(&filer), Drft::eOk);
    // The intact bytes are kept aside. The last part of the test cuts them short.
    const std::vector<std::uint8_t> stream = filer.bytes();
    FiledRecord changed(filer);
    changed.records[0].second = std::string(300, 'n');
    // One group more than the files form. Count and names agree here, so the stream itself is
    // sound and the surplus has to be handled by the definition.
    changed.groupCount = 3;
    changed.groups = {"one", "two", "three"};
    DrDbDwgMemoryFiler out(DrDb::kFileFiler);
    changed.write(out);
    VexiCustomRasterImageDefImp* read = customDefinition();
    ASSERT_EQ(read->dwgInFields(&out), Drft::eOk);
    ASSERT_EQ(read->numColorMaps(), 1);
    // The name is cut to what the field holds with its closing zero: 127 of the 300 characters.
    EXPECT_EQ(std::string(read->colorMap(1).name), std::string(127, 'n'));
    DrArray<VexiRmCString> groups;
    read->getBandGroupNames(groups);
    // The first two names go to the two groups in order, and the third is dropped.
    ASSERT_EQ(groups.length(), 2);
    EXPECT_STREQ(groups[0], "one");
    EXPECT_STREQ(groups[1], "two");

    // A definition without groups of its own gets those the record names.
    VexiCustomRasterImageDefImp* one = oneFile();
    DrDbDwgMemoryFiler oneFiler(DrDb::kFileFiler);
    ASSERT_EQ(one->dwgOutFields(&oneFiler), Drft::eOk);
    FiledRecord named(oneFiler);
    named.groupCount = 2;
    named.groups = {"a", "b"};
    DrDbDwgMemoryFiler namedOut(DrDb::kFileFiler);
    named.write(namedOut);
    // A fresh definition again, since the one above has two groups of its own.
    read = customDefinition();
    ASSERT_EQ(read->dwgInFields(&namedOut), Drft::eOk);
    groups.setLogicalLength(0);
    read->getBandGroupNames(groups);
    ASSERT_EQ(groups.length(), 2);
    EXPECT_STREQ(groups[1], "b");

    // Counts a stream cannot hold, and a record cut short, change nothing.
    FiledRecord huge(oneFiler);
    // The count promises over two thousand million names that do not follow. It has to be caught
    // by what is left in the stream, not by trying to make room for that many.
    huge.groupCount = 0x7fffffff;
    DrDbDwgMemoryFiler hugeOut(DrDb::kFileFiler);
    huge.write(hugeOut);
    DrDbDwgMemoryFiler cut(DrDb::kFileFiler);
    // Three bytes short, so the versions, file names and records at the front can be read and the
    // failure comes near the end.
    cut.setBytes(std::vector<std::uint8_t>(stream.begin(), stream.end() - 3));
    for (DrDbDwgMemoryFiler* damaged : {&hugeOut, &cut}) {
        // Begins with a band and a colour map in place. That both are still there after the error
        // shows that a record takes effect after it has been read whole, not item by item.
        VexiCustomRasterImageDefImp* untouched = oneFile();
        EXPECT_EQ(untouched->dwgInFields(damaged), Drft::eFilerError);
        EXPECT_EQ(untouched->numBands(), 1);
        EXPECT_EQ(untouched->numColorMaps(), 1);
        EXPECT_STREQ(untouched->getColorMapAt(0).name, "as stored");
    }
}

// Read from the exchange text, a definition names its source and active files as one read
// from a drawing does, found or not (a lost set by the definition's own entry in the
// folder of its first file): saving it then writes the record that reading it back keeps.
TEST_F(CustomFiling, TheExchangeRecordNamesItsFilesAsADrawingDoes)
{
    // A folder that the fixture does not make, so paths in it lead nowhere.
    const std::string moved = g_files.folder() + "/moved-away";
    const struct {
        const char* what;
        std::vector<std::string> names;
        // Set for the case of several lost files, whose source name contains the dictionary name.
        // That name differs between the two definitions read, so they cannot be compared with each
        // other.
        bool lostSet;
    } cases[] = {
        {"set found", bandPaths(g_files.folder()), false},
        {"one found", {g_files.file("one.tif")}, false},
        {"set lost", {moved + "/lost-a.tif", moved + "/lost-b.tif"}, true},
        {"one lost", {moved + "/lost-one.tif"}, false},
    };
    for (const auto& c : cases) {
        VexiCustomRasterImageDefImp* written = customDefinition();
        written->setFileNames(names(c.names));
        DrDbDxfMemoryFiler text;
        ASSERT_EQ(written->dxfOutFields(&text), Drft::eOk) << c.what;
        text.rewind();
        // One definition is read from the text and one from the drawing record of the same
        // original, so each difference in their names comes from the way they were read.
        VexiCustomRasterImageDefImp* fromText = customDefinition();
        ASSERT_EQ(fromText->dxfInFields(&text), Drft::eOk) << c.what;

        DrDbDwgMemoryFiler drawing(DrDb::kFileFiler);
        ASSERT_EQ(written->dwgOutFields(&drawing), Drft::eOk) << c.what;
        drawing.rewind();
        VexiCustomRasterImageDefImp* fromDrawing = customDefinition();
        ASSERT_EQ(fromDrawing->dwgInFields(&drawing), Drft::eOk) << c.what;
        if (c.lostSet) {
            // Each is checked against its own dictionary name, with the folder taken from the
            // first lost file.
            for (VexiCustomRasterImageDefImp* read : {fromText, fromDrawing})
                EXPECT_EQ(std::string(read->sourceFileName()), moved + "/" + std::string(read->dictionaryName()))
                    << c.what;
        } else {
            EXPECT_STREQ(fromText->sourceFileName(), fromDrawing->sourceFileName()) << c.what;
        }
        EXPECT_STREQ(fromText->activeFileName(), fromDrawing->activeFileName()) << c.what;

        DrDbDwgMemoryFiler saved(DrDb::kFileFiler);
        ASSERT_EQ(fromText->dwgOutFields(&saved), Drft::eOk) << c.what;
        saved.rewind();
        // Read back into the same definition, since another one would name a lost set after its
        // own dictionary entry and the bytes would differ.
        ASSERT_EQ(fromText->dwgInFields(&saved), Drft::eOk) << c.what;
        DrDbDwgMemoryFiler again(DrDb::kFileFiler);
        ASSERT_EQ(fromText->dwgOutFields(&again), Drft::eOk) << c.what;
        EXPECT_EQ(again.bytes(), saved.bytes()) << c.what;
    }
}

TEST_F(CustomFiling, TheExchangeRecordGoesAndComesBack)
{
    VexiCustomRasterImageDefImp* nine = nineBands(g_files.folder());
    VexiCustomRasterImageDefImp* one = oneFile();
    for (VexiCustomRasterImageDefImp* written : {nine, one}) {
        DrDbDxfMemoryFiler filer;
        ASSERT_EQ(written->dxfOutFields(&filer), Drft::eOk);
        filer.rewind();
        VexiCustomRasterImageDefImp* read = customDefinition();
        ASSERT_EQ(read->dxfInFields(&filer), Drft::eOk);
        // Reading has to use up the items to the last one, which shows that writer and reader
        // agree on how many there are.
        EXPECT_TRUE(filer.atEOF());
        expectSameRecord(read, written, written == nine ? "nine" : "one");
    }

    // The items as written, to be changed one at a time.
    DrDbDxfMemoryFiler filer;
    ASSERT_EQ(one->dxfOutFields(&filer), Drft::eOk);
    const std::vector<DrDbDxfMemoryFiler::Item> items = filer.items();
    // Files a list of items and reads it into a new definition. The status is returned and the
    // definition handed out through read, so the caller can look at both.
    auto readBack = [&](const std::vector<DrDbDxfMemoryFiler::Item>& changed, VexiCustomRasterImageDefImp*& read) {
        DrDbDxfMemoryFiler in;
        for (const DrDbDxfMemoryFiler::Item& item : changed)
            EXPECT_EQ(in.appendItem(item), Drft::eOk);
        read = customDefinition();
        return read->dxfInFields(&in);
    };
    VexiCustomRasterImageDefImp* read = nullptr;
    std::vector<DrDbDxfMemoryFiler::Item> changed = items;
    // Item 1 holds the version. The check on its code guards the index, so a change in the order
    // of the items fails here and not further down.
    ASSERT_EQ(changed[1].code, 90);
    // Version 1 is refused, as it is for the custom version in the drawing record.
    changed[1].integer = 1;
    EXPECT_EQ(readBack(changed, read), Drft::eLaterVersion);

    // A chunk of 10 bytes leaves the rest of the record 0; a long name is cut.
    changed = items;
    for (DrDbDxfMemoryFiler::Item& item : changed)
        if (item.code == 310) {
            // Ten bytes hold the type, the id and the lower half of bandCount, which starts at
            // byte 8. The remaining 38 are gone.
            item.text.resize(10);
            // The name is expected in the item after the chunk, so there has to be one before it
            // is written to.
            ASSERT_EQ(&item + 1 - changed.data() < int(changed.size()), true);
            (&item + 1)->text = std::string(200, 'x');
        }
    ASSERT_EQ(readBack(changed, read), Drft::eOk);
    ASSERT_EQ(read->numColorMaps(), 1);
    const Record shown = read->getColorMapAt(0);
    const Record original = one->getColorMapAt(0);
    EXPECT_EQ(shown.type, original.type);
    EXPECT_EQ(shown.id, original.id);
    // The original count is 3, which fits into the two bytes that were left, so it comes through
    // whole.
    EXPECT_EQ(shown.bandCount & 0xffff, original.bandCount & 0xffff) << "the two bytes the chunk held";
    EXPECT_EQ(shown.bandCount >> 16, 0);
    EXPECT_EQ(shown.reserved3, 0);
    // The original has 2 here and 0x7F000001 in reserved3. The zeros therefore show that missing
    // bytes are cleared and not left over from elsewhere.
    EXPECT_EQ(shown.bandIndex[0], 0);
    EXPECT_EQ(std::string(shown.name), std::string(127, 'x'));

    // Group names beyond the groups that exist are dropped; an item of the wrong kind
    // fails the read.
    changed = items;
    // The last item is the number of groups. It is raised to 2 and two names are added, so the
    // text is consistent in itself although the single file forms no groups.
    changed.back().integer = 2;
    changed.push_back(DrDbDxfMemoryFiler::Item{1, RTSTR, {}, 0, "extra"});
    changed.push_back(DrDbDxfMemoryFiler::Item{1, RTSTR, {}, 0, "more"});
    ASSERT_EQ(readBack(changed, read), Drft::eOk);
    EXPECT_EQ(read->numBandGroups(), 0);
    changed = items;
    // A string stands where the group count is due, so the failure comes at the very last item.
    changed.back() = DrDbDxfMemoryFiler::Item{1, RTSTR, {}, 0, "not a count"};
    EXPECT_EQ(readBack(changed, read), Drft::eFilerError);
}

}  // namespace
