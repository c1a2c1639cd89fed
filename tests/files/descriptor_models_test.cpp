// What the descriptors make of frame descriptions and properties, through a scripted
// codec: data models and palettes read from frames, frames described from data models,
// and properties passed from a read descriptor to a write frame.

#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/codec/format_codec_transparency.h"
#include "imaging/core/codec/format_codec_value_properties.h"
#include "imaging/core/descriptors/file_read_descriptor_imp.h"
#include "imaging/core/descriptors/file_write_descriptor.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "tests/files/descriptor_fixtures.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Pixa;
using namespace PixaTest;

namespace {

// ScriptedCodec gives the same identification and frames for any path, so this one only has to be
// a specifier.
const FileSpecifier kAnyFile = fileSpecifierOf("/scripted/frames");

// Sets what the data model is derived from; the size stays at the default 4 by 3 and there are no
// properties.
ScriptedFrame frameOf(int type, DataModelAttributes::PixelType pixelType, int bits, int paletteEntries = 0)
{
    ScriptedFrame frame;
    frame.dataModelType = type;
    frame.pixelType = pixelType;
    frame.bitsPerPixel = bits;
    frame.paletteEntries = paletteEntries;
    return frame;
}

TEST(FileDescriptorModelsTest, FramesBecomeDataModels)
{
    struct Case {
        ScriptedFrame frame;
        int type;
        DataModelAttributes::PixelType pixelType;
        DataModelAttributes::PixelType basic;
        int bitsUsed;
    };
    using A = DataModelAttributes;
    // The frame's pixel type is expected back as basicPixelType, while pixelType names the color
    // kind for RGB, gray and bitonal models. Type 9 has to fall back to the generic model with its
    // 64-bit pixel type and bit count kept.
    const Case cases[] = {
        {frameOf(A::kRgbModel, A::kThirtyTwoBit, 24), A::kRgbModel, A::kRgb, A::kThirtyTwoBit, 24},
        {frameOf(A::kRgbModel, A::kThirtyTwoBit, 32), A::kRgbModel, A::kRgb, A::kThirtyTwoBit, 32},
        {frameOf(A::kGrayModel, A::kEightBit, 8), A::kGrayModel, A::kGray, A::kEightBit, 8},
        {frameOf(A::kBitonalModel, A::kOneBit, 1), A::kBitonalModel, A::kBitonal, A::kOneBit, 1},
        {frameOf(A::kGeneric, A::kSixteenBit, 12), A::kGeneric, A::kSixteenBit, A::kSixteenBit, 12},
        {frameOf(9, A::kSixtyFourBit, 64), A::kGeneric, A::kSixtyFourBit, A::kSixtyFourBit, 64},
    };
    for (const Case& c : cases) {
        // Declared before the descriptor so that it is destroyed after it. It is also passed in
        // directly, so no CodecSession is needed for a lookup.
        ScriptedCodec codec({c.frame});
        FileReadDescriptor descriptor(kAnyFile, &codec);
        const DataModel* model = descriptor.dataModel();
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->dataModelType(), c.type);
        EXPECT_EQ(model->pixelType(), c.pixelType);
        EXPECT_EQ(model->basicPixelType(), c.basic);
        EXPECT_EQ(model->bitsUsed(), c.bitsUsed);
    }
}

