// The legacy frame entity: its version-120 record, written here field by field, reads
// into the entity and comes out again unchanged; other versions are refused.
#include "hostext/raster/objects/kv_frame.h"

#include "host/drdb/filer.h"
#include "hostext/raster/objects/image_write_info.h"
#include "tests/hostext/hostext_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using hostexttest::catalogueText;

// The members stand in the order in which the record stores them, and the two constants below are
// initialised by that order.
struct FrameFields {
    DrGePoint3d origin;
    double first, second;
    DrGeVector3d xAxis, zAxis;
    double third;
    std::int16_t firstShort, secondShort;
    std::int32_t word;
    bool flag;
    const char* text;
};

const FrameFields kDefaults {DrGePoint3d(0, 0, 0), 12.0, 12.0, DrGeVector3d::kXAxis, DrGeVector3d::kZAxis, 0.0, 0, 256,
                             0, false, ""};
// Differs from the defaults in each field, so one that is not read shows up in the saved bytes.
// The paired doubles and shorts differ from each other too, so a swap would also show.
const FrameFields kSample {DrGePoint3d(1.5, -2.25, 3.125), 40.0, 25.5, DrGeVector3d(0, 1, 0), DrGeVector3d(0, 0, -1),
                           0.75, -7, 300, 123456, true, "Sheet frame A1"};

// How many fields of the record after the version are written: all, or up to a cut.
enum Cut { kWhole, kAfterFlag, kBeforeFlag };

// Builds the expected bytes independently of the frame's own writing code. The filer is left at
// its end, so a caller that wants to read from it rewinds it first.
std::unique_ptr<DrDbDwgMemoryFiler> record(std::int32_t version, const FrameFields& f, Cut cut = kWhole,
                                           std::int32_t trailing = 0)
{
    auto filer = std::make_unique<DrDbDwgMemoryFiler>(DrDb::kFileFiler);
    DrDbEntity common;
    // The common entity data comes before the version, as in what the frame itself saves.
    EXPECT_EQ(common.DrDbEntity::dwgOutFields(filer.get()), Drft::eOk);
    filer->writeInt32(version);
    filer->writePoint3d(f.origin);
    filer->writeDouble(f.first);
    filer->writeDouble(f.second);
    filer->writeVector3d(f.xAxis);
    filer->writeVector3d(f.zAxis);
    filer->writeDouble(f.third);
    filer->writeInt16(f.firstShort);
    filer->writeInt16(f.secondShort);
    filer->writeInt32(f.word);
    // Stopping here leaves out the flag, the text and the last word; the later cut leaves out the
    // last two.
    if (cut == kBeforeFlag)
        return filer;
    filer->writeBool(f.flag);
    if (cut == kAfterFlag)
        return filer;
    filer->writeString(f.text);
    filer->writeInt32(trailing);
    return filer;
}

// The tests compare a frame's state through what it saves, without asking for single fields.
std::vector<std::uint8_t> savedBytes(const C_KV_Frame& frame)
{
    DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
    EXPECT_EQ(frame.dwgOutFields(&filer), Drft::eOk);
    return filer.bytes();
}

class Frames : public hostexttest::HostExtTest {};

TEST_F(Frames, AVersion120RecordFillsEveryFieldAndSavesBackTheSame)
{
    // The last word is 99 here but 0 in the record compared below, which shows that it is not
    // carried over.
    auto filer = record(120, kSample, kWhole, 99);
    filer->rewind();
    C_KV_Frame frame;
    EXPECT_EQ(frame.dwgInFields(filer.get()), Drft::eOk);
    // The word after the text has to be read as well, even though its value is dropped.
    EXPECT_TRUE(filer->atEnd());
    // The word after the text is discarded and saved as 0.
    EXPECT_EQ(savedBytes(frame), record(120, kSample)->bytes());

    // A saved frame reads back into a new one.
    DrDbDwgMemoryFiler saved(DrDb::kFileFiler);
    ASSERT_EQ(frame.dwgOutFields(&saved), Drft::eOk);
    saved.rewind();
    C_KV_Frame again;
    EXPECT_EQ(again.dwgInFields(&saved), Drft::eOk);
    EXPECT_EQ(savedBytes(again), record(120, kSample)->bytes());
    EXPECT_TRUE(commandLine().empty());
}

