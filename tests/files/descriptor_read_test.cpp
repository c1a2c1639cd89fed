// The read descriptor over files written by netpbm and ImageMagick, checked against the
// pixels Pillow decodes from the same files.

#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/descriptors/file_read_descriptor_imp.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/exceptions.h"
#include "tests/files/descriptor_fixtures.h"
#include "tests/pipeline/fake_rows.h"
#include "tests/support/data_streams.h"
#include "tests/support/iterator_rows.h"
#include "tests/support/pnm_test_codec.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiled_tiff_test_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Pixa;
using namespace PixaTest;

namespace {

// Pixels as Pillow decoded them, turned into the library's row layout.
struct Raster {
    int width = 0;
    int height = 0;
    char mode = 'L';  // 'L' gray, 'R' RGB, '1' bits with 1 white (Pillow's bits)
    // Gray and RGB rows follow each other without gaps; rows of bits are filled up to whole bytes,
    // so 45 columns take 6 bytes.
    Bytes raw;

    // Packed library bytes of columns first..last of a row (bits with 1 black).
    Bytes row(int r, int first, int last) const
    {
        Bytes out;
        const int n = last - first + 1;
        // Starts all white, since a 0 bit is white in the library's rows; the loop then only sets
        // the black ones. The other modes append their bytes instead.
        if (mode == '1')
            out.assign(size_t((n + 7) / 8), 0);
        for (int i = 0; i < n; ++i) {
            const int x = first + i;
            if (mode == 'L') {
                out.push_back(raw[size_t(r * width + x)]);
            } else if (mode == 'R') {
                const uint8_t* p = &raw[size_t((r * width + x) * 3)];
                // The library keeps RGB in four bytes, so an opaque alpha is added to Pillow's
                // three.
                out.insert(out.end(), {p[0], p[1], p[2], 255});
            } else if (!(raw[size_t(r * ((width + 7) / 8) + x / 8)] & (0x80 >> (x % 8)))) {
                // Bits move one by one because first need not fall on a byte boundary: with first
                // = 5, column 5 is tested with mask 0x04 in the source and lands at 0x80 in
                // out[0]. The source test is negated because Pillow sets the bit for white and the
                // library for black.
                out[size_t(i / 8)] |= uint8_t(0x80 >> (i % 8));
            }
        }
        return out;
    }
};

// The first count bytes of every row, the rest being the library's padding.
std::vector<Bytes> packedRows(RowProviderInterface& rows, int count)
{
    // Drains the provider, so each provider serves one comparison. count must not exceed the
    // length of a row.
    std::vector<Bytes> packed;
    for (Bytes& row : pullAll(rows))
        packed.emplace_back(row.begin(), row.begin() + count);
    return packed;
}

int packedBytes(int width, char mode)
{
    // Unpadded row lengths: 45 bits take 6 bytes, 53 RGB pixels 212, and 61 gray pixels 61.
    return mode == '1' ? (width + 7) / 8 : mode == 'R' ? 4 * width : width;
}

int codeOf(const PixaExceptionPtr& e)
{
    // Gives -1 without an exception and also for one of another class, so a match with a
    // descriptor code proves the class too.
    return e && dynamic_cast<FileDescriptorException*>(e.get()) ? errorOf(*e) : -1;
}

class FileReadDescriptorTest : public FixtureFolderTest<FileReadDescriptorTest> {
public:
    static std::vector<std::string> fixtureCommands()
    {
        // The order matters, as later commands read files that earlier ones write. damaged.pnm is
        // a whole ramp followed by the first 40 bytes of camo.ppm; truncated.pgm has 200 bytes
        // where ramp needs 61 * 37 = 2257 for its pixels alone. The sizes are repeated in
        // kFixtures and in the tests and must change together with them.
        return {
            "pgmramp -diag 61 37 > ramp.pgm",
            "ppmpat -camo -randomseed=7 53 29 > camo.ppm",
            "pgmramp -lr 45 19 | pgmtopbm -fs > dither.pbm",
            "/usr/bin/convert -seed 4 -size 47x23 plasma: -depth 8 ppm:plasma.ppm",
            "/usr/bin/convert -size 45x19 pattern:checkerboard -monochrome pbm:checks.pbm",
            "cat ramp.pgm camo.ppm > two.pnm",
            "pgmramp -lr 8 4 | pamdepth 100 > variant.pgm",
            "(cat ramp.pgm; head -c 40 camo.ppm) > damaged.pnm",
            "head -c 200 ramp.pgm > truncated.pgm",
            "echo not an image > notes.txt",
            "/usr/bin/python3 -c \"from PIL import Image\n"
            "for n in ['ramp.pgm', 'camo.ppm', 'dither.pbm', 'plasma.ppm', 'checks.pbm']:\n"
            "    im = Image.open(n); open(n + '.' + im.mode, 'wb').write(im.tobytes())\"",
        };
    }

protected:
    static FileSpecifier file(const std::string& name) { return fileSpecifierOf(path(name)); }

