// Element headers, the big-endian primitives, georeference records and the file version.

#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_file_version.h"
#include "mrsid/nb_lib_mg3kernel/mg3_big_endian.h"
#include "mrsid/nb_lib_mg3kernel/mg3_element_descriptor.h"
#include "mrsid/nb_lib_mg3kernel/mg3_geo_info.h"
#include "tests/support/mrsid/mg3_forge.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Nimbrel;
using PixaTest::Bytes;
using PixaTest::MemoryKernelStream;

namespace {

// Checks the building blocks of the container format against literal byte sequences, from single
// numbers up to element headers, georeference records and the file signature. The usual pattern
// feeds fixed bytes to a read and compares the fields, or writes an object and compares the bytes,
// with a round trip where both directions exist. Cut streams and write limits provoke the
// failures: 2001 when input runs out and 2002 when output does not fit. The header layout settled
// here is the one a database relies on to step from element to element.
constexpr uint32_t kAny = Mg3ElementDescriptor::kAnyValue;

// Builds expected bytes without using the code under test. The bit pattern is copied with memcpy
// and emitted from the top byte down, so 1.0 gives 3F F0 and six zeros. The shift must be signed,
// since the loop ends when it drops below 0.
Bytes bytesOfDouble(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    Bytes out;
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(uint8_t(bits >> shift));
    return out;
}

}  // namespace