TEST_F(Frames, ANewFrameHoldsItsDefaults)
{
    C_KV_Frame frame;
    EXPECT_EQ(savedBytes(frame), record(120, kDefaults)->bytes());
}

TEST_F(Frames, OtherVersionsAreRefusedWithTheTwoMessages)
{
    for (std::int32_t version : {119, 121, 0}) {
        // The messages are compared with the whole command line, so those of the previous version
        // must go first.
        hosttest::clearCommandLine();
        auto filer = record(version, kSample);
        filer->rewind();
        C_KV_Frame frame;
        EXPECT_EQ(int(frame.dwgInFields(filer.get())), 301) << version;
        EXPECT_EQ(commandLine(), "\n" + catalogueText(14102) + "\n" + catalogueText(14103)) << version;
        // The sample has no field in common with the defaults, so equal bytes mean that not one
        // was taken over.
        EXPECT_EQ(savedBytes(frame), record(120, kDefaults)->bytes()) << "nothing of the record is kept";
    }
}

TEST_F(Frames, AFilerErrorAfterTheFieldsKeepsTheDefaultText)
{
    FrameFields expected = kSample;
    // The text is missing from both cut records, so the second case keeps this change and adds its
    // own for the flag.
    expected.text = "";
    {
        auto filer = record(120, kSample, kAfterFlag);
        filer->rewind();
        C_KV_Frame frame;
        // Running out of data is not reported: the call returns eOk, what was read stays, and the
        // rest keeps its defaults.
        EXPECT_EQ(frame.dwgInFields(filer.get()), Drft::eOk);
        EXPECT_EQ(savedBytes(frame), record(120, expected)->bytes());
    }
    {
        auto filer = record(120, kSample, kBeforeFlag);
        filer->rewind();
        C_KV_Frame frame;
        EXPECT_EQ(frame.dwgInFields(filer.get()), Drft::eOk);
        expected.flag = false;
        EXPECT_EQ(savedBytes(frame), record(120, expected)->bytes());
    }
}

TEST_F(Frames, TheClassIsKnownToTheHostUnderItsDxfName)
{
    // Registers the class before its descriptor is examined; rxUnInit() takes it back at the end,
    // once nothing more is asked of it.
    C_KV_Frame::rxInit();
    DrRxClass* cls = C_KV_Frame::desc();
    ASSERT_NE(cls, nullptr);
    EXPECT_STREQ(cls->name(), "C_KV_Frame");
    EXPECT_STREQ(cls->dxfName(), "KV_FRAME");
    EXPECT_STREQ(cls->appName(), "VEXIIB|Kestrova Gridmoor 2005");
    EXPECT_TRUE(cls->isDerivedFrom(DrDbEntity::desc()));
    // Creating through the descriptor is the way the host makes a frame from its class alone, and
    // it must give the same defaults as the constructor.
    std::unique_ptr<DrRxObject> made(cls->create());
    ASSERT_NE(C_KV_Frame::cast(made.get()), nullptr);
    EXPECT_EQ(savedBytes(*C_KV_Frame::cast(made.get())), record(120, kDefaults)->bytes());
    C_KV_Frame::rxUnInit();
}

TEST(ImageWriteInfo, EmptyUntilSet)
{
    // Both constructors must leave the other fields empty; the second only adds the definition's
    // id.
    for (const VexiImageWriteInfo& info : {VexiImageWriteInfo(), VexiImageWriteInfo(DrDbObjectId(7))}) {
        EXPECT_EQ(int(info.dataOrganization()), 0);
        EXPECT_TRUE(info.fileName().IsEmpty());
        EXPECT_TRUE(info.encodingMethod().IsEmpty());
        EXPECT_TRUE(info.format().IsEmpty());
    }
    EXPECT_EQ(VexiImageWriteInfo(DrDbObjectId(7)).imageDefId(), DrDbObjectId(7));
    VexiImageWriteInfo info;
    // The setters return 0 on success, and the getters then give back what was set.
    EXPECT_EQ(int(info.setDataOrganization(Vexi::DataOrganization(3))), 0);
    EXPECT_EQ(int(info.setFormat("TIFF")), 0);
    EXPECT_EQ(int(info.dataOrganization()), 3);
    EXPECT_STREQ(info.format(), "TIFF");
}

}  // namespace