    static Raster raster(const std::string& name, int width, int height, char mode)
    {
        // Matches the names the Python command writes, the file name followed by Pillow's mode:
        // camo.ppm.RGB for mode 'R'.
        const char* suffix = mode == 'L' ? ".L" : mode == 'R' ? ".RGB" : ".1";
        return Raster{width, height, mode, readFileBytes(path(name) + suffix)};
    }

    // All four bounds are inclusive, so a whole frame runs from 0, 0 to width - 1, height - 1.
    static std::vector<Bytes> expected(const Raster& r, int x0, int y0, int x1, int y1)
    {
        std::vector<Bytes> rows;
        for (int y = y0; y <= y1; ++y)
            rows.push_back(r.row(y, x0, x1));
        return rows;
    }

    PnmTestCodec m_pnm;
    TiledTiffTestCodec m_tiff;
    // Declared after the codecs, so it is destroyed before them, as the session needs them alive.
    // The TIFF codec is registered ahead of the PNM one that the fixtures need.
    CodecSession m_session{&m_tiff, &m_pnm};
};

struct Fixture {
    const char* name;
    int width, height;
    char mode;
    int dataModelType;
};

// No width is a multiple of eight, so rows of bits end inside a byte: 45 columns are five full
// bytes and five bits.
const Fixture kFixtures[] = {
    {"ramp.pgm", 61, 37, 'L', DataModelAttributes::kGrayModel},
    {"camo.ppm", 53, 29, 'R', DataModelAttributes::kRgbModel},
    {"dither.pbm", 45, 19, '1', DataModelAttributes::kBitonalModel},
    {"plasma.ppm", 47, 23, 'R', DataModelAttributes::kRgbModel},
    {"checks.pbm", 45, 19, '1', DataModelAttributes::kBitonalModel},
};

TEST_F(FileReadDescriptorTest, FilesOpenByNameAndReadWholeAndByRegion)
{
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        FileReadDescriptor descriptor(file(f.name));
        // No codec was passed, so this one was found through the session, with the TIFF codec
        // registered as well.
        EXPECT_EQ(descriptor.formatCodec(), &m_pnm);
        EXPECT_EQ(descriptor.numFrames(), 1);
        EXPECT_EQ(descriptor.selectedFrame(), 0);
        ASSERT_EQ(descriptor.getCurrentSize(), Size(f.width, f.height));
        ASSERT_NE(descriptor.dataModel(), nullptr);
        EXPECT_EQ(descriptor.dataModel()->dataModelType(), f.dataModelType);

        const Raster truth = raster(f.name, f.width, f.height, f.mode);
        std::unique_ptr<RowProviderInterface> whole(descriptor.imp()->read());
        EXPECT_EQ(whole->size(), Size(f.width, f.height));
        // This is the full row length with the library's padding, which is why the pixel
        // comparison trims rows to packedBytes first.
        EXPECT_EQ(whole->bytesPerRow(), DataModelAttributes::bytesPerRow(f.width, descriptor.dataModel()->basicPixelType()));
        EXPECT_EQ(packedRows(*whole, packedBytes(f.width, f.mode)), expected(truth, 0, 0, f.width - 1, f.height - 1));

        struct Region {
            Offset origin;
            Size size;
        };
        // For ramp.pgm, 61 by 37, the first region is 44 by 28 and covers columns 5 to 48 and rows
        // 3 to 30. The second starts at 55, 33 and asks for 100 by 100, of which 6 by 4 pixels
        // remain.
        const Region regions[] = {
            {Offset(5, 3), Size(f.width - 17, f.height - 9)},  // starts off a byte boundary
            {Offset(f.width - 6, f.height - 4), Size(100, 100)},  // clamped to the frame
            {Offset(0, 0), Size(1, 1)},
        };
        for (const Region& r : regions) {
            // Last column and row inside both region and frame, inclusive as expected() wants
            // them; the size of the provider is then x1 - x + 1 by y1 - y + 1.
            const int x1 = std::min(r.origin.x + r.size.width, f.width) - 1;
            const int y1 = std::min(r.origin.y + r.size.height, f.height) - 1;
            // The descriptor has already delivered the whole frame and the provider for it still
            // exists, so each read has to start afresh.
            std::unique_ptr<RowProviderInterface> rows(descriptor.imp()->readRegion(r.size, r.origin));
            ASSERT_NE(rows, nullptr);
            const int width = x1 - r.origin.x + 1;
            EXPECT_EQ(rows->size(), Size(width, y1 - r.origin.y + 1));
            EXPECT_EQ(packedRows(*rows, packedBytes(width, f.mode)), expected(truth, r.origin.x, r.origin.y, x1, y1))
                << "region at " << r.origin.x << "," << r.origin.y;
        }
    }
}

