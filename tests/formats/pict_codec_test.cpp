// The PICT codec: pictures of other writers decoded as ImageMagick and GraphicsMagick
// decode them, pictures built here for the opcodes, bitmaps, packing and transfer modes,
// and damaged pictures.

#include "formats/raster/pict/pict_format_codec.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/session/session.h"
#include "imaging/core/values/exceptions.h"
#include "formats/raster/pict/pict_transfer_mode.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "raster_test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

using raster_test::Bytes;
using raster_test::RgbImage;
using A = Pixa::DataModelAttributes;
using Codec = Pixa::ImageFormatCodec;

namespace {

// Writes the two low bytes, high byte first; the casts drop anything above them, so 0x8000 | 8
// goes out as 0x80 0x08 and values up to 0xFFFF need no signed handling.
void be16(Bytes& out, int v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void be32(Bytes& out, uint32_t v)
{
    be16(out, int(v >> 16));
    be16(out, int(v & 0xFFFF));
}

// Aggregate order is top, left, bottom, right, the same order put() writes. A default Rect has
// right == 0, which the Picture builders take as "not given", so a real source or destination
// passed to them needs a non-zero right.
struct Rect {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    void put(Bytes& out) const
    {
        for (int v : {top, left, bottom, right})
            be16(out, v);
    }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// Rows as stored: plainly below 8 row bytes, else PackBits literals (at most 128 units
// a run), each row after its byte count.
Bytes packRows(const std::vector<Bytes>& rows, int rowBytes, size_t unit = 1)
{
    Bytes out;
    for (const Bytes& row : rows) {
        // Plain rows carry no byte count, so each row handed in must already be exactly rowBytes
        // long or the rows after it shift.
        if (rowBytes <= 7) {
            out.insert(out.end(), row.begin(), row.end());
            continue;
        }
        Bytes packed;
        for (size_t at = 0; at < row.size();) {
            // A run is measured in units but cut in bytes, so a 16-bit pixel is not split between
            // runs. A 300-byte row with unit 1 becomes runs of 128, 128 and 44 bytes with flags
            // 127, 127 and 43; ten bytes with unit 2 are five pixels and get flag 4. The row
            // length must be a multiple of the unit.
            const size_t n = std::min(row.size() - at, 128 * unit);
            packed.push_back(uint8_t(n / unit - 1));
            packed.insert(packed.end(), row.begin() + long(at), row.begin() + long(at + n));
            at += n;
        }
        // The width of the count follows the declared row bytes, not the packed size. A full
        // 250-byte row packs into two runs, 252 bytes with their flags, which still fits one byte.
        if (rowBytes > 250)
            be16(out, int(packed.size()));
        else
            out.push_back(uint8_t(packed.size()));
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

// A picture built opcode by opcode. Version 2 opcodes are put at even offsets.
struct Picture {
    int version = 2;
    Rect frame;
    // Holds the opcodes and their data without header or end opcode; bytes() adds those, so a test
    // may append raw bytes here between calls.
    Bytes body;

    explicit Picture(Rect f, int v = 2) : version(v), frame(f) {}

    void op(int code)
    {
        // Version 1 opcodes are one byte with no alignment.
        if (version == 1) {
            body.push_back(uint8_t(code));
            return;
        }
        // The header that bytes() puts in front of a version 2 body is 512 + 2 + 8 + 4 = 526
        // bytes, an even number, so an even offset in the body is an even offset in the file too.
        if (body.size() % 2)
            body.push_back(0);
        be16(body, code);
    }
    // Adds no padding after odd data; the next op() or bytes() does that in version 2.
    void data(const Bytes& bytes) { body.insert(body.end(), bytes.begin(), bytes.end()); }

    // A one-bit bitmap: 1 is black.
    void bitmap(const Rect& bounds, const std::vector<Bytes>& bitRows, int rowBytes, int mode = 0,
                Rect src = {}, Rect dst = {})
    {
        // The opcode changes at the same border as packRows: 0x90 for plain rows, 0x98 for packed
        // ones. The row bytes go out without the 0x8000 bit, which is what sets a bitmap apart
        // from a PixMap.
        op(rowBytes > 7 ? 0x98 : 0x90);
        be16(body, rowBytes);
        // The source and destination fall back to the bounds, which draws the bitmap in place and
        // unshifted.
        bounds.put(body);
        (src.right ? src : bounds).put(body);
        (dst.right ? dst : bounds).put(body);
        be16(body, mode);
        data(packRows(bitRows, rowBytes));
    }

    // An indexed PixMap with its table of red, green, blue triples (16-bit values).
    void pixMap(const Rect& bounds, int pixelSize, const std::vector<std::array<int, 3>>& table,
                const std::vector<Bytes>& rows, int rowBytes, int mode = 0, Rect src = {}, Rect dst = {})
    {
        // Uses 0x98 even when rowBytes is below 8 and packRows stores the rows plainly, so a
        // reader has to choose between plain and packed by the row bytes, not by the opcode.
        op(0x98);
        be16(body, rowBytes | 0x8000);
        bounds.put(body);
        pixMapFields(pixelSize, 1);
        // The colour table opens with a four-byte and a two-byte field, both zero here, and then
        // the index of its last entry: four colours are written as 3. An empty table would be
        // written as 0xFFFF.
        be32(body, 0);
        be16(body, 0);
        be16(body, int(table.size()) - 1);
        for (size_t i = 0; i < table.size(); ++i) {
            // Each entry takes eight bytes: its index and three 16-bit components.
            be16(body, int(i));
            for (int v : table[i])
                be16(body, v);
        }
        (src.right ? src : bounds).put(body);
        (dst.right ? dst : bounds).put(body);
        be16(body, mode);
        data(packRows(rows, rowBytes));
    }

    // A direct-colour PixMap: 16-bit pixels, or 32-bit rows of component planes.
    void direct(const Rect& bounds, int pixelSize, int components, const std::vector<Bytes>& rows, int mode = 0,
                Rect src = {}, Rect dst = {})
    {
        // 32-bit pixels are declared with four bytes each even when three planes are stored: four
        // pixels of three components declare 16 row bytes while the row passed in holds 12. The
        // choice between plain and packed storage rests on the declared number.
        const int rowBytes = bounds.width() * (pixelSize == 16 ? 2 : 4);
        op(0x9A);
        // A direct PixMap has this four-byte field before its row bytes and, unlike pixMap(), no
        // colour table after the fields.
        be32(body, 0xFF);
        be16(body, rowBytes | 0x8000);
        bounds.put(body);
        pixMapFields(pixelSize, components);
        (src.right ? src : bounds).put(body);
        (dst.right ? dst : bounds).put(body);
        be16(body, mode);
        data(packRows(rows, rowBytes, pixelSize == 16 ? 2 : 1));
    }

    // Writes the 36 bytes that follow the bounds in both kinds of PixMap. Tests that lay out a
    // PixMap by hand call it as well, so a change in its length moves all that comes after it in
    // their pictures.
    void pixMapFields(int pixelSize, int components)
    {
        be16(body, 0);                           // version
        be16(body, pixelSize == 32 ? 4 : 0);     // pack type
        be32(body, 0);                           // pack size
        be32(body, 0x480000);                    // resolutions
        be32(body, 0x480000);
        be16(body, pixelSize > 8 ? 16 : 0);      // pixel type
        be16(body, pixelSize);
        be16(body, components);
        // Indexed pixels of 2 or 4 bits also get 8 here; of the sizes used, 16-bit pixels alone
        // differ, with 5 bits a component.
        be16(body, pixelSize == 16 ? 5 : 8);
        be32(body, 0);                           // plane bytes, table, reserved
        be32(body, 0);
        be32(body, 0);
    }

    // Puts 512 zero bytes, a two-byte size of 0, the frame and the version opcode before the body.
    // Counted from 512, the bottom of the frame is at 6 and 7 and a version 2 opcode at 10 to 13;
    // FileTestAnswers patches bytes at these offsets. Without withEnd the file stops right after
    // the body.
    std::string bytes(bool withEnd = true) const
    {
        Bytes out(512, 0);
        be16(out, 0);
        frame.put(out);
        if (version == 1)
            out.insert(out.end(), {0x11, 0x01});
        else
            out.insert(out.end(), {0x00, 0x11, 0x02, 0xFF});
        out.insert(out.end(), body.begin(), body.end());
        if (withEnd) {
            if (version == 1) {
                out.push_back(0xFF);
            } else {
                // The version 2 end opcode needs an even offset like the others; odd data at the
                // end of the body would otherwise shift it by one byte.
                if (out.size() % 2)
                    out.push_back(0);
                out.insert(out.end(), {0x00, 0xFF});
            }
        }
        return std::string(out.begin(), out.end());
    }
};

// White, red, green and black, in 8 bits 255 for 0xFFFF and 0xFF00 and 128 for 0x8000. Index 0
// must stay white: the placement tests expect uncovered pixels as index 0. The damage tests need 4
// to be the first index past the end.
const std::vector<std::array<int, 3>> kFourColours = {
    {0xFFFF, 0xFFFF, 0xFFFF}, {0xFF00, 0, 0}, {0, 0x8000, 0}, {0, 0, 0}};

class PictCodecTest : public raster_test::CodecTest<PictFormatCodec> {
protected:
    using CodecTest::save;
    // Declaring this overload would hide the base class's save for plain strings, which other
    // tests call, were it not for the using line above.
    std::string save(const std::string& name, const Picture& picture) { return CodecTest::save(name, picture.bytes()); }
    // The rows the frame delivers, whole.
    std::vector<Bytes> rows(const std::string& path)
    {
        raster_test::Frame f = open(path);
        // An EXPECT, because a fatal assertion cannot be used in a function that returns a value;
        // the empty result then makes the caller's comparison fail as well.
        EXPECT_TRUE(f.frame);
        if (!f.frame)
            return {};
        std::unique_ptr<Pixa::RowIteratorInterface> it(f.frame->createRowIterator());
        return raster_test::readRows(*it);
    }
    // What an unusable picture must look like: a frame still comes back, but with size 0 by 0 and
    // no rows. The ASSERT leaves this helper alone, and the calling test goes on.
    void expectEmpty(const std::string& path)
    {
        raster_test::Frame f = open(path);
        ASSERT_TRUE(f.frame);
        // Starts at -1 so that a getSize which leaves its arguments untouched is not taken for an
        // empty picture.
        int height = -1;
        int width = -1;
        f.frame->getSize(height, width);
        EXPECT_EQ(height, 0);
        EXPECT_EQ(width, 0);
        std::unique_ptr<Pixa::RowIteratorInterface> it(f.frame->createRowIterator());
        EXPECT_EQ(it->numRows(), 0);
    }
};

TEST_F(PictCodecTest, PicturesOfOtherWritersDecodeAsImageMagickAndGraphicsMagickDecodeThem)
{
    // The fixed seeds make the same picture in each run. The odd width of 37 tries the alignment,
    // and 300 pixels push the row bytes over 250, where the row counts grow to two bytes.
    const std::string rgb = file("source.ppm");
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -seed 5 -size 37x23 plasma:fractal -depth 8 " + rgb));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -seed 3 -size 300x7 plasma:fractal -depth 8 " + file("wide.ppm")));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -colors 200 -depth 8 ppm:" + file("pal.ppm")));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + file("wide.ppm") + " -colors 30 ppm:" + file("widepal.ppm")));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -size 1x1 xc:red -depth 8 " + file("dot.ppm")));
    const struct {
        std::string source;
        std::string command;
        int bits;
        // Cleared where the result is checked against the two other decoders but not against the
        // source; the monochrome picture, for one, no longer holds the source's colours.
        bool sameAsSource = true;
    } cases[] = {
        {file("pal.ppm"), "ppmtopict %in > %out 2>/dev/null", 8},
        {file("widepal.ppm"), "ppmtopict %in > %out 2>/dev/null", 8},
        {rgb, "/usr/bin/convert %in PICT:%out", 24},
        {file("wide.ppm"), "/usr/bin/convert %in PICT:%out", 24},
        {file("pal.ppm"), "/usr/bin/convert %in -type Palette PICT:%out", 8},
        {file("wide.ppm"), "/usr/bin/convert %in -monochrome PICT:%out", 8, false},
        {file("dot.ppm"), "/usr/bin/convert %in PICT:%out", 24, false},  // rows stored plainly
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.source);
        const std::string out = file("case" + std::to_string(n++) + ".pict");
        std::string command = c.command;
        // Both placeholders must be present in each command: find would otherwise return npos and
        // replace would throw.
        command.replace(command.find("%in"), 3, c.source);
        command.replace(command.find("%out"), 4, out);
        ASSERT_TRUE(raster_test::make(command));
        ASSERT_EQ(identify(out), Codec::kIdentified);
        raster_test::Frame f = open(out);
        ASSERT_TRUE(f.frame);
        // The expected depth settles the model too: 8 bits go with a palette, 24 bits with RGB.
        EXPECT_EQ(f.frame->bitsPerPixel(), c.bits);
        EXPECT_EQ(f.frame->dataModelType(), c.bits == 8 ? A::kPaletteModel : A::kRgbModel);
        const RgbImage ours = raster_test::framePixels(*f.frame);
        EXPECT_EQ(ours, raster_test::magickPixels(out));
        EXPECT_EQ(ours, raster_test::decodedBy("gm convert %s ppm:-", out));
        if (c.sameAsSource) {
            EXPECT_EQ(ours, raster_test::parsePpm(formats_test::readFile(c.source)));
        }
        std::unique_ptr<Pixa::RowIteratorInterface> it(f.frame->createRowIterator());
        // Colour rows are delivered with four bytes a pixel although the frame reports 24 bits, so
        // a 37-pixel row takes 148 bytes; palette rows take one byte a pixel.
        EXPECT_EQ(it->bytesPerRow(), c.bits == 8 ? ours.width : 4 * ours.width);
    }
}