TEST(FileDescriptorModelsTest, PalettesHoldAtMost256OpaqueEntries)
{
    struct Case {
        int announced;
        int bits;
        int asked;  // entries getPalette is asked for; -1 not asked at all
        int entries;
    };
    // An announced 300 or 70000 has to be cut to 256 before getPalette is called, and a count of
    // zero or less must not lead to a call at all. The model has at least two entries in every row
    // here, even when the frame supplies one or none.
    const Case cases[] = {
        {300, 8, 256, 256},
        {70000, 8, 256, 256},
        {256, 8, 256, 256},
        {16, 4, 16, 16},
        {1, 8, 1, 2},  // the model adds middle gray
        {0, 8, -1, 2},
        {-5, 8, -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.announced);
        ScriptedCodec codec({frameOf(DataModelAttributes::kPaletteModel, DataModelAttributes::kEightBit, c.bits, c.announced)});
        FileReadDescriptor descriptor(kAnyFile, &codec);
        // Comparing the whole list also fails when the palette is fetched twice.
        EXPECT_EQ(codec.log.paletteCountsAsked, c.asked < 0 ? std::vector<int>{} : std::vector<int>{c.asked});
        const auto* palette = dynamic_cast<const RgbPaletteModel*>(descriptor.dataModel());
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(palette->numEntries(), c.entries);
        EXPECT_EQ(palette->bitsUsed(), c.bits);
        if (c.asked > 0) {
            // Only entries that came from the frame are compared, so the one added to a
            // single-entry palette is counted but not checked. Entry 15 of the 16-entry case must
            // be 15, 240, 7 with alpha 255, although the frame delivers no alpha.
            std::vector<RgbColor> colors(size_t(c.asked));
            palette->getEntries(0, c.asked, colors.data());
            for (int i = 0; i < c.asked; ++i)
                ASSERT_EQ(colors[size_t(i)], RgbColor(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 255)) << i;
        }
    }
}

TEST(FileDescriptorModelsTest, PropertiesComeFromTheFrame)
{
    ScriptedFrame frame;
    frame.properties = {std::make_shared<FormatCodecTransparency>(2), std::make_shared<FormatCodecAssociation>(3, 4)};
    ScriptedCodec codec({frame});
    FileReadDescriptor descriptor(kAnyFile, &codec);

    // getProperty hands over an object the caller must delete, hence the unique_ptr here and
    // around the lookup that should find nothing.
    std::unique_ptr<FormatCodecPropertyInterface> transparency(descriptor.getProperty(FormatCodecPropertyInterface::kTransparencyId));
    ASSERT_NE(transparency, nullptr);
    EXPECT_EQ(dynamic_cast<FormatCodecTransparency&>(*transparency).getKind(), 2);
    EXPECT_EQ(std::unique_ptr<FormatCodecPropertyInterface>(descriptor.getProperty(FormatCodecPropertyInterface::kDensityId)),
              nullptr);
    std::unique_ptr<FormatCodecPropertySetIterator> all(descriptor.newPropertySetIterator());
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->numProperties(), 2);

    // The frame holds an association property the whole time, yet the capability is false until
    // the codec says it stores them. The descriptor is not reopened in between, so the answer has
    // to be asked of the codec afresh.
    EXPECT_FALSE(descriptor.imp()->hasCapability(FileReadDescriptorImp::kAssociationProperty));
    codec.storesAssociation(true);
    EXPECT_TRUE(descriptor.imp()->hasCapability(FileReadDescriptorImp::kAssociationProperty));
}