TEST(Mg3BigEndian, NumbersGoMostSignificantByteFirst)
{
    MemoryKernelStream stream;
    // The argument type selects the width, so the casts matter: without this one the literal would
    // be an int and not the two-byte number meant here.
    ASSERT_TRUE(mg3Write(stream, uint16_t(0x1234)));
    ASSERT_TRUE(mg3Write(stream, uint32_t(0x89ABCDEF)));
    ASSERT_TRUE(mg3Write(stream, uint64_t(0x0102030405060708ull)));
    ASSERT_TRUE(mg3Write(stream, 1.0));
    const Bytes expected = {0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF, 1, 2, 3, 4, 5, 6, 7, 8,
                            0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(stream.bytes(), expected);

    stream.seek(0, kSeekFromStart);
    uint16_t word;
    uint32_t dword;
    int64_t wide;
    double real;
    // The reads must follow the order and widths of the writes, as the stream carries no type
    // marks. The && also stops at the first failure, so later values are not read from a wrong
    // position.
    ASSERT_TRUE(mg3Read(stream, word) && mg3Read(stream, dword) && mg3Read(stream, wide) &&
                mg3Read(stream, real));
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(dword, 0x89ABCDEFu);
    EXPECT_EQ(wide, 0x0102030405060708ll);
    EXPECT_EQ(real, 1.0);
    EXPECT_FALSE(mg3Read(stream, word)) << "nothing is left";

    MemoryKernelStream full;
    // One byte fewer than the number needs.
    full.setWriteLimit(3);
    EXPECT_FALSE(mg3Write(full, uint32_t(1))) << "a short write fails";
}

TEST(Mg3ElementDescriptor, ReadsAHeaderElementHeader)
{
    // The low bits of 0x01 give the type. The flags 0x0F announce a sequence number, an image
    // number and an eight-byte length, in that order, so the header takes 2 + 4 + 4 + 8 = 18
    // bytes. Absent fields read as 0.
    MemoryKernelStream stream({0x01, 0x0F, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0});
    Mg3ElementDescriptor descriptor;
    int64_t length = 0;
    ASSERT_EQ(descriptor.read(stream, length), 0);
    EXPECT_EQ(descriptor.type, Mg3ElementType::kHeader);
    EXPECT_EQ(descriptor.subType, 0u);
    EXPECT_EQ(descriptor.subSubType, 0u);
    EXPECT_EQ(descriptor.sequenceNumber, 2u);
    EXPECT_EQ(descriptor.imageNumber, 0u);
    EXPECT_EQ(descriptor.versionMajor, 0);
    EXPECT_EQ(descriptor.versionMinor, 0);
    // The last two length bytes are 1 and 0, hence 256. No payload follows in this stream: the
    // descriptor only reports the length and does not compare it with what is left.
    EXPECT_EQ(length, 256);
    EXPECT_TRUE(descriptor.hasHeaderOffset);
    EXPECT_EQ(descriptor.headerOffset, 0);
    EXPECT_EQ(descriptor.headerLength, 18);
    EXPECT_EQ(descriptor.dump(),
              "type:\tHeader\nsubType:\t0\nsubSubType:\t0\nimageNumber:\t0\nsequenceNumber:\t2\n"
              "versionMajor:\t0\nversionMinor:\t0\nhasHeaderOffset:\tT\nheaderOffset:\t0\n"
              "headerLength:\t18\n");
}

TEST(Mg3ElementDescriptor, ReadsEveryFieldWidthAndRefusesReservedBitsAfterTheWholeHeader)
{
    // Bit 7 and bit 4 are reserved; subType in one byte, an image number, a 1-byte length.
    MemoryKernelStream stream({0x99, 0x44, 0x05, 0, 0, 0, 1, 0x02});
    Mg3ElementDescriptor descriptor;
    int64_t length = 0;
    // The refusal comes only after decoding, so the fields are filled in despite the 2006: type 9
    // from the low four bits, then subType 5, image 1 and length 2. Callers must go by the status,
    // not by the fields.
    EXPECT_EQ(descriptor.read(stream, length), 2006);
    EXPECT_EQ(stream.tell(), 8) << "the whole header was read first";
    EXPECT_EQ(descriptor.type, Mg3ElementType(9));
    EXPECT_EQ(descriptor.imageNumber, 1u);
    EXPECT_EQ(length, 2);

    // Type 4 with a version, subType in two bytes, subSubType in four, a 2-byte length.
    MemoryKernelStream flagged({0x44, 0xB1, 0x00, 0x01, 0x12, 0x34, 0x56, 0x78, 0x00, 0x01, 0x01, 0x02});
    ASSERT_EQ(descriptor.read(flagged, length), 0);
    EXPECT_EQ(descriptor.type, Mg3ElementType::kPlaneset);
    EXPECT_EQ(descriptor.subType, 1u);
    EXPECT_EQ(descriptor.subSubType, 0x12345678u);
    EXPECT_EQ(descriptor.versionMajor, 0);
    EXPECT_EQ(descriptor.versionMinor, 1);
    EXPECT_EQ(length, 0x0102);

    MemoryKernelStream eightBytes({0x81, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(descriptor.read(eightBytes, length), 2006);
    EXPECT_EQ(length, -1) << "all 64 bits set";

    // Each proper prefix of a ten-byte header, the empty stream included, must give 2001.
    for (std::size_t cut = 0; cut < 10; ++cut) {
        Bytes header = {0x01, 0x03, 0, 0, 0, 0, 0, 0, 0, 9};
        header.resize(cut);
        MemoryKernelStream shortStream(header);
        EXPECT_EQ(descriptor.read(shortStream, length), 2001) << cut;
    }
}

TEST(Mg3ElementDescriptor, WritesMinimalWidthsAndPatchesTheLength)
{
    Mg3ElementDescriptor descriptor(Mg3ElementType::kMetadata, 3, 0, 1, 0, 0);
    // Two leading bytes, one for subType 3, four for the image number and eight for the length.
    // The subSubType and the sequence number are 0 and therefore left out.
    EXPECT_EQ(descriptor.encodedSize(), 15u);
    MemoryKernelStream stream;
    int64_t lengthPosition = -1;
    ASSERT_EQ(descriptor.write(stream, lengthPosition), 0);
    const Bytes expected = {0x02, 0x47, 0x03, 0, 0, 0, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(stream.bytes(), expected);
    // The payload size is not known yet, so write leaves a placeholder and reports where it
    // stands: after 2 + 1 + 4 bytes. The caller keeps this position for patchLength.
    EXPECT_EQ(lengthPosition, 7);

    // The value needs more than 32 bits, which shows that all eight bytes are replaced. The stream
    // returns to its end afterwards, so further writes do not land on the payload.
    ASSERT_EQ(descriptor.patchLength(stream, lengthPosition, 0x0102030405LL), 0);
    EXPECT_EQ(stream.tell(), 15) << "the position is kept";
    EXPECT_EQ(Bytes(stream.bytes().begin() + 7, stream.bytes().end()),
              (Bytes{0, 0, 0, 1, 2, 3, 4, 5}));

    // Chosen to force the wider forms: 65536 no longer fits two bytes and takes four, and 300 no
    // longer fits one and takes two. Image number 0 is omitted.
    Mg3ElementDescriptor wide(Mg3ElementType::kHeader, 65536, 300, 0, 1, 2);
    wide.sequenceNumber = 7;
    EXPECT_EQ(wide.encodedSize(), 2u + 4 + 2 + 4 + 2 + 8);
    MemoryKernelStream out;
    ASSERT_EQ(wide.write(out, lengthPosition), 0);
    // Covers the 14 bytes before the length and the first two bytes of the placeholder.
    EXPECT_EQ(Bytes(out.bytes().begin(), out.bytes().begin() + 16),
              (Bytes{0x41, 0xEB, 0, 1, 0, 0, 0x01, 0x2C, 0, 0, 0, 7, 1, 2, 0, 0}));
    out.seek(0, kSeekFromStart);
    Mg3ElementDescriptor back;
    int64_t length;
    ASSERT_EQ(back.read(out, length), 0);
    EXPECT_EQ(back.subType, 65536u);
    EXPECT_EQ(back.subSubType, 300u);
    EXPECT_EQ(back.sequenceNumber, 7u);
    // Only the lower half of the placeholder is set, so it reads as 4294967295 and is not mistaken
    // for the open length -1.
    EXPECT_EQ(length, 0xFFFFFFFF) << "the placeholder";

    MemoryKernelStream full;
    full.setWriteLimit(10);
    EXPECT_EQ(descriptor.write(full, lengthPosition), 2002);
}

TEST(Mg3ElementDescriptor, PatternsMatchWildcardsAndClonesDropTheSequenceNumber)
{
    Mg3ElementDescriptor header(Mg3ElementType::kHeader, 4, 5, 0, 1, 1);
    header.sequenceNumber = 5;
    EXPECT_TRUE(header.matches(Mg3ElementDescriptor(Mg3ElementType::kHeader, kAny, kAny, 0, 255, 255)));
    EXPECT_FALSE(header.matches(Mg3ElementDescriptor(Mg3ElementType::kHeader, kAny, kAny, 1, 0, 0)));
    // The pattern asks for version 0.0 and the element has 1.1, yet they match: the version does
    // not take part. The image number does, as the line before shows.
    EXPECT_TRUE(header.matches(Mg3ElementDescriptor(Mg3ElementType::kAny, 4, kAny, kAny, 0, 0)));
    EXPECT_FALSE(header.matches(Mg3ElementDescriptor(Mg3ElementType::kMetadata, kAny, kAny, kAny, 0, 0)));

    // The clone is a new object that the caller must delete, hence the unique_ptr. Key and version
    // are carried over, but not the sequence number.
    std::unique_ptr<Mg3ElementDescriptor> clone(header.clone());
    EXPECT_EQ(clone->sequenceNumber, 0u);
    EXPECT_EQ(clone->subSubType, 5u);
    EXPECT_EQ(clone->versionMinor, 1);
    EXPECT_FALSE(clone->hasHeaderOffset);
    EXPECT_STREQ(Mg3ElementDescriptor::typeName(Mg3ElementType::kMg2Image), "MG2Image");
    EXPECT_STREQ(Mg3ElementDescriptor::typeName(Mg3ElementType::kReserved), "");
}

TEST(Mg3GeoInfo, ReadsTheRecordsOfTheFormat)
{
    Mg3GeoInfo empty;
    MemoryKernelStream none({0x00});
    EXPECT_EQ(empty.read(none), 0);
    EXPECT_FALSE(empty.hasGeoData() || empty.hasZNumber() || empty.hasTransPixel() ||
                 empty.hasBackPixel());

    Mg3GeoInfo bad;
    // Bit 4 is not a known flag. The stream ends right after it, so getting 2005 and not 2001
    // shows that the flags are checked before the extent is read.
    MemoryKernelStream high({0x11});
    EXPECT_EQ(bad.read(high), 2005);
    EXPECT_TRUE(bad.hasGeoData()) << "the flags stay as read";

    Mg3GeoInfo back;
    // Flag 0x08 announces a background pixel: a two-byte band count of 3, the type byte 5 for
    // 8-bit values, then one byte per band.
    MemoryKernelStream background({0x08, 0x00, 0x03, 0x05, 0x01, 0x02, 0x03});
    ASSERT_EQ(back.read(background), 0);
    EXPECT_TRUE(back.hasBackPixel());
    EXPECT_FALSE(back.hasTransPixel());
    ASSERT_NE(back.backPixel(), nullptr);
    EXPECT_EQ(back.backPixel()->count(), 3);
    EXPECT_EQ(back.backPixel()->type(), Mg3DataType::kUint8);
    EXPECT_EQ(back.backPixel()->byteValue(2), 3);

    // The flags 0x07 promise an extent, a Z number and a transparent pixel. With six doubles, four
    // bytes and a seven-byte pixel record the whole takes 1 + 48 + 4 + 7 = 60 bytes.
    Bytes full = {0x07};
    for (double value : {100.5, 200.25, 300.0, -400.0, 0.5, -0.5})
        for (uint8_t byte : bytesOfDouble(value))
            full.push_back(byte);
    for (uint8_t byte : {0, 0, 0, 17, 0, 2, 7, 0x12, 0x34, 0, 0xFF})
        full.push_back(byte);
    Mg3GeoInfo geo;
    MemoryKernelStream stream(full);
    ASSERT_EQ(geo.read(stream), 0);
    double xUL, yUL, xLR, yLR, xRes, yRes;
    geo.getExtent(xUL, yUL, xLR, yLR, xRes, yRes);
    EXPECT_EQ(xUL, 100.5);
    EXPECT_EQ(yLR, -400.0);
    EXPECT_EQ(yRes, -0.5);
    EXPECT_EQ(geo.zNumber(), 17u);
    EXPECT_EQ(geo.transPixel()->wordValue(0), 0x1234);
    EXPECT_EQ(geo.transPixel()->wordValue(1), 0x00FF);

    MemoryKernelStream written;
    ASSERT_EQ(geo.write(written), 0);
    EXPECT_EQ(written.bytes(), full) << "written back byte for byte";

    // The cuts fall at 1, 8, 15 and so on up to 57, so they end in the extent, in the Z number and
    // within the first pixel value.
    for (std::size_t cut = 1; cut < full.size(); cut += 7) {
        Mg3GeoInfo partial;
        MemoryKernelStream shortStream(Bytes(full.begin(), full.begin() + long(cut)));
        EXPECT_EQ(partial.read(shortStream), 2001) << cut;
    }
}

TEST(Mg3GeoInfo, PixelValuesWriteCompareAndCopy)
{
    const uint16_t words[] = {0x1234, 0x00FF};
    const Mg3PixelValue pixel(words, 2, Mg3DataType::kUint16);
    MemoryKernelStream stream;
    ASSERT_EQ(pixel.write(stream), 0);
    EXPECT_EQ(stream.bytes(), (Bytes{0x00, 0x02, 0x07, 0x12, 0x34, 0x00, 0xFF}));

    // Type 9 has no known value size, so the read succeeds after count and type, keeps the count
    // of 4 and leaves 0xAA to whoever reads next.
    MemoryKernelStream other({0x00, 0x04, 0x09, 0xAA});
    Mg3PixelValue wide;
    ASSERT_EQ(wide.read(other), 0);
    EXPECT_EQ(other.tell(), 3) << "a type without values reads nothing more";
    EXPECT_EQ(wide.values(), nullptr);
    EXPECT_EQ(wide.count(), 4);
    // Count and type agree here, but without values there is nothing to compare, so the result is
    // false unless the count is 0.
    EXPECT_FALSE(wide == Mg3PixelValue(nullptr, 4, Mg3DataType(9))) << "counts are not 0";
    EXPECT_TRUE(Mg3PixelValue(nullptr, 0, Mg3DataType(9)) == Mg3PixelValue(nullptr, 0, Mg3DataType(9)));
    const uint8_t bytes[] = {1, 2};
    EXPECT_FALSE(Mg3PixelValue(bytes, 2, Mg3DataType::kUint8) == pixel);
    EXPECT_TRUE(Mg3PixelValue(bytes, 2, Mg3DataType::kUint8) ==
                Mg3PixelValue(bytes, 2, Mg3DataType::kUint8));

    Mg3GeoInfo geo;
    geo.setTransPixel(pixel);
    Mg3GeoInfo copy(geo);
    // Replaces the pixel in the source after copying. If the copy shared it, the type would change
    // there too.
    geo.setTransPixel(Mg3PixelValue(bytes, 2, Mg3DataType::kUint8));
    EXPECT_EQ(copy.transPixel()->type(), Mg3DataType::kUint16) << "a deep copy";
    copy = geo;
    EXPECT_EQ(copy.transPixel()->type(), Mg3DataType::kUint8);
    EXPECT_NE(copy.transPixel(), geo.transPixel());
}

TEST(Mg3GeoInfo, DumpsItsPresentParts)
{
    Mg3GeoInfo geo;
    geo.setZNumber(17);
    EXPECT_EQ(geo.dump(), "  hasGeoData:\tF\n  hasZNumber:\tT\n    zNumber:\t17\n"
                          "  hasTransPixel:\tF\n  hasBackPixel:\tF\n");
    const uint8_t bytes[] = {9, 8};
    // Set before the extent, although the dump prints it last: the order of the output is fixed
    // and does not follow the setters. The background pixel also uses the label transDataValue.
    geo.setBackPixel(Mg3PixelValue(bytes, 2, Mg3DataType::kUint8));
    geo.setExtent(1, 2, 3, 4, 0.5, -0.5);
    EXPECT_EQ(geo.dump(),
              "  hasGeoData:\tT\n    xUL:\t1.000000\n    yUL:\t2.000000\n    xLR:\t3.000000\n"
              "    yLR:\t4.000000\n    xRes:\t0.500000\n    yRes:\t-0.500000\n"
              "  hasZNumber:\tT\n    zNumber:\t17\n  hasTransPixel:\tF\n  hasBackPixel:\tT\n"
              "  numBands:\t2\n  datatype:\tUINT8\n   transDataValue[0]:\t9\n"
              "   transDataValue[1]:\t8\n");
}

TEST(Mg3FileVersion, CurrentVersionSupportAndSignature)
{
    const Mg3FileVersion current;
    EXPECT_EQ(current.toString(), "3.0.26.q");
    EXPECT_TRUE(current.isSupported());
    EXPECT_TRUE(current.isVersion3026q());
    struct Row {
        Mg3FileVersion version;
        bool supported;
    };
    // Besides the letter limit, a changed second number is refused while a higher first one
    // passes. As a signed char 0xE0 is -32 and so lies below 'q', which is why that row expects
    // true.
    const Row rows[] = {
        {{3, 0, 26, 'p'}, true},  {{4, 0, 26, 'q'}, true},  {{3, 0, 26, 'a'}, true},
        {{3, 0, 26, 'r'}, false}, {{3, 0, 27, 'a'}, false}, {{3, 1, 26, 'q'}, false},
        {{3, 0, 26, char(0xE0)}, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.version.isSupported(), row.supported) << row.version.toString();
    EXPECT_TRUE(Mg3FileVersion(3, 0, 26, 'o').isVersion3026o());

    MemoryKernelStream stream;
    ASSERT_EQ(current.write(stream), 0);
    EXPECT_EQ(stream.bytes(), (Bytes{'m', 's', 'i', 'd', 3, 0, 26, 'q'}));
    MemoryKernelStream full;
    // One byte short of the eight that signature and version need.
    full.setWriteLimit(7);
    EXPECT_EQ(current.write(full), 2002);
}