TEST_F(PictCodecTest, VersionOneBitmapIsWhiteAndBlackIndexes)
{
    // Plain rows (row bytes below 8) and packed ones, both covering the frame.
    for (const int rowBytes : {2, 8}) {
        SCOPED_TRACE(rowBytes);
        Picture picture({0, 0, 2, 10}, 1);
        // The rows are as long as the row bytes, since packRows copies a plain row as it stands;
        // the bits after pixel 9 stay zero and must not show.
        Bytes first(size_t(rowBytes), 0);
        Bytes second(size_t(rowBytes), 0);
        first[0] = 0xA0;
        first[1] = 0x40;  // pixels 0, 2 and 9
        // 0xFF sets pixels 0 to 7 and the two high bits of 0xC0 set pixels 8 and 9, so all ten
        // pixels of the row are black.
        second[0] = 0xFF;
        second[1] = 0xC0;
        picture.bitmap({0, 0, 2, 10}, {first, second}, rowBytes);
        const std::string path = save("v1.pict", picture);
        EXPECT_EQ(identify(path), Codec::kIdentified);
        raster_test::Frame f = open(path);
        ASSERT_TRUE(f.frame);
        EXPECT_EQ(f.frame->bitsPerPixel(), 8);
        EXPECT_EQ(f.frame->numPaletteEntries(), 2);
        // Two entries of three bytes. The bit is the index itself, so white has to come first and
        // black second.
        Bytes palette(6);
        f.frame->getPalette(2, palette.data());
        EXPECT_EQ(palette, (Bytes{255, 255, 255, 0, 0, 0}));
        EXPECT_EQ(rows(path), (std::vector<Bytes>{{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}));
    }
}

// First checks the arithmetic of PictTransferMode on its own, with 16-bit components and source
// and destination passed in that order, and then the same modes as the codec applies them while
// drawing.
TEST_F(PictCodecTest, TransferModesCombineSourceAndDestination)
{
    const PictColor black{0, 0, 0};
    const PictColor white{0xFFFF, 0xFFFF, 0xFFFF};
    const PictColor s{0x1000, 0x8000, 0xF000};
    const PictColor d{0x3000, 0x9000, 0x0100};
    // Serves as weight in mode 32 and as limit in 33 and 35. Blending red: a weight of 0x4000 is a
    // quarter, so 0x1000 / 4 + 0x3000 * 3 / 4 gives 0x2800. Mode 33 pins the green sum 0x11000 at
    // 0x2000, while mode 34 lets it wrap to 0x1000. Mode 38 wraps the blue difference 0x0100 -
    // 0xF000 to 0x1100, where mode 35 gives the limit 0x8000.
    const PictColor op{0x4000, 0x2000, 0x8000};
    const struct {
        int mode;
        PictColor source;
        PictColor expected;
    } cases[] = {
        {0, black, black},   {0, s, white},     {1, black, black},   {1, s, d},
        {2, s, {0xEFFF ^ 0x3000, 0x7FFF ^ 0x9000, 0x0FFF ^ 0x0100}}, {3, black, white}, {3, s, d},
        {4, white, black},   {4, black, white}, {4, s, d},           {5, white, black}, {5, s, d},
        {6, s, {0x1000 ^ 0x3000, 0x8000 ^ 0x9000, 0xF000 ^ 0x0100}}, {7, white, white}, {7, s, d},
        {32, s, {0x1000 / 4 + 0x3000 * 3 / 4, 0x8000 / 8 + 0x9000 * 7 / 8, 0xF000 / 2 + 0x0100 / 2}},
        {33, s, {0x4000, 0x2000, 0x8000}},
        {34, s, {0x4000, 0x1000, 0xF100}},
        {35, s, {0x4000, 0x2000, 0x8000}},
        {36, white, d},      {36, s, s},
        {37, s, {0x3000, 0x9000, 0xF000}},
        {38, s, {0x2000, 0x1000, 0x1100}},
        {39, s, {0x1000, 0x8000, 0x0100}},
        {99, s, white},      {99, black, black},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // An unknown mode such as 99 must answer like mode 0: black stays black, and the non-black
        // source gives white.
        const PictColor got = PictTransferMode(c.mode, op).apply(c.source, d);
        EXPECT_EQ(got.red, c.expected.red);
        EXPECT_EQ(got.green, c.expected.green);
        EXPECT_EQ(got.blue, c.expected.blue);
    }
    // Subtraction pinned at the operation colour only when the difference falls below it.
    EXPECT_EQ(PictTransferMode(35, {0x100, 0x100, 0x100}).apply({0x1000, 0x1000, 0x1000}, {0x3000, 0x0800, 0x3000}),
              (PictColor{0x2000, 0x100, 0x2000}));

    // Drawn: a grey 32-bit background, then a one-bit bitmap with the dither bit: 0x41
    // inks only where the bitmap is black, 0x40 copies white too. The operation colour
    // comes from the picture.
    for (const int mode : {0x41, 0x40, 32}) {
        SCOPED_TRACE(mode);
        Picture picture({0, 0, 1, 4});
        // One row of three planes of four bytes, all 0x80, gives four grey pixels.
        picture.direct({0, 0, 1, 4}, 32, 3, {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}});
        // The operation colour must come before the bitmap that uses it; 0x8000 in each component
        // is a weight of one half in mode 32.
        picture.op(0x1F);
        for (int i = 0; i < 3; ++i)
            be16(picture.body, 0x8000);
        // 0xA0 is 1010 in its high bits, so pixels 0 and 2 are black and 1 and 3 white.
        picture.bitmap({0, 0, 1, 4}, {{0xA0, 0}}, 2, mode);
        const Bytes row = rows(save("modes.pict", picture)).at(0);
        const uint8_t kept = 0x80;
        // In mode 32 white over grey is 0x7FFF + 0x4000 = 0xBFFF, whose high byte is 0xBF; black
        // over grey leaves 0x4000, so 0x40. This holds with the 8-bit grey 0x80 widened to 0x8000,
        // not 0x8080, which would give 0xC0.
        const uint8_t white = mode == 0x40 ? 255 : mode == 32 ? 0xBF : kept;
        const uint8_t ink = mode == 32 ? 0x40 : 0;
        EXPECT_EQ(row, (Bytes{ink, ink, ink, 255, white, white, white, 255, ink, ink, ink, 255, white, white, white, 255}));
    }
}