TEST_F(FileReadDescriptorTest, FramesAreSelectedAndARefusedFrameChangesNothing)
{
    FileReadDescriptor descriptor(file("two.pnm"));
    ASSERT_EQ(descriptor.numFrames(), 2);
    ASSERT_TRUE(descriptor.setFrame(1));
    EXPECT_EQ(descriptor.selectedFrame(), 1);
    EXPECT_EQ(descriptor.getCurrentSize(), Size(53, 29));
    // Kept as a pointer so that the checks below compare identity: an equal model built anew would
    // fail them.
    const DataModel* camoModel = descriptor.dataModel();
    ASSERT_EQ(camoModel->dataModelType(), DataModelAttributes::kRgbModel);
    EXPECT_TRUE(descriptor.setFrame(1));
    EXPECT_EQ(descriptor.dataModel(), camoModel) << "the current frame is not opened again";

    // One past the end, negative, and far outside; each must leave index and model as they were.
    for (int refused : {2, -1, 1000}) {
        EXPECT_FALSE(descriptor.setFrame(refused));
        EXPECT_EQ(descriptor.selectedFrame(), 1);
        EXPECT_EQ(descriptor.dataModel(), camoModel);
    }
    // Reading after the refusals shows that the open frame is still camo, not merely the
    // remembered index.
    std::unique_ptr<RowProviderInterface> rows(descriptor.imp()->read());
    EXPECT_EQ(packedRows(*rows, 4 * 53), expected(raster("camo.ppm", 53, 29, 'R'), 0, 0, 52, 28));

    ASSERT_TRUE(descriptor.setFrame(0));
    EXPECT_EQ(descriptor.getCurrentSize(), Size(61, 37));
    EXPECT_EQ(descriptor.dataModel()->dataModelType(), DataModelAttributes::kGrayModel);
}

