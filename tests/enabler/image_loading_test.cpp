// Building images from read descriptors for standard definitions, and the ring of undo
// images kept for them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "enabler/components/image_loading.h"
#include "enabler/components/undo_image_store.h"
#include "imaging/core/codec/read_image_file_frame_interface.h"
#include "imaging/core/codec/read_image_file_interface.h"
#include "imaging/core/codec/row_iterator_interface.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "tests/enabler/enabler_fixture.h"
#include "tests/support/test_format_codec.h"

namespace {

using enablertest::EnablerTest;

// A codec of gray frames of any claimed size, "SIZED <width> <height>", whose rows are all
// zero: enough to make the library refuse to build their images.
class SizedRows : public Pixa::RowIteratorInterface {
public:
    SizedRows(int width, int height) : m_width(width), m_height(height) {}
    int bytesPerRow() override { return m_width; }
    void readRow(Pixa::DataBuffer&) override {}
    bool nextRow() override { return true; }
    int numRows() override { return m_height; }
    int rowLength() override { return m_width; }
    void start() override {}
    void finish() override {}

private:
    int m_width, m_height;
};

class SizedFrame : public PixaTest::TestReadFrame {
public:
    SizedFrame(int width, int height) : m_width(width), m_height(height) {}
    int frameNumber() override { return 0; }
    void getSize(int& height, int& width) override { height = m_height, width = m_width; }
    int dataModelType() override { return Pixa::DataModelAttributes::kGrayModel; }
    Pixa::DataModelAttributes::PixelType pixelType() override { return Pixa::DataModelAttributes::kGray; }
    int bitsPerPixel() override { return 8; }
    int orientation() override { return 0; }
    Pixa::RowIteratorInterface* createRowIterator() override { return new SizedRows(m_width, m_height); }

private:
    int m_width, m_height;
};

class SizedFile : public PixaTest::TestReadFile {
public:
    SizedFile(PixaTest::TestFormatCodec* codec, const Pixa::FileSpecifier& file, int width, int height)
        : TestReadFile(codec, file), m_width(width), m_height(height)
    {
    }
    int numFrames() override { return 1; }
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override
    {
        return index == 0 ? new SizedFrame(m_width, m_height) : nullptr;
    }

private:
    int m_width, m_height;
};

class SizedCodec : public PixaTest::TestFormatCodec {
public:
    SizedCodec() : TestFormatCodec("SIZED", "Claimed sizes") {}
    int accessModes() override { return kCanRead; }
    bool supportsFeature(int) override { return false; }
    bool canWrite(const Pixa::DataModel&, Pixa::Size) override { return false; }
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*) override
    {
        int width = 0, height = 0;
        return sizeOf(file, width, height) ? kIdentified : kNotThisFormat;
    }
    using TestFormatCodec::openForRead;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file, Pixa::FindFileInterface*) override
    {
        int width = 0, height = 0;
        sizeOf(file, width, height);
        return new SizedFile(this, file, width, height);
    }
    Pixa::WriteImageFileInterface* openForWrite() override { return nullptr; }

private:
    static bool sizeOf(const Pixa::FileSpecifier& file, int& width, int& height)
    {
        std::ifstream in(file.string().c_str());
        std::string magic;
        return in >> magic >> width >> height && magic == "SIZED";
    }
};

class ImageLoading : public EnablerTest {
protected:
    void SetUp() override
    {
        EnablerTest::SetUp();
        startHub();
    }
    Pixa::FileSpecifier sized(const std::string& text)
    {
        const std::string path = temporary.file("sized.img");
        std::ofstream(path) << text;
        return Pixa::FileSpecifier(Pixa::AsciiStringBuffer(path.c_str()), Pixa::FileSpecifier::kPath);
    }
    int liveImages() { return hub->session()->imageCount(); }

    SizedCodec codec;
};

TEST_F(ImageLoading, AReadableFileGivesAnImageTheCallerOwns)
{
    const std::string path = temporary.file("small.tif");
    ASSERT_TRUE(PixaTest::runCommand(enablertest::kConvert + " -size 30x20 xc:teal -depth 8 '" + path + "'"));
    Pixa::FileReadDescriptor descriptor(Pixa::FileSpecifier(Pixa::AsciiStringBuffer(path.c_str()), 0));
    Pixa::Image* image = reinterpret_cast<Pixa::Image*>(&descriptor);
    EXPECT_EQ(makeImageFromDescriptor(&descriptor, &image), Drft::eOk);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Pixa::Image::rep(*image)->size(), Pixa::Size(30, 20));
    delete image;
    EXPECT_EQ(makeImageFromDescriptor(nullptr, &image), Drft::eInvalidInput);
    EXPECT_EQ(image, nullptr);
}

TEST_F(ImageLoading, ConstructionFailuresBecomeHostStatuses)
{
    struct Case {
        const char* text;
        int status;
    };
    for (const Case& c : {Case{"SIZED 0 10", 337}, Case{"SIZED 1073741824 1073741824", 6}}) {
        Pixa::FileReadDescriptor descriptor(sized(c.text), &codec);
        const int before = liveImages();
        Pixa::Image* image = reinterpret_cast<Pixa::Image*>(&descriptor);
        EXPECT_EQ(makeImageFromDescriptor(&descriptor, &image), c.status) << c.text;
        EXPECT_EQ(image, nullptr) << c.text;
        EXPECT_EQ(liveImages(), before) << c.text;
    }
}

TEST_F(ImageLoading, TheUndoStoreIsARingOfKeyedCopies)
{
    Pixa::RgbGrayModel gray;
    const Pixa::Image image(Pixa::Size(8, 8), &gray, Pixa::ImagePixel(Pixa::DataModelAttributes::kGray, 0),
                            Pixa::DataModelAttributes::kTileDefault);
    const int before = liveImages();
    UndoImageStore store(2);
    store.push(&image, 1);
    store.push(&image, 2);
    store.push(&image, 3);
    EXPECT_EQ(store.find(3), 0);
    EXPECT_EQ(store.find(2), 1);
    EXPECT_EQ(store.find(1), -1);
    EXPECT_EQ(liveImages(), before + 2) << "the image pushed with key 1 was released";
    ASSERT_NE(store.image(0), nullptr);
    EXPECT_NE(store.image(0), &image);
    EXPECT_EQ(store.image(5), nullptr);
    EXPECT_EQ(store.image(-1), nullptr);

    store.clear();
    EXPECT_EQ(liveImages(), before);
    EXPECT_EQ(store.find(0), -1) << "an unused entry's key 0 is never found";
    EXPECT_EQ(store.find(3), -1);

    store.push(&image, 7);
    store.resize(3);
    EXPECT_EQ(store.find(7), -1);
    EXPECT_EQ(liveImages(), before);

    UndoImageStore none(0);
    none.push(&image, 4);
    EXPECT_EQ(none.find(4), -1);
    EXPECT_EQ(none.image(0), nullptr);
    EXPECT_EQ(liveImages(), before);
}

}  // namespace