// Puts every kind of skipped opcode before a PixMap whose rows are known. Many payloads are made
// of 0x98, 0x9A or 0xFF, the opcodes of bitmaps and of the end, so a skip of the wrong length
// tends to run into a false bitmap or an early end and the final rows differ.
TEST_F(PictCodecTest, EverySkippableOpcodeIsPassedOver)
{
    const Rect frame{0, 0, 2, 3};
    const std::vector<Bytes> pixels = {{0, 1, 2}, {3, 2, 1}};
    Picture plain(frame);
    // Three bytes a row are enough although 8 row bytes are declared: the packed run covers the
    // width of three pixels.
    plain.pixMap(frame, 8, kFourColours, pixels, 8);
    const std::vector<Bytes> expected = rows(save("plain.pict", plain));
    ASSERT_EQ(expected, pixels);

    Picture busy(frame);
    const auto skip = [&](std::initializer_list<int> opcodes, const Bytes& payload) {
        for (int code : opcodes) {
            busy.op(code);
            busy.data(payload);
        }
    };
    const auto range = [](int first, int last) {
        std::vector<int> out;
        for (int code = first; code <= last; ++code)
            out.push_back(code);
        return out;
    };
    // A second helper because a vector does not convert to the initializer_list that skip takes.
    const auto skipAll = [&](const std::vector<int>& opcodes, const Bytes& payload) {
        for (int code : opcodes) {
            busy.op(code);
            busy.data(payload);
        }
    };
    // The size of 12 counts its own two bytes, so ten bytes follow it.
    skip({0x01}, {0, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});   // a region, not a rectangle
    skip({0x01}, {0, 10, 0, 0, 0, 0, 0, 2, 0, 3});           // the clip rectangle
    skip({0x02, 0x09, 0x0A, 0x10, 0x20}, Bytes(8, 0x11));
    skipAll(range(0x32, 0x37), Bytes(8, 0x12));
    skipAll(range(0x40, 0x47), Bytes(8, 0x13));
    skipAll(range(0x50, 0x57), Bytes(8, 0x14));
    skip({0x03, 0x05, 0x08, 0x0D, 0x15, 0x16, 0x23}, {0x90, 0x98});
    skip({0x04, 0x11}, {0x9A});  // odd lengths: the next opcode starts one byte later
    skip({0x06, 0x07, 0x0B, 0x0C, 0x0E, 0x0F, 0x21}, Bytes(4, 0x9A));
    skipAll(range(0x68, 0x6F), Bytes(4, 0x99));
    // Pattern type 2 is followed by 14 more bytes, whereas the unknown type 7 on the next line has
    // nothing after its type.
    skip({0x12, 0x13, 0x14}, {0, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});  // dither patterns
    skip({0x12}, {0, 7});                                                              // an unknown type
    skip({0x1A, 0x1B, 0x1F}, Bytes(6, 0x80));
    skip({0x1D, 0x22}, Bytes(6, 0x98));
    // These lengths do not count themselves: 3 is followed by three bytes. The total of five is
    // odd, so op() pads before the next opcode.
    for (const auto& group : {range(0x24, 0x27), range(0x2C, 0x2F), range(0x92, 0x97), range(0x9B, 0x9F),
                              range(0xA2, 0xAF)})
        skipAll(group, {0, 3, 0x98, 0x9A, 0xFF});
    // Text opcodes differ in what stands before the one-byte count: four bytes for 0x28, one for
    // 0x29 and 0x2A, two for 0x2B.
    skip({0x28}, {0, 0, 0, 0, 2, 0x98, 0x9A});
    skip({0x29, 0x2A}, {0, 3, 0x98, 0x9A, 0xFF});
    skip({0x2B}, {0, 0, 1, 0xFF});
    skip({0x30, 0x31}, Bytes(8, 0));
    skipAll(range(0x60, 0x67), Bytes(12, 0x98));
    // Here the size counts itself, as for a region: 5 means three more bytes, not five.
    for (const auto& group : {range(0x70, 0x77), range(0x80, 0x87)})
        skipAll(group, {0, 5, 0x98, 0x9A, 0xFF});
    skip({0xA0}, {0, 1});
    // A two-byte kind comes before the length, and the length of 3 covers the data alone.
    skip({0xA1}, {0, 1, 0, 3, 0x98, 0x9A, 0xFF});
    skipAll(range(0xB0, 0xCF), {});
    // From 0xD0 to 0xFE the length has four bytes, not two.
    skipAll(range(0xD0, 0xFE), {0, 0, 0, 3, 0x98, 0x9A, 0xFF});
    skip({0x0C00}, Bytes(24, 0x98));
    // The data length is taken from the opcode's upper bits: 0x0100 gives 2 bytes, 0x0180 gives 3
    // plus a pad byte from the next op(), 0x0201 gives 4 and 0x7F00 gives 254.
    for (int code : {0x0100, 0x0180, 0x0201, 0x7F00})
        skip({code}, Bytes(size_t((code >> 7) & 0xFF), 0x98));
    // Opcodes without data; the last expression comes to 0, the no-operation opcode.
    skip({0x8000, 0x80FF, 0x17, 0x9C00 & 0xFF}, {});
    skip({0x8100, 0xFFFE}, {0, 0, 0, 1, 0x98});
    // A pixel pattern with a PixMap of its own, unpacked and thrown away.
    busy.op(0x12);
    // Type 1 means eight pattern bytes and then a PixMap, which here has neither source and
    // destination rectangles nor a mode. Its one row byte keeps the rows plain.
    be16(busy.body, 1);
    busy.data(Bytes(8, 0xAA));
    be16(busy.body, 0x8001);
    Rect{0, 0, 2, 2}.put(busy.body);
    busy.pixMapFields(4, 1);
    // A table of two entries, white and black, after the header with last index 1.
    busy.data({0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0, 0, 0, 0, 0});
    // As 4-bit pixels these are the indexes 9, 8, 1 and 2. Three of them lie beyond the two-entry
    // table, which must not count as damage, since the pattern's pixels are not used.
    busy.data({0x98, 0x12});
    busy.pixMap(frame, 8, kFourColours, pixels, 8);
    EXPECT_EQ(identify(save("busy.pict", busy)), Codec::kIdentified);
    EXPECT_EQ(rows(file("busy.pict")), expected);

    // The same skips of version 1's one-byte opcodes.
    Picture v1(frame, 1);
    for (int code : {0x02, 0x09, 0x30})
        v1.op(code), v1.data(Bytes(8, 0x90));
    // One data byte followed directly by the next opcode: version 1 has no padding, and a reader
    // that aligned here would lose its place.
    v1.op(0x04), v1.data({0x98});
    v1.op(0xA1), v1.data({0, 1, 0, 1, 0xFF});
    v1.op(0x00);
    v1.bitmap(frame, {{0x40, 0}, {0x80, 0}}, 2);
    EXPECT_EQ(rows(save("v1busy.pict", v1)), (std::vector<Bytes>{{0, 1, 0}, {1, 0, 0}}));
}

