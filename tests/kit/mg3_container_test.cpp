// Forged containers opened as a whole: the image list, single and mosaic images with
// their georeference, and the queries two threads share.

#include "mg3_meta_fixtures.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/nb_lib_mg3kernel/mg3_container.h"
#include "mrsid/nb_lib_mg3kernel/mg3_imagePacket_lib/mg3_header_packet.h"
#include "mrsid/nb_lib_mg3kernel/mg3_metadata_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace Nimbrel;
using namespace Mg3MetaFixtures;
using PixaTest::forgeImageInfo;
using PixaTest::MemoryKernelStream;
using PixaTest::Mg3Forge;

namespace {

// The corners come upper left first, with y falling towards the lower right, and the one
// resolution is used for both axes.
Mg3GeoInfo extent(double xUL, double yUL, double xLR, double yLR, double res)
{
    Mg3GeoInfo geo;
    geo.setExtent(xUL, yUL, xLR, yLR, res, res);
    return geo;
}

// Builds a query that fixes the element type and leaves the other fields open, so that findAll
// returns elements of that type whatever their image number.
Mg3ElementDescriptor anyOf(Mg3ElementType type)
{
    constexpr uint32_t any = Mg3ElementDescriptor::kAnyValue;
    return Mg3ElementDescriptor(type, any, any, any, 255, 255);
}

}  // namespace

TEST(Mg3Container, ListsEachImageNumberByItsFirstElement)
{
    struct Row {
        const char* what;
        Bytes container;
        std::vector<Mg3ImageEntry> images;
    };
    // Index and contents elements carry no image. Placed among the headers below, they must
    // neither add an entry nor disturb the order.
    const Mg3ElementDescriptor index(Mg3ElementType::kIndex, 1, 0, 3, 0, 0);
    const Mg3ElementDescriptor contents(Mg3ElementType::kContents, 0, 0, 4, 0, 0);
    // Entries follow the order in which numbers first appear, not their numeric order: 2, 0, 5 in
    // the third row. A later element with a number already listed adds nothing, so the second
    // header for 2 is dropped, and in the second row image 0 keeps the kind of its MG2 element
    // although a header follows.
    const Row rows[] = {
        {"one Header", Mg3Forge().header(forgeImageInfo(0, 8, 8, 0)).bytes(),
         {{0, Mg3ContentKind::kPackets}}},
        {"MG2Image before Header",
         Mg3Forge().mg2Image(0, {1, 2, 3}).header(forgeImageInfo(0, 8, 8, 0)).bytes(),
         {{0, Mg3ContentKind::kMg2Image}}},
        {"several numbers, other elements passed over",
         Mg3Forge()
             .element(index, {1})
             .header(forgeImageInfo(2, 8, 8, 0))
             .header(forgeImageInfo(0, 8, 8, 0))
             .element(contents, {2})
             .mg2Image(5, {9})
             .header(forgeImageInfo(2, 16, 16, 0))
             .bytes(),
         {{2, Mg3ContentKind::kPackets}, {0, Mg3ContentKind::kPackets}, {5, Mg3ContentKind::kMg2Image}}},
        {"no image", Mg3Forge().metadata(1, 0, 0, {}).bytes(), {}},
    };
    for (const Row& row : rows) {
        OpenedContainer opened(row.container);
        // A container without images is still a valid container: the last row opens with status 0
        // and gives an empty list.
        ASSERT_EQ(opened.status, 0) << row.what;
        EXPECT_EQ(opened.container.imageList(), row.images) << row.what;
        EXPECT_EQ(opened.container.hasSeveralImages(), row.images.size() > 1) << row.what;
        // The end position equals the container size, so reading went through to the last element
        // and did not stop at the last image.
        EXPECT_EQ(opened.container.endPosition(), int64_t(row.container.size())) << row.what;
    }
}