TEST_F(FileReadDescriptorTest, ConstructionReportsWhatTheCodecsAnswer)
{
    struct Case {
        const char* name;
        ImageFormatCodec* codec;  // null: the session's lookup
        int code;                 // of the exception; -1 when construction succeeds
    };
    // The same file can give different codes: notes.txt yields kDescriptorNoCodec when the session
    // searches, but kDescriptorNotThisFormat when a codec is named. Damage is no reason to refuse,
    // so those rows expect construction to succeed.
    const Case cases[] = {
        {"notes.txt", nullptr, kDescriptorNoCodec},
        {"notes.txt", &m_pnm, kDescriptorNotThisFormat},
        {"variant.pgm", nullptr, kDescriptorUnsupportedVariant},
        {"variant.pgm", &m_pnm, kDescriptorUnsupportedVariant},
        {"ramp.pgm", &m_tiff, kDescriptorNotThisFormat},
        {"damaged.pnm", nullptr, -1},
        {"damaged.pnm", &m_pnm, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each descriptor lives for its own statement only, so what is caught here comes from
        // constructing or destroying it.
        PixaExceptionPtr e = catchPixa([&] {
            if (c.codec)
                FileReadDescriptor descriptor(file(c.name), c.codec);
            else
                FileReadDescriptor descriptor(file(c.name));
        });
        EXPECT_EQ(codeOf(e), c.code);
        if (e) {
            EXPECT_STREQ(e->getMessage().c_str(), "FileReadDescriptorImp::construct");
        }
    }
    // Naming a codec makes no difference for these two specifiers, unlike for notes.txt above.
    for (const FileSpecifier& empty : {FileSpecifier(), FileSpecifier(AsciiStringBuffer(""), FileSpecifier::kPath)}) {
        EXPECT_EQ(codeOf(catchPixa([&] { FileReadDescriptor descriptor(empty); })), kDescriptorNoCodec);
        EXPECT_EQ(codeOf(catchPixa([&] { FileReadDescriptor descriptor(empty, &m_pnm); })), kDescriptorNoCodec);
    }

    // A damaged file still gives what it holds.
    FileReadDescriptor damaged(file("damaged.pnm"));
    // The complete ramp counts; the 40 bytes of the second image do not make a frame.
    EXPECT_EQ(damaged.numFrames(), 1);
    EXPECT_EQ(damaged.getCurrentSize(), Size(61, 37));
}

TEST_F(FileReadDescriptorTest, WithoutAFrameTheDescriptorThrowsInsteadOfReadingNothing)
{
    // Construction succeeds although no frame can be opened. The count, the index and the model
    // then answer 0, -1 and null without throwing.
    FileReadDescriptor truncated(file("truncated.pgm"));
    EXPECT_EQ(truncated.numFrames(), 0);
    EXPECT_EQ(truncated.selectedFrame(), -1);
    EXPECT_EQ(truncated.dataModel(), nullptr);
    EXPECT_FALSE(truncated.setFrame(0));
    // The calls that depend on an open frame. Those that return an object delete it, so nothing
    // leaks if one fails to throw.
    const std::function<void()> needsFrame[] = {
        [&] { truncated.getCurrentSize(); },
        [&] { truncated.dataOrientation(); },
        [&] { truncated.getOrientedSize(); },
        [&] { truncated.layoutType(); },
        [&] { delete truncated.newPropertySetIterator(); },
        [&] { delete truncated.getProperty(FormatCodecPropertyInterface::kTransparencyId); },
        [&] { delete truncated.imp()->read(); },
        [&] { delete truncated.imp()->readRegion(Size(1, 1), Offset(0, 0)); },
        [&] { truncated.imp()->hasCapability(FileReadDescriptorImp::kAnyRead); },
    };
    for (const auto& operation : needsFrame) {
        PixaExceptionPtr e = catchPixa(operation);
        EXPECT_EQ(codeOf(e), kDescriptorNoOpenFrame);
        if (e) {
            // The same method name is expected for every operation, so a missing frame is reported
            // from one place and not by each caller.
            EXPECT_STREQ(e->getMessage().c_str(), "FileReadDescriptorImp::frame");
        }
    }

    // A file that goes away while the descriptor is closed cannot be reopened.
    TemporaryFolder folder;
    // Works on a copy, because the other tests read the ramp.pgm in the fixture folder.
    ASSERT_TRUE(runCommand("cp " + path("ramp.pgm") + " " + folder.file("gone.pgm")));
    FileReadDescriptor gone(fileSpecifierOf(folder.file("gone.pgm")));
    // Closed before the file is removed, so the size query below has to open the file again and
    // fails.
    gone.close();
    ASSERT_EQ(std::remove(folder.file("gone.pgm").c_str()), 0);
    EXPECT_EQ(codeOf(catchPixa([&] { gone.getCurrentSize(); })), kDescriptorNoOpenFrame);
    EXPECT_EQ(gone.selectedFrame(), 0);
    EXPECT_NE(gone.dataModel(), nullptr) << "the model of the selected frame stays";
}

TEST_F(FileReadDescriptorTest, CloseReleasesTheFileAndQueriesReopenIt)
{
    FileReadDescriptor descriptor(file("two.pnm"));
    ASSERT_TRUE(descriptor.setFrame(1));
    descriptor.close();
    EXPECT_EQ(descriptor.selectedFrame(), 1);
    EXPECT_EQ(descriptor.dataModel()->dataModelType(), DataModelAttributes::kRgbModel);
    EXPECT_EQ(descriptor.getCurrentSize(), Size(53, 29)) << "the selected frame is reopened";
    // Closed again because the size query reopened the file; the frame count is thus also asked of
    // a closed descriptor.
    descriptor.close();
    EXPECT_EQ(descriptor.numFrames(), 2);
    EXPECT_EQ(descriptor.numFiles(), 1);
    FileSpecifier name;
    descriptor.getFileSpecifier(name);
    EXPECT_EQ(name, file("two.pnm"));
    EXPECT_EQ(descriptor.getChildFile(0), file("two.pnm"));
}

TEST_F(FileReadDescriptorTest, CopiesReadOnTheirOwn)
{
    FileReadDescriptor original(file("two.pnm"));
    ASSERT_TRUE(original.setFrame(1));
    FileReadDescriptor copy(original);
    // Closing the original right after copying shows that the copy does not read through the
    // original's open file.
    original.close();
    EXPECT_EQ(copy.selectedFrame(), 1);
    // Different pointers: each descriptor has its own model, so neither depends on the other's
    // lifetime.
    EXPECT_NE(copy.dataModel(), original.dataModel());
    EXPECT_EQ(copy.dataModel()->dataModelType(), DataModelAttributes::kRgbModel);
    std::unique_ptr<RowProviderInterface> rows(copy.imp()->read());
    EXPECT_EQ(packedRows(*rows, 4 * 53), expected(raster("camo.ppm", 53, 29, 'R'), 0, 0, 52, 28));

    // A closed descriptor copies without opening anything; the copy opens on demand.
    FileReadDescriptor ofClosed(original);
    EXPECT_EQ(ofClosed.getCurrentSize(), Size(53, 29));
}

TEST_F(FileReadDescriptorTest, StreamsAreReadButNeitherReopenedNorCopied)
{
    MemoryDataStream stream(readFileBytes(path("ramp.pgm")));
    // The test opens the stream itself before handing it to the descriptor.
    ASSERT_TRUE(stream.open(DataStreamInterface::kRead));
    FileReadDescriptor descriptor(&m_pnm, &stream);
    EXPECT_EQ(descriptor.layoutType(), FileReadDescriptorRep::kStreamLayout);
    EXPECT_TRUE(descriptor.imp()->isStreaming());
    std::unique_ptr<RowProviderInterface> rows(descriptor.imp()->read());
    EXPECT_EQ(packedRows(*rows, 61), expected(raster("ramp.pgm", 61, 37, 'L'), 0, 0, 60, 36));
    // Filled with a value first, so the check shows that getFileSpecifier clears it when there is
    // no file, rather than leaving it untouched.
    FileSpecifier name(AsciiStringBuffer("x"), FileSpecifier::kPath);
    descriptor.getFileSpecifier(name);
    EXPECT_EQ(name, FileSpecifier());
    EXPECT_EQ(codeOf(catchPixa([&] { FileReadDescriptor copy(descriptor); })), kDescriptorNotCopyable);

    // Unlike a descriptor on a file, one on a stream cannot get its frame back after close, so the
    // same size query that reopens a file throws here.
    descriptor.close();
    EXPECT_EQ(codeOf(catchPixa([&] { descriptor.getCurrentSize(); })), kDescriptorNoOpenFrame);

    // A codec that reads no streams leaves the descriptor without a reader.
    FileReadDescriptor unread(&m_tiff, &stream);
    EXPECT_EQ(unread.numFrames(), 0);
    EXPECT_EQ(codeOf(catchPixa([&] { unread.getCurrentSize(); })), kDescriptorNoOpenFrame);
    EXPECT_EQ(codeOf(catchPixa([&] { FileReadDescriptor copy(unread); })), kDescriptorNotCopyable);
}

TEST_F(FileReadDescriptorTest, OrientedSizeExchangesSidesOfTransposedFrames)
{
    for (int orientation = 0; orientation < 8; ++orientation) {
        // Set before the descriptor is built, which then opens the file with that orientation.
        m_pnm.setOrientation(orientation);
        FileReadDescriptor descriptor(file("ramp.pgm"));
        EXPECT_EQ(descriptor.dataOrientation(), orientation);
        EXPECT_EQ(descriptor.getCurrentSize(), Size(61, 37));
        // Orientations 4 to 7 exchange the sides, 61 by 37 becoming 37 by 61, while 0 to 3 keep
        // them. getCurrentSize stays 61 by 37 for all eight.
        EXPECT_EQ(descriptor.getOrientedSize(), orientation >= 4 ? Size(37, 61) : Size(61, 37)) << orientation;
    }
}

TEST_F(FileReadDescriptorTest, LayoutAndCapabilitiesFollowWhatTheFrameOffers)
{
    struct Case {
        RowIteratorKind rows;
        bool frameSubSampling;
        int layout;
        bool subRegions;
        bool subSampledRegions;
    };
    // Each row offers more than the one before: whole frames only, then regions, then reduced
    // regions as well. The layout changes only with the last.
    const Case cases[] = {
        {RowIteratorKind::kPlain, false, FileReadDescriptorRep::kRowLayout, false, false},
        {RowIteratorKind::kSubRegion, false, FileReadDescriptorRep::kRowLayout, true, false},
        {RowIteratorKind::kSubSampling, true, FileReadDescriptorRep::kSubSampledLayout, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.rows));
        m_pnm.setRowIteratorKind(c.rows);
        m_pnm.setFrameSubSampling(c.frameSubSampling);
        FileReadDescriptor descriptor(file("ramp.pgm"));
        FileReadDescriptorImp& imp = *descriptor.imp();
        EXPECT_EQ(descriptor.layoutType(), c.layout);
        EXPECT_TRUE(imp.hasCapability(FileReadDescriptorImp::kAnyRead));
        EXPECT_FALSE(imp.hasCapability(FileReadDescriptorImp::kDirectTileReads));
        EXPECT_EQ(imp.hasCapability(FileReadDescriptorImp::kSubSampledReads), c.frameSubSampling);
        EXPECT_EQ(imp.hasCapability(FileReadDescriptorImp::kSubRegionReads), c.subRegions);
        EXPECT_FALSE(imp.hasCapability(FileReadDescriptorImp::kAssociationProperty));
        // An unknown capability number is answered with false, not with an exception.
        EXPECT_FALSE(imp.hasCapability(99));

        // Where the row iterator cannot do the job, the result is null rather than an exception,
        // so callers have to test for it.
        std::unique_ptr<RowProviderInterface> region(imp.readRegion(Size(10, 5), Offset(3, 2)));
        EXPECT_EQ(region != nullptr, c.subRegions);
        std::unique_ptr<RowProviderInterface> reduced(imp.readSubSampledRegion(Size(40, 30), Offset(7, 4), Size(13, 9)));
        EXPECT_EQ(reduced != nullptr, c.subSampledRegions);

        Size below, atLeast;
        EXPECT_EQ(imp.nearestSubSampling(Size(61, 37), Size(20, 12), below, atLeast), c.frameSubSampling);
        if (c.frameSubSampling) {
            // The wanted 20 by 12 is itself available, so below must equal it exactly.
            EXPECT_EQ(below, Size(20, 12));
        }
    }
}