TEST_F(PictCodecTest, DepthPaletteAndPlacement)
{
    const Rect frame{0, 0, 3, 4};
    // Two indexed PixMaps make a colour result; what no bitmap covers is white.
    Picture two(frame);
    // One row at 8 bits and one at 2 bits, where 0x1B is 00 01 10 11, the indexes 0 to 3 again.
    // Both rows must therefore give the same colours.
    two.pixMap({0, 0, 1, 4}, 8, kFourColours, {{0, 1, 2, 3}}, 8);
    two.pixMap({1, 0, 2, 4}, 2, kFourColours, {{0x1B}}, 1);
    raster_test::Frame f = open(save("two.pict", two));
    ASSERT_TRUE(f.frame);
    EXPECT_EQ(f.frame->bitsPerPixel(), 24);
    EXPECT_EQ(f.frame->numPaletteEntries(), 0);
    const RgbImage both = raster_test::framePixels(*f.frame);
    const Bytes colours = {255, 255, 255, 255, 0, 0, 0, 128, 0, 0, 0, 0};
    Bytes expected = colours;
    expected.insert(expected.end(), colours.begin(), colours.end());
    // The third row of the frame is covered by neither PixMap: four pixels of three bytes, all
    // white.
    expected.insert(expected.end(), 12, 255);
    EXPECT_EQ(both.rgb, expected);

    // A vertical shift places the bitmap lower; a horizontal one leaves nothing usable.
    Picture lower(frame);
    // The destination starts two rows below the source, so the single row lands in row 2 and the
    // rows above keep index 0.
    lower.pixMap({0, 0, 1, 4}, 8, kFourColours, {{3, 3, 1, 1}}, 8, 0, {}, {2, 0, 3, 4});
    const std::vector<Bytes> placed = rows(save("lower.pict", lower));
    EXPECT_EQ(placed, (std::vector<Bytes>{{0, 0, 0, 0}, {0, 0, 0, 0}, {3, 3, 1, 1}}));
    Picture shifted(frame);
    shifted.pixMap({0, 0, 1, 4}, 8, kFourColours, {{3, 3, 1, 1}}, 8, 0, {}, {0, 1, 1, 5});
    expectEmpty(save("shifted.pict", shifted));

    // A source taller than the frame below its destination is drawn as far as the frame.
    Picture tall(frame);
    // The destination covers rows 1 to 3 of a frame that ends after row 2, so the third source row
    // is dropped without making the picture damaged.
    tall.pixMap({0, 0, 3, 4}, 8, kFourColours, {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}}, 8, 0, {}, {1, 0, 4, 4});
    EXPECT_EQ(rows(save("tall.pict", tall)), (std::vector<Bytes>{{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}}));

    // A 16-bit 5-5-5 white is 0xF8 in each byte.
    Picture sixteen({0, 0, 1, 2});
    // 0x7FFF has 31 in each component and 31 << 3 is 0xF8; the high bits are not copied into the
    // low ones to reach 0xFF. 0x001F is blue alone. Four row bytes mean that the pixels are stored
    // plainly.
    sixteen.direct({0, 0, 1, 2}, 16, 3, {{0x7F, 0xFF, 0x00, 0x1F}});
    EXPECT_EQ(rows(save("sixteen.pict", sixteen)), (std::vector<Bytes>{{0xF8, 0xF8, 0xF8, 0xFF, 0, 0, 0xF8, 0xFF}}));

    // 32-bit rows with an alpha plane first.
    Picture alpha({0, 0, 1, 2});
    // The planes are 9 9, 1 2, 3 4 and 5 6, so the first pixel is 1, 3, 5. The alpha values are
    // read past and the fourth delivered byte is 255.
    alpha.direct({0, 0, 1, 2}, 32, 4, {{9, 9, 1, 2, 3, 4, 5, 6}});
    EXPECT_EQ(rows(save("alpha.pict", alpha)), (std::vector<Bytes>{{1, 3, 5, 255, 2, 4, 6, 255}}));
}