TEST(Mg3Container, OpensOnceAndFindsOnlySingleMatches)
{
    OpenedContainer opened(Mg3Forge()
                               .header(forgeImageInfo(0, 8, 8, 0))
                               .metadata(6, 0, 0, {1})
                               .metadata(6, 0, 0, {2})
                               .version(Mg3FileVersion(3, 0, 26, 'p'))
                               .bytes());
    ASSERT_EQ(opened.status, 0);
    // A second open() is refused with 2010 and must not read the elements again, which would show
    // as a changed image list.
    EXPECT_EQ(opened.container.open(), 2010);
    EXPECT_EQ(opened.container.imageList().size(), 1u);
    ASSERT_NE(opened.container.getVersion(), nullptr);
    EXPECT_EQ(*opened.container.getVersion(), Mg3FileVersion(3, 0, 26, 'p'));

    Mg3ImageEntry entry;
    EXPECT_EQ(opened.container.findImage(0, entry), 0);
    // An image number that is not in the list gives status 2009, whereas a findFirst without a
    // single match, below, gives status 0 and a null object.
    EXPECT_EQ(opened.container.findImage(1, entry), 2009);

    const Mg3ElementDescriptor twice(Mg3ElementType::kMetadata, 6, 0, 0, 255, 255);
    std::vector<DBObjectProxy*> all;
    EXPECT_EQ(opened.container.findAll(twice, all), 0);
    EXPECT_EQ(all.size(), 2u);
    // Starts from a non-null address that is never dereferenced here. Had it started as null, the
    // check below could not tell whether findFirst had written to it.
    Mg3DbObject* object = reinterpret_cast<Mg3DbObject*>(&entry);
    // Two elements match, and findFirst does not pick one of them. A caller therefore has to test
    // the pointer as well as the status.
    EXPECT_EQ(opened.container.findFirst(twice, object), 0);
    EXPECT_EQ(object, nullptr);

    // A damaged container reports its status and lists nothing.
    Bytes damaged = Mg3Forge().header(forgeImageInfo(0, 8, 8, 0)).bytes();
    // Dropping three bytes cuts into the header, the only element forged here.
    damaged.resize(damaged.size() - 3);
    OpenedContainer broken(damaged);
    EXPECT_NE(broken.status, 0);
    EXPECT_TRUE(broken.container.imageList().empty());
}

TEST(Mg3Image, ReportsTheHeaderAndGeoreferenceOfASingleImage)
{
    // The corners lie one resolution step short of the full size: 500639 - 500000 is 639 steps for
    // 640 columns, and 4000000 - 3999521 is 479 steps for 480 rows.
    Mg3GeoInfo geo = extent(500000.0, 4000000.0, 500639.0, 3999521.0, 1.0);
    const uint8_t transparent[] = {1, 2, 3};
    const uint16_t background[] = {0x1234, 0x00FF};
    geo.setTransPixel(Mg3PixelValue(transparent, 3, Mg3DataType::kUint8));
    // Two 16-bit bands on an image with three 8-bit components: the background pixel is reported
    // as stored and is not matched to the sample type of the image.
    geo.setBackPixel(Mg3PixelValue(background, 2, Mg3DataType::kUint16));
    OpenedContainer opened(Mg3Forge()
                               .header(forgeImageInfo(0, 640, 480, 2))
                               .geoInfo(0, geo)
                               .header(forgeImageInfo(1, 100, 80, 1))
                               .bytes());
    ASSERT_EQ(opened.status, 0);

    Mg3ContainerImage image(opened.container, 0, false);
    ASSERT_EQ(image.init(), 0);
    // init() works once per object, and a repeated call gives 2010. The values read below must
    // still be those of the first call.
    EXPECT_EQ(image.init(), 2010);
    EXPECT_EQ(&image.getContainer(), &opened.container);
    ASSERT_NE(image.headerPacket(), nullptr);
    EXPECT_EQ(*image.info(), *image.headerPacket()->imageInfo());
    EXPECT_EQ(image.width(), 640u);
    EXPECT_EQ(image.height(), 480u);
    EXPECT_EQ(image.numLevels(), 2);
    EXPECT_EQ(image.bytesPerSample(), 1);
    EXPECT_EQ(image.numComponents(), 3);
    // 640 * 480 pixels with three components of one byte each make 921600 bytes.
    EXPECT_EQ(image.byteSize(), 640u * 480u * 3u);
    EXPECT_FALSE(image.hasVirtualProperties());
    EXPECT_TRUE(image.hasGeoData());
    EXPECT_EQ(image.xUpperLeft(), 500000.0);
    EXPECT_EQ(image.yLowerRight(), 3999521.0);
    EXPECT_EQ(image.xResolution(), 1.0);
    ASSERT_TRUE(image.hasTransparentPixel());
    EXPECT_EQ(image.transparentPixel()->byteValue(2), 3);
    ASSERT_TRUE(image.hasBackgroundPixel());
    EXPECT_EQ(image.backgroundPixel()->wordValue(0), 0x1234);
    // No version was added to this container, and the image then reports a default-constructed
    // one.
    EXPECT_EQ(*image.version(), Mg3FileVersion());

    // The second image has no georeference element.
    Mg3Image second(opened.container, 1, false);
    ASSERT_EQ(second.init(), 0);
    EXPECT_FALSE(second.hasGeoData());
    EXPECT_EQ(second.width(), 100u);
}