TEST_F(FileReadDescriptorTest, SubSampledRegionsAreTheCodecsOwnReduction)
{
    FileReadDescriptor descriptor(file("plasma.ppm"));
    std::unique_ptr<RowProviderInterface> reduced(
        descriptor.imp()->readSubSampledRegion(Size(40, 20), Offset(5, 2), Size(13, 9)));
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(reduced->size(), Size(13, 9));

    // Takes the second result straight from the codec, without a descriptor. The declaration order
    // lets the iterator be destroyed before its frame, and the frame before its reader.
    std::unique_ptr<ReadImageFileInterface> reader(m_pnm.openForRead(file("plasma.ppm")));
    std::unique_ptr<ReadImageFileFrameInterface> frame(reader->openFrame(0));
    std::unique_ptr<RowIteratorInterface> rows(frame->createRowIterator());
    auto& sampling = dynamic_cast<SubSamplingRowIteratorInterface&>(*rows);
    // The iterator takes the row before the column and an inclusive end. Offset(5, 2) becomes 2,
    // 5, and a size of 40 by 20 ends at row 2 + 20 - 1 = 21 and column 5 + 40 - 1 = 44.
    sampling.setStart(2, 5);
    sampling.setEnd(21, 44);
    sampling.setSubSampling(Size(13, 9));
    EXPECT_EQ(packedRows(*reduced, 4 * 13), readIteratorRows(*rows));
}

