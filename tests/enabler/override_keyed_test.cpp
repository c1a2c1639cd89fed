// Key colours of a file reach the image the enabler makes of it also for gray and palette
// pixels, which no format of the codec library keys: a test reader of netpbm files says
// which colours are transparent, as a codec of such a format would, and may present a
// gray file's bytes as indexes into a palette of the test's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/core/codec/format_codec_transparency.h"
#include "tests/enabler/override_fixture.h"
#include "tests/support/fixture_files.h"
#include "tests/support/pnm_test_codec.h"

namespace {

using overridetest::EnablerTest;

// What the test reader adds to a PGM file: key colours as red, green, blue bytes, and a
// palette (red, green, blue bytes) the file's bytes index when it is not empty.
struct Keys {
    std::vector<unsigned char> keys;
    std::vector<unsigned char> palette;
};

class KeyedFrame : public Pixa::ReadImageFileFrameInterface {
public:
    KeyedFrame(Pixa::ReadImageFileFrameInterface* frame, const Keys& keys) : frame_(frame), keys_(keys) {}
    int frameNumber() override { return frame_->frameNumber(); }
    void getSize(int& height, int& width) override { frame_->getSize(height, width); }
    int dataModelType() override
    {
        return keys_.palette.empty() ? frame_->dataModelType() : int(Pixa::DataModelAttributes::kPaletteModel);
    }
    Pixa::DataModelAttributes::PixelType pixelType() override { return frame_->pixelType(); }
    int bitsPerPixel() override { return frame_->bitsPerPixel(); }
    int orientation() override { return frame_->orientation(); }
    int numPaletteEntries() override { return int(keys_.palette.size() / 3); }
    void getPalette(int count, unsigned char* rgb) override
    {
        std::copy_n(keys_.palette.begin(), std::min(size_t(3 * count), keys_.palette.size()), rgb);
    }
    Pixa::RowIteratorInterface* createRowIterator() override { return frame_->createRowIterator(); }
    bool isTiled(int& tileHeight, int& tileWidth) override { return frame_->isTiled(tileHeight, tileWidth); }
    Pixa::FormatCodecPropertySetIterator* createPropertySetIterator() override
    {
        return frame_->createPropertySetIterator();
    }
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override
    {
        return frame_->getProperty(name);
    }
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int kind) override
    {
        if (kind != Pixa::FormatCodecPropertyInterface::kTransparencyId)
            return frame_->getPropertyByKind(kind);
        auto* transparency = new Pixa::FormatCodecTransparency(Pixa::FormatCodecTransparency::kKeyColors);
        transparency->setKeyColors(int(keys_.keys.size() / 3), keys_.keys.data());
        return transparency;
    }

private:
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame_;
    const Keys& keys_;
};

class KeyedFile : public Pixa::ReadImageFileInterface {
public:
    KeyedFile(Pixa::ReadImageFileInterface* file, Pixa::ImageFormatCodec* codec, const Keys& keys)
        : file_(file), codec_(codec), keys_(keys)
    {
    }
    Pixa::ImageFormatCodec* formatCodec() override { return codec_; }
    const Pixa::FileSpecifier& fileSpecifier() const override { return file_->fileSpecifier(); }
    int numFiles() override { return file_->numFiles(); }
    Pixa::FileSpecifier getFile(int index) override { return file_->getFile(index); }
    int numFrames() override { return file_->numFrames(); }
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override
    {
        Pixa::ReadImageFileFrameInterface* frame = file_->openFrame(index);
        return frame ? new KeyedFrame(frame, keys_) : nullptr;
    }

private:
    std::unique_ptr<Pixa::ReadImageFileInterface> file_;
    Pixa::ImageFormatCodec* codec_;
    const Keys& keys_;
};

class KeyedCodec : public PixaTest::PnmTestCodec {
public:
    using PixaTest::PnmTestCodec::openForRead;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override
    {
        return new KeyedFile(PixaTest::PnmTestCodec::openForRead(file, finder), this, keys);
    }
    Keys keys;
};

// A PGM of one row holding the bytes.
std::string pgm(const std::string& path, const std::vector<unsigned char>& bytes)
{
    const std::string header = "P5\n" + std::to_string(bytes.size()) + " 1\n255\n";
    PixaTest::Bytes file(header.begin(), header.end());
    file.insert(file.end(), bytes.begin(), bytes.end());
    EXPECT_TRUE(PixaTest::writeFileBytes(path, file));
    return path;
}

class Keyed : public EnablerTest {
protected:
    void SetUp() override
    {
        EnablerTest::SetUp();
        registerCodec(codec);
    }
    // The alpha of each pixel of the file as the enabler's image of it shows it.
    std::vector<int> alphasOf(const std::string& file)
    {
        const DrDbObjectId id = addDefinition("keyed" + std::to_string(++made), file);
        auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
        std::vector<int> alphas;
        EXPECT_EQ(definition->load(), Drft::eOk);
        std::unique_ptr<Pixa::Image> copy(overrideOf(definition)->imageCopyA(1));
        definition->close();
        if (!copy)
            return alphas;
        const std::vector<std::uint8_t> rgba = overridetest::rgbaOf(*copy);
        for (size_t i = 3; i < rgba.size(); i += 4)
            alphas.push_back(rgba[i]);
        return alphas;
    }

    // Lives past the session, which the enabler's unload destroys.
    static inline KeyedCodec codec;
    PixaTest::TemporaryFolder folder;
    int made = 0;
};

TEST_F(Keyed, AGrayLevelIsKeyedByTheGrayOfTheKeyColourRounded)
{
    // 0.299 x 100 + 0.587 x 150 + 0.114 x 200 = 140.75: level 141 goes, 140 stays; a gray
    // key takes its own level.
    codec.keys = {{100, 150, 200, 20, 20, 20}, {}};
    const std::string file = pgm(folder.path() + "/gray.pgm", {139, 140, 141, 142, 20, 21});
    EXPECT_EQ(alphasOf(file), (std::vector<int>{255, 255, 0, 255, 0, 255}));
}

TEST_F(Keyed, APaletteEntryIsKeyedWhenItsColourIsAKeyColour)
{
    // Entries 0 and 2 hold key colours; entries 1, 4 and 5 differ from the first key in
    // blue, green or red only.
    codec.keys = {{10, 20, 30, 200, 0, 0}, {10, 20, 30, 10, 20, 31, 200, 0, 0, 7, 7, 7, 10, 21, 30, 11, 20, 30}};
    const std::string file = pgm(folder.path() + "/palette.pgm", {0, 1, 2, 3, 4, 5, 0});
    EXPECT_EQ(alphasOf(file), (std::vector<int>{0, 255, 0, 255, 255, 255, 0}));
    // Without key colours nothing is keyed.
    codec.keys.keys.clear();
    EXPECT_EQ(alphasOf(file), std::vector<int>(7, 255));
}

}  // namespace