TEST(Mg3Image, AVirtualImageShowsItsSupportAndFewerLevels)
{
    Mg3ImageInfo info = forgeImageInfo(0, 640, 480, 3);
    info.hasVirtualImageProps = true;
    // Both corners belong to the support, so the width is 109 - 10 + 1 = 100 and the height 69 -
    // 20 + 1 = 50. With one of the three levels removed, two remain.
    info.virtualSupport = {10, 20, 109, 69};
    info.levelsRemoved = 1;
    OpenedContainer opened(Mg3Forge().header(info, 0x8006).bytes());
    ASSERT_EQ(opened.status, 0);
    Mg3Image image(opened.container, 0, false);
    ASSERT_EQ(image.init(), 0);
    EXPECT_TRUE(image.hasVirtualProperties());
    EXPECT_EQ(image.width(), 100u);
    EXPECT_EQ(image.height(), 50u);
    EXPECT_EQ(image.numLevels(), 2);
    // The full size keeps the header's values, so width() and fullWidth() differ for a virtual
    // image and must not be exchanged.
    EXPECT_EQ(image.fullWidth(), 640u);
    EXPECT_EQ(image.fullHeight(), 480u);

    // Supports that no 32-bit size describes, and more levels removed than there are.
    struct Row {
        Mg3Support support;
        uint8_t removed;
    };
    // The first support is 2^32 columns wide, which an unsigned 32-bit width would hold as 0. The
    // second runs backwards, 10 - 50 + 1 = -39. The third has a good support but removes four
    // levels where there are three.
    const Row refused[] = {
        {{INT32_MIN, 0, INT32_MAX, 9}, 0},
        {{50, 0, 10, 9}, 0},
        {{0, 0, 9, 9}, 4},
    };
    for (const Row& row : refused) {
        info.virtualSupport = row.support;
        info.levelsRemoved = row.removed;
        OpenedContainer bad(Mg3Forge().header(info, 0x8006).bytes());
        // The container itself opens without complaint, as the support is judged only when the
        // image is initialised.
        ASSERT_EQ(bad.status, 0);
        Mg3Image badImage(bad.container, 0, false);
        EXPECT_EQ(badImage.init(), 2010) << row.support.xLeft << " " << int(row.removed);
    }
}

TEST(Mg3Image, ByteSizeOfImagesBeyondFourGigabytesDoesNotWrap)
{
    // 65536 * 65536 is 2^32 pixels, which is already 0 in 32 bits. The product has to be formed in
    // 64 bits from the start, since widening the finished result would come too late.
    OpenedContainer opened(Mg3Forge().header(forgeImageInfo(0, 65536, 65536, 0, 1024)).bytes());
    ASSERT_EQ(opened.status, 0);
    Mg3Image image(opened.container, 0, false);
    ASSERT_EQ(image.init(), 0);
    EXPECT_EQ(image.byteSize(), uint64_t(3) << 32);
}

TEST(Mg3Image, NeedsAHeaderElementForItsNumber)
{
    OpenedContainer embedded(Mg3Forge().mg2Image(0, {1, 2, 3}).bytes());
    ASSERT_EQ(embedded.status, 0);
    EXPECT_EQ(embedded.container.imageList(),
              (std::vector<Mg3ImageEntry>{{0, Mg3ContentKind::kMg2Image}}));
    // The list does name image 0, but as an embedded MG2 image. Being listed is not enough for
    // init(), which needs a header element in mosaic mode as well.
    for (const bool mosaic : {false, true}) {
        Mg3Image image(embedded.container, 0, mosaic);
        EXPECT_EQ(image.init(), 2010) << mosaic;
    }
    OpenedContainer native(Mg3Forge().header(forgeImageInfo(0, 8, 8, 0)).bytes());
    Mg3Image absent(native.container, 4, false);
    EXPECT_EQ(absent.init(), 2010);
}