TEST_F(PictCodecTest, PackBitsRunsAndAlignment)
{
    // Flag 0xFE repeats its byte three times, 0x80 129 times; 16-bit runs repeat pairs.
    Picture runs({0, 0, 1, 132});
    // Laid out by hand because packRows writes literals, not repeats.
    runs.op(0x98);
    be16(runs.body, 0x8000 | 132);
    Rect{0, 0, 1, 132}.put(runs.body);
    runs.pixMapFields(8, 1);
    runs.data({0, 0, 0, 0, 0, 0, 0, 3});
    // All four entries are black; the test looks at the indexes, so the colours do not matter, but
    // indexes 1 and 2 have to exist.
    for (int i = 0; i < 4; ++i)
        runs.data({0, uint8_t(i), 0, 0, 0, 0, 0, 0});
    Rect{0, 0, 1, 132}.put(runs.body);
    Rect{0, 0, 1, 132}.put(runs.body);
    be16(runs.body, 0);
    // The count of 4 covers two runs. A flag above 127 repeats 257 - flag times: 0xFE gives 3 and
    // 0x80 gives 129, together the width of 132. Many PackBits readers skip 0x80 as a
    // no-operation, which would leave this row short.
    runs.data({4, 0xFE, 2, 0x80, 1});
    Bytes expected = {2, 2, 2};
    expected.insert(expected.end(), 129, 1);
    EXPECT_EQ(rows(save("runs.pict", runs)), std::vector<Bytes>{expected});

    Picture pairs({0, 0, 1, 4});
    pairs.op(0x9A);
    be32(pairs.body, 0xFF);
    // Four 16-bit pixels take 8 row bytes, the smallest number that is packed.
    be16(pairs.body, 0x8008);
    Rect{0, 0, 1, 4}.put(pairs.body);
    pairs.pixMapFields(16, 3);
    Rect{0, 0, 1, 4}.put(pairs.body);
    Rect{0, 0, 1, 4}.put(pairs.body);
    be16(pairs.body, 0);
    // 257 - 0xFD is 4 repeats of the pair 0x7C00, whose red component is 31, delivered as 0xF8.
    pairs.data({3, 0xFD, 0x7C, 0x00});  // four pixels of pure red
    EXPECT_EQ(rows(save("pairs.pict", pairs)), (std::vector<Bytes>(1, {0xF8, 0, 0, 255, 0xF8, 0, 0, 255, 0xF8, 0, 0,
                                                                         255, 0xF8, 0, 0, 255})));
}