TEST_F(FileReadDescriptorTest, CodecLookupAnswersForTheSessionsCodecs)
{
    ImageFormatCodec* codec = nullptr;
    EXPECT_EQ(FileReadDescriptor::findCodec(file("camo.ppm"), codec), ImageFormatCodec::kIdentified);
    EXPECT_EQ(codec, &m_pnm);
    // Cleared again so that the null checked below is not confused with the codec found before.
    codec = nullptr;
    EXPECT_EQ(FileReadDescriptor::findCodec(file("notes.txt"), codec), ImageFormatCodec::kNotThisFormat);
    EXPECT_EQ(codec, nullptr);

    EXPECT_EQ(FileReadDescriptor::isEncodedBy(file("camo.ppm"), &m_pnm), ImageFormatCodec::kIdentified);
    EXPECT_EQ(FileReadDescriptor::isEncodedBy(file("camo.ppm"), &m_tiff), ImageFormatCodec::kNotThisFormat);
    // With a null codec the session's codecs answer, and the result still tells a damaged file
    // from an unsupported variant.
    EXPECT_EQ(FileReadDescriptor::isEncodedBy(file("damaged.pnm"), nullptr), ImageFormatCodec::kDamaged);
    EXPECT_EQ(FileReadDescriptor::isEncodedBy(file("variant.pgm"), nullptr), ImageFormatCodec::kUnsupportedVariant);
}

}  // namespace