TEST(Mg3Image, AMosaicCoversTheUnionOfItsImages)
{
    struct Row {
        const char* what;
        std::vector<std::pair<bool, Mg3GeoInfo>> images;  // with a georeference element?
        int32_t status;
        double xUL, yUL, xLR, yLR;
        uint32_t width, height;
    };
    // A NaN fails every ordered comparison, so a plain test for a resolution of 0 or less would
    // let it pass.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The union takes the outermost corners, and the size is the distance divided by the
    // resolution plus one: (200 - 0) / 1.0 + 1 = 201 columns and 101 rows. In the second row the
    // image without a georeference stands at the origin and pulls the corner from (5, 10) to (0,
    // 10) and the lower one from (10, 5) to (10, 0), giving 11 by 11.
    const Row rows[] = {
        {"side by side", {{true, extent(0, 100, 100, 0, 1.0)}, {true, extent(100, 100, 200, 0, 1.0)}},
         0, 0, 100, 200, 0, 201, 101},
        {"one without georeference counts as the origin at 1.0",
         {{true, extent(5, 10, 10, 5, 1.0)}, {false, {}}}, 0, 0, 10, 10, 0, 11, 11},
        {"resolutions differ", {{true, extent(0, 100, 100, 0, 1.0)}, {true, extent(0, 100, 100, 0, 2.0)}},
         2010, 0, 0, 0, 0, 0, 0},
        {"resolution 0", {{true, extent(0, 10, 10, 0, 0.0)}, {true, extent(10, 10, 20, 0, 0.0)}}, 2010, 0, 0, 0, 0, 0, 0},
        {"resolution not a number", {{true, extent(0, 10, 10, 0, nan)}}, 2010, 0, 0, 0, 0, 0, 0},
        {"resolution infinite", {{true, extent(0, 10, 10, 0, inf)}}, 2010, 0, 0, 0, 0, 0, 0},
        {"extent beyond 32 bits", {{true, extent(0, 10, 1e12, 0, 1.0)}}, 2010, 0, 0, 0, 0, 0, 0},
        {"extent not finite", {{true, extent(0, 10, inf, 0, 1.0)}}, 2010, 0, 0, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        Mg3Forge forge;
        for (uint32_t number = 0; number < row.images.size(); ++number) {
            // Each header says 8 by 8, which agrees with none of the extents, so a mosaic size
            // taken from the headers would be noticed.
            forge.header(forgeImageInfo(number, 8, 8, 0));
            if (row.images[number].first)
                forge.geoInfo(number, row.images[number].second);
        }
        OpenedContainer opened(forge.bytes());
        ASSERT_EQ(opened.status, 0) << row.what;
        Mg3Image image(opened.container, 0, true);
        ASSERT_EQ(image.init(), row.status) << row.what;
        // After a refused init() there is no extent or size to compare.
        if (row.status)
            continue;
        EXPECT_EQ(image.xUpperLeft(), row.xUL) << row.what;
        EXPECT_EQ(image.yUpperLeft(), row.yUL) << row.what;
        EXPECT_EQ(image.xLowerRight(), row.xLR) << row.what;
        EXPECT_EQ(image.yLowerRight(), row.yLR) << row.what;
        EXPECT_EQ(image.width(), row.width) << row.what;
        EXPECT_EQ(image.height(), row.height) << row.what;
        // The mosaic keeps the information of its own number.
        EXPECT_EQ(image.fullWidth(), 8u) << row.what;
    }
}

TEST(Mg3MetadataReader, ReadsGeoreferenceRecordsFromContainers)
{
    struct Row {
        const char* what;
        Bytes record;
        int32_t status;
        bool geo, zone;
        uint16_t backBands;
    };
    // The first byte says which parts follow, and a value above 15 is refused with 2005. In the
    // zone row the four bytes after it are read with the highest first and give 17. In the last
    // row the record ends inside the georeference: the status is 2001, yet the part already counts
    // as present because its flag was read.
    const Row rows[] = {
        {"no parts", {0x00}, 0, false, false, 0},
        {"only a background pixel", {0x08, 0x00, 0x03, 0x05, 0x01, 0x02, 0x03}, 0, false, false, 3},
        {"a zone", {0x02, 0, 0, 0, 17}, 0, false, true, 0},
        {"flags above 15", {0x10}, 2005, false, false, 0},
        {"cut short", {0x01, 0x40}, 2001, true, false, 0},
    };
    for (const Row& row : rows) {
        OpenedContainer opened(
            Mg3Forge().header(forgeImageInfo(0, 8, 8, 0)).metadata(3, 0, 0, row.record).bytes());
        ASSERT_EQ(opened.status, 0) << row.what;
        bool found = false;
        Mg3GeoInfo record;
        EXPECT_EQ(Mg3MetadataReader::readGeoInfo(opened.container, 0, found, record), row.status)
            << row.what;
        // found tells whether there is a record at all, not whether it could be read, so it is
        // true for the two refused rows too. A caller needs both found and the status.
        EXPECT_TRUE(found) << row.what;
        EXPECT_EQ(record.hasGeoData(), row.geo) << row.what;
        EXPECT_EQ(record.hasZNumber(), row.zone) << row.what;
        if (row.zone) {
            EXPECT_EQ(record.zNumber(), 17u) << row.what;
        }
        EXPECT_EQ(record.hasBackPixel(), row.backBands != 0) << row.what;
        if (row.backBands) {
            EXPECT_EQ(record.backPixel()->count(), row.backBands);
            EXPECT_EQ(record.backPixel()->byteValue(1), 2);
        }
        Mg3Image image(opened.container, 0, false);
        // The image passes on the reader's status, so a damaged georeference record makes the
        // whole image fail, while a record without parts does not.
        EXPECT_EQ(image.init(), row.status) << row.what;
    }

    // This record is filed under image 1, so asking for image 0 must find nothing.
    OpenedContainer without(Mg3Forge().header(forgeImageInfo(0, 8, 8, 0)).metadata(3, 0, 1, {0x02, 0, 0, 0, 9}).bytes());
    // Starts as true so that the check for false proves the reader wrote to it.
    bool found = true;
    Mg3GeoInfo untouched;
    untouched.setZNumber(17);
    // A missing record is no error: the status is 0 and the caller's object keeps its 17. The
    // later call for image 1 replaces that with 9.
    EXPECT_EQ(Mg3MetadataReader::readGeoInfo(without.container, 0, found, untouched), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(untouched.zNumber(), 17u);
    EXPECT_EQ(Mg3MetadataReader::readGeoInfo(without.container, 1, found, untouched), 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(untouched.zNumber(), 9u);
}

TEST(Mg3Container, TwoThreadsQueryOneContainer)
{
    Mg3Forge forge;
    for (uint32_t number = 0; number < 4; ++number)
        forge.header(forgeImageInfo(number, 32, 32, 1))
            .geoInfo(number, extent(number * 32.0, 32, number * 32.0 + 31, 1, 1.0));
    OpenedContainer opened(forge.metadata(1, 0, 0, {1, 2}).bytes());
    ASSERT_EQ(opened.status, 0);

    // One thread takes images 0 and 2, the other 1 and 3, while the findAll and getDatabase calls
    // of both go over the same elements. Failures are counted instead of asserted, and the main
    // thread checks the counts.
    auto work = [&](uint32_t first, int& failures) {
        for (int round = 0; round < 20; ++round) {
            for (uint32_t number = first; number < 4; number += 2) {
                // Odd rounds open the image as a mosaic, which reads the georeferences of all four
                // images and so overlaps with the other thread's queries.
                Mg3Image image(opened.container, number, round % 2 == 1);
                if (image.init() != 0 || !image.hasGeoData())
                    ++failures;
                bool found = false;
                Mg3GeoInfo geo;
                // The order matters: the coordinate is looked at only when the read succeeded and
                // a record was found.
                if (Mg3MetadataReader::readGeoInfo(opened.container, number, found, geo) != 0 ||
                    !found || geo.xUL() != number * 32.0)
                    ++failures;
            }
            std::vector<DBObjectProxy*> headers;
            std::unique_ptr<Mg3PacketDatabase> copy;
            // Nine objects are expected in the copy: four headers, four georeferences and the one
            // metadata element added last.
            if (opened.container.findAll(anyOf(Mg3ElementType::kHeader), headers) != 0 ||
                headers.size() != 4 || opened.container.getDatabase(copy) != 0 ||
                copy->countObjects() != 9)
                ++failures;
        }
    };
    // Each thread has a counter of its own, so no lock is needed, and the counters are read only
    // after both joins.
    int failures[2] = {0, 0};
    // std::thread copies its arguments, so std::ref is needed for the work to reach the counter
    // declared here.
    std::thread one(work, 0u, std::ref(failures[0]));
    std::thread two(work, 1u, std::ref(failures[1]));
    one.join();
    two.join();
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);
}

TEST(Mg3Image, TruncatedAndFlippedContainersGiveStatusesOrKitExceptions)
{
    Mg3GeoInfo geo = extent(0, 100, 100, 0, 1.0);
    const uint8_t transparent[] = {1, 2, 3};
    geo.setTransPixel(Mg3PixelValue(transparent, 3, Mg3DataType::kUint8));
    geo.setZNumber(33);
    Mg3ImageInfo virtualInfo = forgeImageInfo(1, 200, 100, 2);
    virtualInfo.hasVirtualImageProps = true;
    virtualInfo.virtualSupport = {0, 0, 99, 49};
    virtualInfo.levelsRemoved = 1;
    // The container mixes a plain image, a classical metadata block, a virtual image and an
    // embedded MG2 image, so that the sweeps below damage each of these kinds in turn.
    const Bytes whole = Mg3Forge()
                            .header(forgeImageInfo(0, 100, 101, 2))
                            .geoInfo(0, geo)
                            .metadata(1, 0, 0, classicalBlock({somRecord(),
                                                               {"IMAGE::NAME", 5, {}, 1, {'a', 0}},
                                                               {"IMAGE::Z", 3, {2}, 2, {0, 0, 0, 1, 0, 0, 0, 2}},
                                                               eomRecord()}))
                            .header(virtualInfo, 0x8006)
                            .geoInfo(1, extent(100, 100, 200, 0, 1.0))
                            .mg2Image(2, {1, 2, 3, 4})
                            .bytes();
    // Nothing is asserted in here: a case passes when opening and init() return a status or
    // succeed. An exception of another type would leave the lambda and fail the test.
    auto exercise = [](const Bytes& bytes) {
        OpenedContainer opened(bytes);
        if (opened.status != 0)
            return;
        for (const bool mosaic : {false, true}) {
            Mg3Image image(opened.container, 0, mosaic);
            if (image.init() != 0)
                continue;
            // Only the metadata constructor stands inside the try block. An exception thrown by
            // opening or by init() would not be caught, as those have to report through a status.
            try {
                Mg3ImageMetadata metadata(image);
            } catch (const Exception&) {
                // a damaged classical packet
            }
        }
    };
    {
        // Proves first that the undamaged bytes open and describe a mosaic. Otherwise each damaged
        // case might return at the first status check and the sweeps would exercise nothing.
        OpenedContainer intact(whole);
        ASSERT_EQ(intact.status, 0);
        Mg3Image mosaic(intact.container, 0, true);
        ASSERT_EQ(mosaic.init(), 0);
        // The georeferences span 0 to 200 at a resolution of 1.0, which gives 201 columns. The
        // embedded image has no header and does not keep the mosaic from being built.
        EXPECT_EQ(mosaic.width(), 201u);
        Mg3ImageMetadata metadata(mosaic);
        // The two IMAGE records are counted, and the somRecord() and eomRecord() around them are
        // not.
        EXPECT_EQ(metadata.count(), 2);
    }
    // Goes from an empty container up to one that lacks just its last byte.
    for (std::size_t size = 0; size < whole.size(); ++size)
        exercise(Bytes(whole.begin(), whole.begin() + long(size)));
    for (std::size_t at = 0; at < whole.size(); ++at) {
        // The masks change the lowest bit, the highest bit and all eight bits. Each case starts
        // from a fresh copy, so just one byte differs from the intact container.
        for (const uint8_t mask : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            Bytes flipped = whole;
            flipped[at] ^= mask;
            exercise(flipped);
        }
    }
}