TEST_F(PictCodecTest, FileTestAnswers)
{
    Picture good({0, 0, 1, 4});
    good.pixMap({0, 0, 1, 4}, 8, kFourColours, {{0, 1, 2, 3}}, 8);
    std::string bytes = good.bytes();
    EXPECT_EQ(identify(save("good.pict", bytes)), Codec::kIdentified);
    std::string wrongVersion = bytes;
    wrongVersion[512 + 13] = 0;  // 0x11 0x02 0x00
    EXPECT_EQ(identify(save("version.pict", wrongVersion)), Codec::kNotThisFormat);
    std::string flat = bytes;
    // The low byte of the bottom; its high byte is already 0 because the frame is one row high.
    flat[512 + 7] = 0;  // bottom = top
    EXPECT_EQ(identify(save("flat.pict", flat)), Codec::kNotThisFormat);
    // Stops eight bytes into the picture, within the frame and just before its right edge.
    EXPECT_EQ(identify(save("header.pict", bytes.substr(0, 520))), Codec::kNotThisFormat);
    EXPECT_EQ(identify(save("empty.pict", "")), Codec::kNotThisFormat);
    // A picture without a bitmap is a picture, of nothing.
    const std::string none = save("none.pict", Picture({0, 0, 2, 2}).bytes());
    EXPECT_EQ(identify(none), Codec::kIdentified);
    expectEmpty(none);
}

