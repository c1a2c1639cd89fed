// What every codec shares: the file test's frame, the output-path probe, the read
// file's open and the writer's output protocol with its errors.

#include "formats/framework/codec_frame.h"
#include "formats/framework/module_functions.h"
#include "formats/framework/read_file.h"
#include "formats/framework/write_file.h"
#include "formats_test_util.h"
#include "imaging/core/values/exceptions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using formats_test::pathSpecifier;
using formats_test::readFile;
using formats_test::TemporaryFolder;
using formats_test::textOf;
using formats_test::writeFile;
namespace fs = std::filesystem;

namespace {

constexpr int kBmp = 0, kTiff = 1, kEcw = 2, kDem = 15;

// Answers 0 for a file that begins with BM and 2 for anything else. The read comes first in the
// condition, so the uninitialised magic is not looked at when two bytes could not be read.
int signatureProbe(const PixaFormats::FileHandle& file)
{
    char magic[2];
    return file.readExactly(0, magic, 2) && magic[0] == 'B' && magic[1] == 'M' ? 0 : 2;
}

TEST(FileTest, OnlyRealReadableFilesReachTheProbe)
{
    TemporaryFolder folder;
    writeFile(folder.file("a.bmp"), "BM....");
    writeFile(folder.file("short.bmp"), "B");
    fs::create_directory(folder.file("dir.bmp"));
    ASSERT_EQ(mkfifo(folder.file("pipe.bmp").c_str(), 0600), 0);

    EXPECT_EQ(PixaFormats::identifyFileWith(pathSpecifier(folder.file("a.bmp")), signatureProbe), 0);
    EXPECT_EQ(PixaFormats::identifyFileWith(pathSpecifier(folder.file("short.bmp")), signatureProbe), 2);
    // The same file as in the first check, so only the kind given as second argument can cause the
    // refusal.
    EXPECT_EQ(PixaFormats::identifyFileWith(pathSpecifier(folder.file("a.bmp"), 1), signatureProbe), 2);
    EXPECT_EQ(PixaFormats::identifyFileWith(pathSpecifier(""), signatureProbe), 2);
    EXPECT_EQ(PixaFormats::identifyFileWith(pathSpecifier(folder.file("missing.bmp")), signatureProbe), 2);
    EXPECT_EQ(PixaFormats::identifyFileWith(pathSpecifier(folder.file("dir.bmp")), signatureProbe), 2);
    // A pipe without a writer would block a read forever: it is not a file to test.
    EXPECT_EQ(PixaFormats::identifyFileWith(pathSpecifier(folder.file("pipe.bmp")), signatureProbe), 2);
}

TEST(FileTest, ProbeFailuresAnswerNotThisFormat)
{
    TemporaryFolder folder;
    writeFile(folder.file("a.bmp"), "BM");
    const auto file = pathSpecifier(folder.file("a.bmp"));
    // The lambda needs its written return type: it has no return statement, so int could not be
    // deduced. Both a library exception and a standard one have to end as the answer 2 instead of
    // reaching the caller.
    EXPECT_EQ(PixaFormats::identifyFileWith(file, [](const PixaFormats::FileHandle&) -> int {
                  Pixa::throwPixa<Pixa::FileIOException>("read error", 5);
              }),
              2);
    EXPECT_EQ(PixaFormats::identifyFileWith(file, [](const PixaFormats::FileHandle&) -> int {
                  throw std::bad_alloc();
              }),
              2);
}

TEST(FileTest, WidePathsNameTheSameFile)
{
    TemporaryFolder folder;
    const std::string path = folder.file("\xC3\xA4rger.bmp");  // "ärger.bmp" in UTF-8
    writeFile(path, "BM");
    // The folder's path is widened byte by byte, which is right only for ASCII. Going through
    // unsigned char keeps bytes above 0x7F from being sign-extended.
    std::u16string wide;
    for (char c : folder.file(""))
        wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    wide += u"\u00E4rger.bmp";
    // The buffer's size is in bytes and counts the terminating null: a path of 10 characters gives
    // (10 + 1) * 2 = 22.
    const Pixa::FileSpecifier file(
        Pixa::StringBuffer(static_cast<int>((wide.size() + 1) * 2), wide.c_str(), Pixa::StringBuffer::kWide),
        0);
    // The one wide character U+00E4 must come back as the two UTF-8 bytes C3 A4, the form in which
    // the file was created.
    EXPECT_EQ(PixaFormats::nativePath(file), path);
    EXPECT_EQ(PixaFormats::identifyFileWith(file, signatureProbe), 0);
}

TEST(FileTest, CodecsWithoutReadersRecogniseNothing)
{
    TemporaryFolder folder;
    writeFile(folder.file("a.bmp"), "BM");
    for (int i = 0; i < getFormatCodecCount(); ++i) {
        Pixa::ImageFormatCodec* codec = getFormatCodec(i);
        // The file holds only the letters BM, so even the BMP codec at index 0 has to turn it
        // down.
        EXPECT_EQ(codec->identifyFile(pathSpecifier(folder.file("a.bmp")), nullptr), 2) << i;
        // A codec with a reader may open any file, but finds no frame in a foreign one, or
        // (PICT) an empty one.
        const std::unique_ptr<Pixa::ReadImageFileInterface> read(codec->openForRead(pathSpecifier(folder.file("a.bmp"))));
        // Declared after read, so it is destroyed first, while the file object it came from still
        // exists.
        const std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(
            read && read->numFrames() > 0 ? read->openFrame(0) : nullptr);
        // Both stay 0 when there is no frame, so codecs that open nothing and those that give an
        // empty frame pass the same check below.
        int height = 0;
        int width = 0;
        if (frame)
            frame->getSize(height, width);
        EXPECT_EQ(int64_t(height) * width, 0) << i;
    }
    // The read files and frames died with each turn of the loop, so no object made by a codec is
    // left when -1 releases them all.
    releaseFormatCodecs(-1);
}

TEST(OutputProbe, FreePathsOnlyAndNothingLeftBehind)
{
    TemporaryFolder folder;
    const std::string existing = folder.file("taken.bmp");
    writeFile(existing, "keep me");
    const std::string free = folder.file("free.bmp");

    Pixa::ImageFormatCodec* bmp = getFormatCodec(kBmp);
    EXPECT_TRUE(bmp->canCreateFile(pathSpecifier(free)));
    // Asking whether a file can be created must not leave one there, so the free path is looked at
    // again after the probe.
    EXPECT_FALSE(fs::exists(free));
    EXPECT_FALSE(bmp->canCreateFile(pathSpecifier(existing)));
    EXPECT_EQ(readFile(existing), "keep me");
    EXPECT_FALSE(bmp->canCreateFile(pathSpecifier(folder.file("no/such/folder.bmp"))));
    EXPECT_TRUE(bmp->canCreateFile(pathSpecifier(free, 1))) << "the plain probe does not ask the kind";

    // These two do ask the kind: the same free path is accepted as kind 0 and refused as kind 1.
    for (int realOnly : {kTiff, kDem}) {
        EXPECT_TRUE(getFormatCodec(realOnly)->canCreateFile(pathSpecifier(free)));
        EXPECT_FALSE(getFormatCodec(realOnly)->canCreateFile(pathSpecifier(free, 1)));
    }
    // This codec refuses even a free path in an existing folder, which the two above accept.
    EXPECT_FALSE(getFormatCodec(kEcw)->canCreateFile(pathSpecifier(free)));
    EXPECT_FALSE(fs::exists(free));
    releaseFormatCodecs(-1);
}

// The smallest write file: it writes one byte per frame.
class ByteWriteFile : public PixaFormats::CommonWriteFile {
public:
    ByteWriteFile() : CommonWriteFile(nullptr) {}
    Pixa::WriteImageFileFrameInterface* createFrame() override { return nullptr; }
    int writeFrame(Pixa::WriteImageFileFrameInterface*, Pixa::RowIteratorInterface*) override
    {
        // Checked before the output is touched, so a refused second frame cannot alter the byte
        // already written.
        if (frameWritten())
            PixaFormats::throwMultipleFrames("Byte");
        if (!output().writeAt(0, "x", 1))
            return 0;
        // Set only after the write succeeded, because this flag decides whether the file outlives
        // the writer. A failed write returns 0 with the flag unset.
        setFrameWritten();
        return 1;
    }
};

TEST(WriteProtocol, OutputIsNewAndKeptOnlyWhenAFrameWasWritten)
{
    TemporaryFolder folder;
    const std::string out = folder.file("out.img");
    {
        // The inner block ends the writer's life before the check that follows it, since the
        // unfinished file is removed when the writer is destroyed.
        ByteWriteFile writer;
        ASSERT_TRUE(writer.openFile(pathSpecifier(out)));
        EXPECT_TRUE(fs::exists(out));
        // A writer that already has its output refuses a second one, even under a free name.
        EXPECT_FALSE(writer.openFile(pathSpecifier(folder.file("second.img"))));
        EXPECT_EQ(writer.numFiles(), 1);
        // There is a single output file, and the index is not used to choose: 7 gives the same
        // path as 0 would.
        EXPECT_EQ(writer.getFile(7), pathSpecifier(out));
    }
    EXPECT_FALSE(fs::exists(out)) << "an abandoned write leaves no file";

    {
        ByteWriteFile writer;
        ASSERT_TRUE(writer.openFile(pathSpecifier(out)));
        EXPECT_EQ(writer.writeFrame(nullptr, nullptr), 1);
        const auto error = Pixa::catchPixa([&] { writer.writeFrame(nullptr, nullptr); });
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(textOf(error->getMessage()), "Byte does not support multiple frames");
        // 5 is the one code between 0 and 7 that the table of the next test does not list. The
        // error leaves the first frame valid, so the file is still there after the block.
        EXPECT_EQ(Pixa::errorOf(*error), 5);
    }
    EXPECT_EQ(readFile(out), "x");

    ByteWriteFile writer;
    EXPECT_FALSE(writer.openFile(pathSpecifier(out))) << "an existing file is never overwritten";
    EXPECT_EQ(readFile(out), "x");
    // The name is free, so the refusal comes from kind 1 alone.
    EXPECT_FALSE(writer.openFile(pathSpecifier(folder.file("other.img"), 1)));
}

TEST(WriteProtocol, WriterErrorsCarryTheirTextsAndCodes)
{
    using PixaFormats::WriterError;
    // The first two errors share code 0 and differ only in their text, so both text and code are
    // compared.
    const std::tuple<WriterError, const char*, int> cases[] = {
        {WriterError::kNullParameter, "NULL parameter", 0},
        {WriterError::kInvalidFrameAttributes, "Invalid Frame Attributes", 0},
        {WriterError::kRequiredPropertiesNotSet, "Required Properties Not Set", 1},
        {WriterError::kInvalidRowIteratorDimensions, "Invalid RowIterator dimensions", 2},
        {WriterError::kRowIteratorMismatch, "RowIterator-Set Parameters mismatch", 3},
        {WriterError::kParametersMismatch, "Parameters Set mismatch", 4},
        {WriterError::kInvalidColorModel, "Invalid Color Model", 6},
        {WriterError::kInvalidBitsPerPixel, "Invalid Bits Per Pixel", 7},
    };
    for (const auto& [error, text, code] : cases) {
        // The capture makes a copy under the same name, because before C++20 a lambda cannot
        // capture a structured binding directly.
        const auto caught = Pixa::catchPixa([error = error] { PixaFormats::throwWriterError(error); });
        ASSERT_NE(caught, nullptr);
        // The exception is caught through its base type, so the cast is what proves the kind that
        // was thrown.
        EXPECT_NE(dynamic_cast<Pixa::FormatCodecException*>(caught.get()), nullptr);
        EXPECT_EQ(textOf(caught->getMessage()), text);
        EXPECT_EQ(caught->getMessage().encoding(), Pixa::StringBuffer::kAscii);
        EXPECT_EQ(Pixa::errorOf(*caught), code);
    }
}

class PlainReadFile : public PixaFormats::CommonReadFile {
public:
    // Passes null for everything but the path, so the tests see only how the base class opens a
    // file and counts its frames.
    explicit PlainReadFile(const Pixa::FileSpecifier& file) : CommonReadFile(nullptr, file, nullptr) {}
    Pixa::ReadImageFileFrameInterface* openFrame(int) override { return nullptr; }
};

TEST(ReadFile, AFileThatDidNotOpenHasNoFrames)
{
    TemporaryFolder folder;
    writeFile(folder.file("a.img"), "data");
    // One frame is reported for any file that opened, whatever it holds: the text "data" is no
    // image.
    EXPECT_EQ(PlainReadFile(pathSpecifier(folder.file("a.img"))).numFrames(), 1);
    EXPECT_EQ(PlainReadFile(pathSpecifier(folder.file("missing.img"))).numFrames(), 0);
    // The file exists, so 0 frames here means that kind 1 was not opened.
    EXPECT_EQ(PlainReadFile(pathSpecifier(folder.file("a.img"), 1)).numFrames(), 0);
    PlainReadFile file(pathSpecifier(folder.file("a.img")));
    EXPECT_EQ(file.numFiles(), 1);
    // As with the writer, the index makes no difference: 3 still gives the only file.
    EXPECT_EQ(file.getFile(3), pathSpecifier(folder.file("a.img")));
}

}  // namespace