TEST(FileDescriptorModelsTest, FramesAreDescribedFromTheDataModel)
{
    // The alphas differ on purpose: setPalette takes triples, so 255, 0 and 9 must not turn up in
    // the logged bytes.
    const RgbColor colors[] = {RgbColor(1, 2, 3, 255), RgbColor(40, 50, 60, 0), RgbColor(255, 254, 253, 9)};
    struct Case {
        std::shared_ptr<const DataModel> model;
        std::vector<std::string> calls;
        std::vector<unsigned char> palette;
    };
    // The strings fix the order of the calls as well as their values. Storage and used bits are
    // told apart: the four-bit palette is described with 8 bits per pixel and 4 used, the 24-bit
    // RGB model with 32 and 24.
    const Case cases[] = {
        {std::make_shared<RgbPaletteModel>(4, 3, colors),
         {"setSize 7 11", "setBitsPerPixel 8", "setBitsUsed 4", "setDataModelType 2", "setNumPaletteEntries 3", "setPalette"},
         {1, 2, 3, 40, 50, 60, 255, 254, 253}},
        {std::make_shared<BitonalModel>(), {"setSize 7 11", "setBitsPerPixel 1", "setBitsUsed 1", "setDataModelType 4"}, {}},
        {std::make_shared<RgbModel>(24), {"setSize 7 11", "setBitsPerPixel 32", "setBitsUsed 24", "setDataModelType 1"}, {}},
        {std::make_shared<DataModel>(DataModelAttributes::kSixteenBit, 10),
         {"setSize 7 11", "setBitsPerPixel 16", "setBitsUsed 10", "setDataModelType 0"}, {}},
    };
    for (const Case& c : cases) {
        ScriptedCodec codec({});
        // Each codec may write just the type of its own case, so a frame only comes about if the
        // model's type reaches canWrite unchanged.
        codec.writes(ImageFormatCodec::kCanRead | ImageFormatCodec::kCanWrite, {c.model->dataModelType()});
        FileWriteDescriptor descriptor(&codec);
        // Size takes the width first while setSize takes the height first, so 11 by 7 is logged as
        // "setSize 7 11".
        descriptor.createFrame(*c.model, Size(11, 7));
        EXPECT_TRUE(descriptor.readyToWrite());
        EXPECT_EQ(codec.log.frameCalls, c.calls);
        EXPECT_EQ(codec.log.palette, c.palette);
    }

    // The codec writes gray only. The first createFrame therefore succeeds, and the refused
    // bitonal one must take that gray frame away; otherwise a caller could go on writing with a
    // description it had meant to replace.
    ScriptedCodec refusing({});
    refusing.writes(ImageFormatCodec::kCanRead | ImageFormatCodec::kCanWrite, {DataModelAttributes::kGrayModel});
    FileWriteDescriptor descriptor(&refusing);
    descriptor.createFrame(RgbGrayModel(), Size(3, 3));
    ASSERT_TRUE(descriptor.readyToWrite());
    descriptor.createFrame(BitonalModel(), Size(3, 3));
    EXPECT_FALSE(descriptor.readyToWrite()) << "a refused model leaves no frame, not the previous one";
}

TEST(FileDescriptorModelsTest, PropertiesPassAllOrNone)
{
    ScriptedFrame frame;
    frame.properties = {std::make_shared<FormatCodecTransparency>(1), std::make_shared<FormatCodecAssociation>(3, 4)};
    ScriptedCodec reading({frame});
    FileReadDescriptor source(kAnyFile, &reading);
    ScriptedCodec empty({ScriptedFrame()});
    FileReadDescriptor withoutProperties(kAnyFile, &empty);

    using P = FormatCodecPropertyInterface;
    ScriptedCodec writing({});
    writing.writes(ImageFormatCodec::kCanWrite, {DataModelAttributes::kGrayModel});
    // The ids are set in the argument, before the descriptor exists, because a write file copies
    // them when it is opened.
    FileWriteDescriptor all(&writing.acceptsProperties({P::kTransparencyId, P::kAssociationId}));
    EXPECT_FALSE(all.setProperties(source)) << "no frame to take them";
    all.createFrame(RgbGrayModel(), Size(4, 3));
    // A source without properties counts as passed in full, so the answer is true and nothing is
    // reset.
    EXPECT_TRUE(all.setProperties(withoutProperties));
    EXPECT_TRUE(all.setProperties(source));
    std::unique_ptr<P> association(all.getProperty(P::kAssociationId));
    ASSERT_NE(association, nullptr);
    EXPECT_EQ(dynamic_cast<FormatCodecAssociation&>(*association).getSecond(), 4);
    EXPECT_EQ(writing.log.propertyResets, 0);

    // The same codec is used again with a smaller set, and its log goes on counting. The check for
    // 0 resets just before this makes the 1 expected below belong to this descriptor.
    FileWriteDescriptor some(&writing.acceptsProperties({P::kTransparencyId}));
    some.createFrame(RgbGrayModel(), Size(4, 3));
    // The source holds transparency and association, of which only transparency is accepted, so
    // the whole transfer fails and the frame is reset once.
    EXPECT_FALSE(some.setProperties(source));
    EXPECT_EQ(writing.log.propertyResets, 1);
    EXPECT_EQ(std::unique_ptr<P>(some.getProperty(P::kTransparencyId)), nullptr) << "the accepted one is reset too";
    // The frame remains usable after the reset, and properties set singly are judged one by one.
    EXPECT_TRUE(some.setProperty(FormatCodecTransparency(3)));
    EXPECT_FALSE(some.setProperty(FormatCodecAssociation(1, 1)));
}

}  // namespace