// A picture of nothing the codec can show is refused as an image and as a scaled read
// alike, with the error of an image without pixels.
TEST_F(PictCodecTest, APictureOfNothingIsRefusedAsAnImageAndAsAScaledRead)
{
    const std::string none = save("none.pict", Picture({0, 0, 2, 2}).bytes());
    // The descriptors below find their codec through the current session, so it has to exist and
    // know this codec before the file is opened.
    ASSERT_NE(Pixa::createSession(m_folder.path().c_str()), nullptr);
    Pixa::PIXASession::current()->registerCodec(&m_codec);
    {
        // The enclosing block ends before destroySession, so the descriptor and the caught
        // exceptions are gone while the session still exists.
        Pixa::FileReadDescriptor file(formats_test::pathSpecifier(none));
        const Pixa::PixaExceptionPtr asImage =
            Pixa::catchPixa([&] { const Pixa::Image image(file, A::kTileDefault); });
        const Pixa::PixaExceptionPtr scaled = Pixa::catchPixa([&] {
            const std::unique_ptr<Pixa::RowProviderInterface> rows(file.scaledRead(0.5, 0));
        });
        for (const Pixa::PIXAException* error : {asImage.get(), scaled.get()}) {
            // dynamic_cast turns a null pointer into null, so a null error stops here before
            // errorOf dereferences it.
            ASSERT_TRUE(dynamic_cast<const Pixa::ImageConstructionException*>(error));
            EXPECT_EQ(Pixa::errorOf(*error), Pixa::kConstructionEmptySize);
        }
    }
    Pixa::destroySession();
}

// Each case breaks one kind of rule; the answer must be kDamaged, and the frame must still open,
// but empty, rather than show the rows read up to the damage.
TEST_F(PictCodecTest, DamagedPicturesAreNamedSoAndGiveNoRaster)
{
    const Rect frame{0, 0, 2, 4};
    const auto base = [&] {
        Picture p(frame);
        return p;
    };
    struct Case {
        const char* what;
        // Called inside the loop. The lambdas capture frame and base by reference, which holds
        // because both outlive the list.
        std::function<std::string()> bytes;
    };
    const std::vector<Case> cases = {
        {"no end opcode",
         [&] {
             Picture p = base();
             p.pixMap(frame, 8, kFourColours, {{0, 1, 2, 3}, {3, 2, 1, 0}}, 8);
             // The rows are complete and valid; the missing end opcode alone makes the picture
             // damaged.
             return p.bytes(false);
         }},
        {"a length past the picture",
         [&] {
             Picture p = base();
             p.op(0xA1);
             // Kind 1 and a length of 0x7FFF, with two bytes of data and the end opcode left in
             // the file.
             p.data({0, 1, 0x7F, 0xFF, 1, 2});
             return p.bytes();
         }},
        {"a 32-bit length past the picture",
         [&] {
             Picture p = base();
             p.op(0x8100);
             // 0xFFFFFFF0 added to an offset in 32 bits would wrap round to a position 16 bytes
             // back, so the length has to be compared with what is left.
             p.data({0xFF, 0xFF, 0xFF, 0xF0});
             return p.bytes();
         }},
        {"a region smaller than its size field",
         [&] {
             Picture p = base();
             p.op(0x01);
             // A region's size counts its own two bytes, so 1 cannot be right; taking 2 from it
             // would give a negative length.
             p.data({0, 1});
             return p.bytes();
         }},
        {"a run crossing its row",
         [&] {
             Picture p = base();
             p.pixMap(frame, 8, kFourColours, {}, 8);
             // The first row has a count of 3, a flag and two bytes, but flag 5 announces six
             // literals.
             p.data({3, 5, 0, 1, 2, 3, 1, 3, 2, 1, 0});
             return p.bytes();
         }},
        {"a row shorter than the bitmap",
         [&] {
             Picture p = base();
             p.pixMap(frame, 8, kFourColours, {}, 8);
             p.data({3, 2, 0, 1, 2, 5, 3, 3, 2, 1, 0});
             return p.bytes();
         }},
        {"an index beyond the table",
         [&] {
             Picture p = base();
             // The table ends at index 3 and the second row uses 4.
             p.pixMap(frame, 8, kFourColours, {{0, 1, 2, 3}, {3, 2, 4, 0}}, 8);
             return p.bytes();
         }},
        {"a pixel size of 3",
         [&] {
             Picture p = base();
             p.pixMap(frame, 3, kFourColours, {{0, 1}, {1, 0}}, 2);
             return p.bytes();
         }},
        {"32-bit pixels of two components",
         [&] {
             Picture p = base();
             // Eight bytes are exactly two planes of four pixels, so the rows agree with the
             // header and the component count is what must be refused.
             p.direct(frame, 32, 2, {Bytes(8, 1), Bytes(8, 2)});
             return p.bytes();
         }},
        {"bounds upside down",
         [&] {
             Picture p = base();
             // Source and destination are given as the good frame, since they would otherwise
             // repeat the reversed bounds.
             p.pixMap({2, 0, 0, 4}, 8, kFourColours, {}, 8, 0, frame, frame);
             return p.bytes();
         }},
        {"rows more than the picture holds",
         [&] {
             Picture p = base();
             // Bounds of 30000 rows with a single row stored; a raster sized from the bounds would
             // be large for a file this small.
             p.pixMap({0, 0, 30000, 4}, 8, kFourColours, {{0, 0, 0, 0}}, 8, 0, frame, frame);
             return p.bytes();
         }},
        {"a frame the picture could never fill",
         [&] {
             // The frame asks for 900 million pixels while the bitmap covers eight. Partial cover
             // as such is allowed, as DepthPaletteAndPlacement shows, so it is the disproportion
             // that is refused.
             Picture p({0, 0, 30000, 30000});
             p.pixMap(frame, 8, kFourColours, {{0, 1, 2, 3}, {3, 2, 1, 0}}, 8);
             return p.bytes();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = save("damaged.pict", c.bytes());
        EXPECT_EQ(identify(path), Codec::kDamaged);
        expectEmpty(path);
    }
}

// Cuts and alters five small pictures that take different ways through the decoder: direct colour,
// two palette writers, a version 1 bitmap and 16-bit pixels.
TEST_F(PictCodecTest, DamagedCopiesNeverCrashTheReader)
{
    const std::string rgb = file("source.ppm");
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -seed 2 -size 19x11 plasma:fractal -depth 8 " + rgb));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " PICT:" + file("direct.pict")));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -colors 40 ppm:- | ppmtopict > " + file("pal.pict") +
                                  " 2>/dev/null"));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -colors 40 -type Palette PICT:" + file("impal.pict")));
    Picture v1({0, 0, 2, 10}, 1);
    v1.bitmap({0, 0, 2, 10}, {{0xA0, 0x40, 0, 0, 0, 0, 0, 0}, {0xFF, 0xC0, 0, 0, 0, 0, 0, 0}}, 8);
    save("v1.pict", v1);
    Picture sixteen({0, 0, 2, 5});
    sixteen.direct({0, 0, 2, 5}, 16, 3, {Bytes(10, 0x35), Bytes(10, 0x7C)});
    save("sixteen.pict", sixteen);
    for (const char* name : {"direct.pict", "pal.pict", "impal.pict", "v1.pict", "sixteen.pict"}) {
        SCOPED_TRACE(name);
        const std::string bytes = formats_test::readFile(file(name));
        const auto check = [&](const std::string& changed) {
            const std::string path = save("damaged.pict", changed);
            const int answer = identify(path);
            // The frame is opened and read whatever identify answered, as a caller might do. The
            // check goes one way: kDamaged must mean no pixels, while other answers leave the
            // pixels open, since a changed byte may still give a valid picture.
            raster_test::Frame f = open(path);
            ASSERT_TRUE(f.frame);
            const RgbImage pixels = raster_test::framePixels(*f.frame);
            if (answer == Codec::kDamaged) {
                EXPECT_EQ(pixels.width, 0);
            }
        };
        // Cuts lie 11 bytes apart below 540, mostly in the 512 zero bytes, and 5 apart in the
        // picture data behind them.
        for (size_t cut = 0; cut < bytes.size(); cut += cut < 540 ? 11 : 5)
            check(bytes.substr(0, cut));
        // Starts where the picture begins. Each byte up to 640, where headers and tables lie, is
        // altered, and every third one after that to limit the run time.
        for (size_t at = 512; at < bytes.size(); at += at < 640 ? 1 : 3)
            for (const char value : {'\0', '\xff', '\x80'}) {
                // A fresh copy each time, so one byte at a time differs from the good file.
                std::string changed = bytes;
                changed[at] = value;
                check(changed);
            }
    }
}

TEST_F(PictCodecTest, FrameAnswersAndSideFiles)
{
    Picture picture({0, 0, 2, 4});
    picture.pixMap({0, 0, 2, 4}, 8, kFourColours, {{0, 1, 2, 3}, {3, 2, 1, 0}}, 8);
    const std::string path = save("world.pict", picture);
    // A world file beside the picture, named by its extension with a w added: pixel sizes 2 and
    // -2, no rotation, and the position 100, 200.
    formats_test::writeFile(file("world.pictw"), "2\n0\n0\n-2\n100\n200\n");
    raster_test::Frame f = open(path);
    ASSERT_TRUE(f.frame);
    EXPECT_EQ(f.frame->frameNumber(), 1);
    EXPECT_EQ(f.frame->orientation(), 0);
    EXPECT_EQ(f.frame->pixelType(), A::kEightBit);
    // Filled with 7 so that a refused getPalette can be seen to have left the buffer alone.
    Bytes palette(12, 7);
    f.frame->getPalette(5, palette.data());  // more than the palette holds: nothing
    EXPECT_EQ(palette, Bytes(12, 7));
    f.frame->getPalette(4, palette.data());
    EXPECT_EQ(palette, (Bytes{255, 255, 255, 255, 0, 0, 0, 128, 0, 0, 0, 0}));
    EXPECT_EQ(f.frame->getProperty(Pixa::StringBuffer()), nullptr);
    // The world file is what gives this property its content; the set created below must list at
    // least one property, while a kind without content answers null.
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> correlation(f.frame->getPropertyByKind(7));
    ASSERT_TRUE(correlation);
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(f.frame->createPropertySetIterator());
    EXPECT_GE(set->numProperties(), 1);
    EXPECT_EQ(f.frame->getPropertyByKind(3), nullptr);
}

}  // namespace
