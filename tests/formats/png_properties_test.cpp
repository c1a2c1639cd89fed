// PNG chunks as properties both ways: what netpbm and Pillow write reads as properties,
// and what the writer writes from properties libpng and ImageMagick see again.

#include "png_test_util.h"

#include "formats/framework/module_functions.h"
#include "formats/raster/png/png_library_p.h"
#include "formats/raster/png/png_property_set.h"

#include <cmath>

namespace {

using formats_test::TemporaryFolder;
using png_test::Source;

// The qualified call at the end converts the filled buffer to a std::string; it is the helper's
// overload for buffers, not a recursion.
std::string textOf(const Pixa::FormatCodecStringProperty& text)
{
    Pixa::StringBuffer value;
    text.getValue(value);
    return formats_test::textOf(value);
}

std::string nameOfKind(int kind)
{
    Pixa::StringBuffer name;
    png_test::codec().propertyKindName(kind, name);
    return formats_test::textOf(name);
}

// The caller owns the property returned. Null stands for both a kind the frame does not have and
// an object of another class, so one ASSERT_TRUE on the result checks presence and type together.
template <class Property>
std::unique_ptr<Property> byKind(Pixa::ReadImageFileFrameInterface& frame, int id)
{
    return std::unique_ptr<Property>(dynamic_cast<Property*>(frame.getPropertyByKind(id)));
}

// Every property of the frame of that class.
template <class Property>
std::vector<std::unique_ptr<Property>> every(Pixa::ReadImageFileFrameInterface& frame)
{
    // The set keeps its own objects, so each match is cloned and outlives the iterator, which dies
    // on return. The order of the set is kept, and tests rely on it when they index the result.
    // The static_cast is sound because clone() is taken from an object that has just passed the
    // dynamic_cast.
    std::vector<std::unique_ptr<Property>> found;
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame.createPropertySetIterator());
    for (set->start(); !set->endOfList(); set->step())
        if (dynamic_cast<Property*>(set->current()))
            found.emplace_back(static_cast<Property*>(set->current()->clone()));
    return found;
}

// An RGB image of four bytes per pixel whose last byte is 255. At the default size red runs from 0
// to 210 and green from 0 to 200, so no value wraps.
Source rgbSource(int width = 8, int height = 5)
{
    Source s{1, 32, 24, width, {}, {}};
    for (int y = 0; y < height; ++y) {
        png_test::Bytes row;
        for (int x = 0; x < width; ++x)
            row.insert(row.end(), {uint8_t(x * 30), uint8_t(y * 50), uint8_t(x ^ y), 255});
        s.rows.push_back(row);
    }
    return s;
}

// A 6 x 4 image of one byte per pixel, with a palette only for model 2; the tests use model 3 for
// gray. x + y reaches 8, so 9 entries put every level from 0 to 8 into the image, while 4 entries
// wrap round. Palette entry 3, for example, is (120, 3, 197).
Source indexSource(int model, int entries)
{
    Source s{model, 8, 8, 6, {}, {}};
    for (int y = 0; y < 4; ++y) {
        png_test::Bytes row;
        for (int x = 0; x < 6; ++x)
            row.push_back(uint8_t((x + y) % entries));
        s.rows.push_back(row);
    }
    if (model == 2)
        for (int i = 0; i < entries; ++i)
            s.palette.insert(s.palette.end(), {uint8_t(i * 40), uint8_t(i), uint8_t(200 - i)});
    return s;
}

// Tests here go one of two ways: outside tools write a file and the codec's properties are
// checked, or write() stores properties through the codec and libpng, ImageMagick or the codec
// reads them back.
class PngPropertiesTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const Source& source,
                      const std::vector<const Pixa::FormatCodecPropertyInterface*>& properties)
    {
        const std::string path = m_folder.file(name);
        // A failed write is recorded but the path is still returned, so the caller goes on and its
        // own checks may fail too.
        EXPECT_EQ(png_test::writePng(path, source, properties), 1) << name;
        return path;
    }

    // A failed command gives an empty string, in which the callers' find() then reports npos and
    // fails the expectation.
    std::string identify(const std::string& path)
    {
        return formats_test::runCommand("identify -verbose '" + path + "'").value_or("");
    }

    TemporaryFolder m_folder;
};

TEST_F(PngPropertiesTest, ChunksOfNetpbmFilesReadAsProperties)
{
    // One keyword and its text per line. Foo is on purpose not a keyword PNG registers, to see
    // what becomes of such a text.
    formats_test::writeFile(m_folder.file("texts"), "Title My title\nWarning hot\nFoo bar baz\n");
    const std::string png = png_test::netpbmPng(
        m_folder, png_test::ppm(40, 30, 255, [](int x, int y) { return uint32_t(x * 6151 + y * 1031); }),
        "pnmtopng -force -text " + m_folder.file("texts") + " -background rgb:0a/14/1e -size '3780 3780 1' -gamma .5 %S");
    formats_test::writeFile(m_folder.file("chunks.png"), png);
    png_test::Opened opened = png_test::open(m_folder.file("chunks.png"));
    ASSERT_TRUE(opened.frame);

    const auto density = byKind<PngDensity>(*opened.frame, 3);
    ASSERT_TRUE(density);
    double x = 0;
    double y = 0;
    int units = 0;
    density->getValues(x, y);
    density->getUnits(units);
    // The chunk counts pixels per metre and units 1 is per centimetre: 3780 / 100 = 37.8.
    EXPECT_DOUBLE_EQ(x, 37.8);
    EXPECT_DOUBLE_EQ(y, 37.8);
    EXPECT_EQ(units, 1);

    const auto background = byKind<PngBackground>(*opened.frame, 8);
    ASSERT_TRUE(background);
    // Red sits in the low byte of the pixel, so the colour 0a/14/1e becomes 0x1E140A.
    EXPECT_EQ(background->getColor(), Pixa::ImagePixel(Pixa::DataModelAttributes::kRgb, 0x1E140A));
    EXPECT_FALSE(opened.frame->getPropertyByKind(6)) << "no transparency";

    Pixa::StringBuffer gammaName;
    // The gamma is looked up by its name, taken from the resources, where the density and
    // background were looked up by kind.
    loadResourceString(PngCustomProperty::nameId(PngCustomProperty::kGammaKind), gammaName);
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> gamma(opened.frame->getProperty(gammaName));
    ASSERT_TRUE(dynamic_cast<PngGamma*>(gamma.get()));
    double value = 0;
    static_cast<PngGamma&>(*gamma).getValue(value);
    EXPECT_DOUBLE_EQ(value, 0.5);

    std::vector<std::pair<int, std::string>> texts;
    for (const auto& text : every<PngText>(*opened.frame))
        texts.emplace_back(text->type(), textOf(*text));
    // The type numbers a known keyword: 0 is Title and 7 is Warning. The unregistered Foo also
    // comes back as type 0, so its keyword does not survive, only its text.
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "My title"}, {7, "hot"}, {0, "bar baz"}};
    EXPECT_EQ(texts, expected);
    // A text is a string property of the PNG's: its type's name and description (the
    // Warning's 11151 and 11152), usage 2, at most 4096 bytes.
    const auto warning = std::move(every<PngText>(*opened.frame)[1]);
    const auto textOfId = [](int id) {
        Pixa::StringBuffer text;
        loadResourceString(id, text);
        return formats_test::textOf(text);
    };
    EXPECT_TRUE(dynamic_cast<const PngStringProperty*>(warning.get()));
    EXPECT_EQ(formats_test::textOf(warning->getName()), textOfId(11151));
    EXPECT_EQ(formats_test::textOf(warning->getDescription()), textOfId(11152));
    EXPECT_EQ(warning->getUsage(), 2);
    EXPECT_EQ(warning->getMaxLength(), 4096);
}

TEST_F(PngPropertiesTest, TransparencyReadsAsTheLibrarysTables)
{
    // netpbm: a 16-bit gray with transparent gray 0x1234. Pillow: an iTXt and a zTXt
    // text, and a palette with alphas for its first entries.
    const std::string gray = m_folder.file("gray16.png");
    formats_test::writeFile(gray, png_test::netpbmPng(m_folder, png_test::pgm(4, 3, 65535, [](int, int) { return 0x1234; }),
                                                      "pnmtopng -transparent =rgb:1234/1234/1234 %S"));
    const std::string texts = m_folder.file("texts.png");
    const std::string palette = m_folder.file("palette.png");
    // The texts file has one iTXt and one zTXt chunk. The palette has 48 / 3 = 16 entries but
    // alphas for only the first four.
    ASSERT_TRUE(formats_test::runCommand(
        "/usr/bin/python3 -c \"from PIL import Image, PngImagePlugin as P; i = P.PngInfo(); "
        "i.add_itxt('Author', 'unread'); i.add_text('Source', 'read', zip=True); "
        "Image.new('L', (4, 3)).save('" + texts + "', pnginfo=i); "
        "p = Image.new('P', (4, 3)); p.putpalette([9] * 48); "
        "p.save('" + palette + "', transparency=bytes([0, 128, 255, 7]))\"").has_value());

    png_test::Opened g = png_test::open(gray);
    ASSERT_TRUE(g.frame);
    const auto grayAlphas = byKind<PngTransparency>(*g.frame, 6);
    ASSERT_TRUE(grayAlphas);
    EXPECT_EQ(grayAlphas->getKind(), 2);
    unsigned char table[256];
    ASSERT_TRUE(grayAlphas->getGrayAlphas(table));
    // The 16-bit gray is matched by its high byte once rows have 8 bits: 0x1234 becomes level
    // 0x12, which alone is transparent.
    for (int level = 0; level < 256; ++level)
        EXPECT_EQ(table[level], level == 0x12 ? 0 : 255) << level;

    png_test::Opened t = png_test::open(texts);
    ASSERT_TRUE(t.frame);
    const auto read = every<PngText>(*t.frame);
    ASSERT_EQ(read.size(), 1u) << "iTXt is not read";
    // Source is type 8, so the text that was kept is the zTXt one and not the Author's.
    EXPECT_EQ(read[0]->type(), 8);
    EXPECT_EQ(textOf(*read[0]), "read");

    png_test::Opened p = png_test::open(palette);
    ASSERT_TRUE(p.frame);
    const auto paletteAlphas = byKind<PngTransparency>(*p.frame, 6);
    ASSERT_TRUE(paletteAlphas);
    EXPECT_EQ(paletteAlphas->getKind(), 1);
    ASSERT_TRUE(paletteAlphas->getPaletteAlphas(table));
    // Entries 4 and 5 have no alpha in the chunk and count as opaque, 255.
    EXPECT_EQ(std::vector<int>(table, table + 6), (std::vector<int>{0, 128, 255, 7, 255, 255}));
}

// Pillow writes 32 compressed texts. An open file inflates them the first time a caller
// asks for its texts and never again; opening it, reading its rows and asking for the
// other properties inflate none.
TEST_F(PngPropertiesTest, CompressedTextsAreInflatedOncePerOpenFile)
{
    const std::string path = m_folder.file("texts.png");
    // The keywords stand in the order of the type numbers, so text n has type n % 10. Each text is
    // its own number and a space, repeated 300 times, which makes every one of the 32
    // distinguishable.
    ASSERT_TRUE(formats_test::runCommand(
        "/usr/bin/python3 -c \"from PIL import Image, PngImagePlugin as P; i = P.PngInfo(); "
        "keys = ['Title', 'Author', 'Description', 'Copyright', 'Creation Time', 'Software', "
        "'Disclaimer', 'Warning', 'Source', 'Comment']; "
        "[i.add_text(keys[n % 10], ('%d ' % n) * 300, zip=True) for n in range(32)]; "
        "Image.new('RGB', (40, 30), (10, 200, 30)).save('" + path + "', pnginfo=i)\"").has_value());
    auto expected = [](int n) {
        std::string text;
        for (int i = 0; i < 300; ++i)
            text += std::to_string(n) + " ";
        return text;
    };
    // The count is a running total that other tests may already have raised, so only differences
    // from this point are compared.
    const long long before = PixaFormats::compressedTextsInflated();
    png_test::Opened opened = png_test::open(path);
    ASSERT_TRUE(opened.frame);
    EXPECT_EQ(png_test::rowsAsRgba(*opened.frame).pixels.size(), size_t(40 * 30 * 4));
    EXPECT_FALSE(byKind<PngDensity>(*opened.frame, 3));
    // Opening, decoding all rows and a lookup of the absent density have happened by now, and no
    // text has been inflated.
    EXPECT_EQ(PixaFormats::compressedTextsInflated() - before, 0);
    // Three full passes, each with a lookup by name as well, must not raise the count beyond the
    // first pass's 32.
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        const auto texts = every<PngText>(*opened.frame);
        ASSERT_EQ(texts.size(), 32u);
        for (int n = 0; n < 32; ++n) {
            EXPECT_EQ(texts[size_t(n)]->type(), n % 10);
            EXPECT_EQ(textOf(*texts[size_t(n)]), expected(n)) << n;
        }
        // Texts 7, 17 and 27 are all Warnings and share a name; the lookup returns the first of
        // them, so text 7 is expected.
        const std::unique_ptr<Pixa::FormatCodecPropertyInterface> named(
            opened.frame->getProperty(texts[7]->getName()));
        ASSERT_TRUE(dynamic_cast<PngText*>(named.get()));
        EXPECT_EQ(textOf(*dynamic_cast<PngText*>(named.get())), expected(7));
    }
    EXPECT_EQ(PixaFormats::compressedTextsInflated() - before, 32);
    // The first file is still open here. A second opening of the same path inflates its own 32,
    // bringing the total to 64: inflated texts belong to the open file and are not shared by path.
    png_test::Opened again = png_test::open(path);
    ASSERT_TRUE(again.frame);
    EXPECT_EQ(every<PngText>(*again.frame).size(), 32u);
    EXPECT_EQ(PixaFormats::compressedTextsInflated() - before, 64);
}

TEST_F(PngPropertiesTest, WrittenChunksReadAgainInLibpngImageMagickAndTheCodec)
{
    PngDensity density(96, 96, 2);
    PngText copyright(3, Pixa::AsciiStringBuffer("(c) us"));
    // A text with a type but no value, to show that it leaves no chunk behind; the count of 1
    // below depends on it.
    PngText empty(5);
    PngGamma gamma(0.5);
    PngBackground background;
    background.setColor(Pixa::ImagePixel(Pixa::DataModelAttributes::kRgb, 0x1E140A), 2);
    PngTransparency key(PNG_COLOR_TYPE_RGB);
    const unsigned char rgb[3] = {1, 2, 3};
    key.setKeyColors(1, rgb);
    PngScale scale(1, 0.5, 0.25);
    PngPageOffset offset(100, 200, 1);
    const std::string path = m_folder.file("chunks.png");
    // All eight properties go into one file, so a chunk that disturbed another would show up in
    // the checks that follow.
    write("chunks.png", rgbSource(),
          {&density, &copyright, &empty, &gamma, &background, &key, &scale, &offset});

    // A failing ASSERT inside the lambda leaves only the lambda; the checks after this call still
    // run. The outer ASSERT_TRUE covers the call's own result.
    ASSERT_TRUE(png_test::withLibpng(path, [](png_structp png, png_infop info) {
        png_uint_32 x = 0;
        png_uint_32 y = 0;
        int unit = -1;
        EXPECT_TRUE(png_get_pHYs(png, info, &x, &y, &unit));
        // 96 per inch is 96 / 0.0254 = 3779.53 per metre, and the fraction is dropped.
        EXPECT_EQ(x, 3779u);
        EXPECT_EQ(y, 3779u);
        EXPECT_EQ(unit, PNG_RESOLUTION_METER);
        double gamma = 0;
        EXPECT_TRUE(png_get_gAMA(png, info, &gamma));
        // gAMA stores the gamma as a whole number of 1/100000, so the tolerance is one step of the
        // format.
        EXPECT_NEAR(gamma, 0.5, 1e-5);
        png_color_16p colour = nullptr;
        ASSERT_TRUE(png_get_bKGD(png, info, &colour));
        EXPECT_EQ(std::vector<int>({colour->red, colour->green, colour->blue}), std::vector<int>({10, 20, 30}));
        png_color_16p trans = nullptr;
        // For RGB and gray images the transparent colour comes through the last argument; the
        // alpha array and its count, left null here, serve palettes.
        ASSERT_TRUE(png_get_tRNS(png, info, nullptr, nullptr, &trans));
        EXPECT_EQ(std::vector<int>({trans->red, trans->green, trans->blue}), std::vector<int>({1, 2, 3}));
        double width = 0;
        double height = 0;
        EXPECT_TRUE(png_get_sCAL(png, info, &unit, &width, &height));
        EXPECT_EQ(unit, 1);
        EXPECT_DOUBLE_EQ(width, 0.5);
        png_int_32 ox = 0;
        png_int_32 oy = 0;
        EXPECT_TRUE(png_get_oFFs(png, info, &ox, &oy, &unit));
        EXPECT_EQ(std::vector<int>({ox, oy, unit}), std::vector<int>({100, 200, 1}));
        png_textp texts = nullptr;
        int count = 0;
        png_get_text(png, info, &texts, &count);
        ASSERT_EQ(count, 1) << "an empty text writes nothing";
        EXPECT_STREQ(texts[0].key, "Copyright");
        EXPECT_STREQ(texts[0].text, "(c) us");
    }));
    // Even a text of six characters is stored compressed. libpng reports tEXt and zTXt through the
    // same call, so only the raw bytes can show this.
    EXPECT_NE(png_test::findChunk(formats_test::readFile(path), "zTXt"), std::string::npos);
    const std::string verbose = identify(path);
    EXPECT_NE(verbose.find("png:pHYs: x_res=3779, y_res=3779, units=1"), std::string::npos);
    EXPECT_NE(verbose.find("Copyright: (c) us"), std::string::npos);
    EXPECT_NE(verbose.find("Gamma: 0.5"), std::string::npos);

    // The same file goes back through the codec, closing the circle for the key colour, the scale,
    // the text and the page offset.
    png_test::Opened opened = png_test::open(path);
    ASSERT_TRUE(opened.frame);
    const auto back = byKind<PngTransparency>(*opened.frame, 6);
    ASSERT_TRUE(back);
    unsigned char keyBack[3] = {};
    ASSERT_TRUE(back->getKeyColors(keyBack));
    EXPECT_EQ(std::vector<int>(keyBack, keyBack + 3), std::vector<int>({1, 2, 3}));
    EXPECT_EQ(every<PngScale>(*opened.frame).size(), 1u);
    const auto texts = every<PngText>(*opened.frame);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->type(), 3);
    EXPECT_EQ(textOf(*texts[0]), "(c) us");
    EXPECT_EQ(every<PngPageOffset>(*opened.frame).size(), 1u);
}

TEST_F(PngPropertiesTest, DensityWithoutUnitsKeepsItsRatio)
{
    PngDensity density(2, 1, 0);
    const std::string path = write("ratio.png", rgbSource(), {&density});
    png_test::withLibpng(path, [](png_structp png, png_infop info) {
        png_uint_32 x = 0;
        png_uint_32 y = 0;
        int unit = -1;
        ASSERT_TRUE(png_get_pHYs(png, info, &x, &y, &unit));
        // Units 0 give only an aspect ratio. pHYs holds whole numbers, and both values are
        // multiplied by 1000, so 2 to 1 stays 2 to 1.
        EXPECT_EQ(std::vector<uint32_t>({x, y}), std::vector<uint32_t>({2000, 1000}));
        EXPECT_EQ(unit, PNG_RESOLUTION_UNKNOWN);
    });
}

TEST_F(PngPropertiesTest, PaletteAndGrayChunks)
{
    unsigned char alphas[256];
    // Everything is opaque except entry 1, fully transparent, and entry 2, partly so. Entry 3 of
    // the four stays opaque, which is why the chunk can end after three alphas.
    std::fill(std::begin(alphas), std::end(alphas), 255);
    alphas[1] = 0;
    alphas[2] = 99;
    PngTransparency paletteAlphas(PNG_COLOR_TYPE_PALETTE);
    paletteAlphas.setPaletteAlphas(alphas);
    // PNG wants exactly one frequency per palette entry, hence four here and four entries in the
    // image.
    const uint16_t frequencies[4] = {5, 6, 7, 8};
    PngHistogram histogram(4, frequencies);
    PngSRGB intent(2);
    const std::string palette = write("palette.png", indexSource(2, 4), {&paletteAlphas, &histogram, &intent});
    png_test::withLibpng(palette, [](png_structp png, png_infop info) {
        png_bytep trans = nullptr;
        int count = 0;
        ASSERT_TRUE(png_get_tRNS(png, info, &trans, &count, nullptr));
        EXPECT_EQ(std::vector<int>(trans, trans + count), std::vector<int>({255, 0, 99})) << "trailing opaque dropped";
        png_uint_16p hist = nullptr;
        ASSERT_TRUE(png_get_hIST(png, info, &hist));
        EXPECT_EQ(std::vector<int>(hist, hist + 4), std::vector<int>({5, 6, 7, 8}));
        int srgb = -1;
        EXPECT_TRUE(png_get_sRGB(png, info, &srgb));
        EXPECT_EQ(srgb, 2);
    });

    PngTransparency grayAlphas(PNG_COLOR_TYPE_GRAY);
    // The array is reused: level 1 becomes opaque again and level 7 transparent, while level 2
    // still holds 99. A gray PNG can name a single transparent level and no partial alpha, and the
    // writer is expected to choose 7, the level whose alpha is 0.
    alphas[1] = 255;
    alphas[7] = 0;
    grayAlphas.setGrayAlphas(alphas);
    PngGraySignificantBits bits(5);
    PngCompression stored(0);
    // Nine levels put gray 7, the transparent one, into the image.
    const std::string gray = write("gray.png", indexSource(3, 9), {&grayAlphas, &bits, &stored});
    png_test::withLibpng(gray, [](png_structp png, png_infop info) {
        png_color_16p trans = nullptr;
        ASSERT_TRUE(png_get_tRNS(png, info, nullptr, nullptr, &trans));
        EXPECT_EQ(trans->gray, 7);
        png_color_8p significant = nullptr;
        ASSERT_TRUE(png_get_sBIT(png, info, &significant));
        EXPECT_EQ(significant->gray, 5);
    });
    png_test::Opened opened = png_test::open(gray);
    const auto bitsBack = every<PngGraySignificantBits>(*opened.frame);
    ASSERT_EQ(bitsBack.size(), 1u);
    EXPECT_EQ(bitsBack[0]->getValue(), 5);
}

TEST_F(PngPropertiesTest, FramesTakeWhatFitsTheirColourType)
{
    std::unique_ptr<Pixa::WriteImageFileInterface> file(png_test::codec().openForWrite());
    std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(file->createFrame());
    // Whether a property is accepted depends on the data model set at that moment, so the model
    // has to be set first. Model 1 is RGB and refuses the gray bits and the histogram; after the
    // change to 3, gray, the same gray bits are taken.
    frame->setDataModelType(1);
    EXPECT_FALSE(frame->setProperty(PngGraySignificantBits(8)));
    EXPECT_FALSE(frame->setProperty(PngHistogram()));
    EXPECT_TRUE(frame->setProperty(PngGamma()));
    EXPECT_TRUE(frame->setProperty(PngDensity()));
    frame->setDataModelType(3);
    EXPECT_TRUE(frame->setProperty(PngGraySignificantBits(8)));

    // The defaults offered: transparency for the colour type, the compression level 6.
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
    // The pointer belongs to the set, as does the compression's below, so neither is deleted here
    // and both are valid only while the set lives.
    const auto* transparency = dynamic_cast<PngTransparency*>(set->getPropertyById(6));
    ASSERT_TRUE(transparency);
    // Kind 2 is the gray form, following from the model 3 set above.
    EXPECT_EQ(transparency->getKind(), 2);
    const auto* compression = dynamic_cast<PngCompression*>(set->getPropertyById(2));
    ASSERT_TRUE(compression);
    EXPECT_EQ(compression->level(), 6);
    Pixa::StringBuffer name;
    loadResourceString(11173, name);
    EXPECT_FALSE(frame->getProperty(name)) << "the compression is not found by name";
    EXPECT_EQ(nameOfKind(7), [] {
        Pixa::StringBuffer text;
        loadResourceString(11141, text);
        return formats_test::textOf(text);
    }());
    // 15 is known and 16 is not, which pins the upper end of the kinds.
    EXPECT_TRUE(png_test::codec().hasPropertyKind(15));
    EXPECT_FALSE(png_test::codec().hasPropertyKind(16));
}

// Compressed texts are inflated once, with the file's header, and together to 16 MB at
// most: a file of text bombs keeps the texts that fit and drops the rest; the texts
// around them and the pixels read as ever.
TEST_F(PngPropertiesTest, CompressedTextsInflateWithinABudget)
{
    const std::string path = m_folder.file("bombs.png");
    // Six texts of 4 MB each are 24 MB, 8 MB over the budget, between a short plain text and a
    // short compressed one.
    ASSERT_TRUE(formats_test::runCommand(
        "/usr/bin/python3 -c \"from PIL import Image, PngImagePlugin as P; i = P.PngInfo(); "
        "i.add_text('Title', 'first'); [i.add_text('Comment', 'A' * (4 << 20), zip=True) for _ in range(6)]; "
        "i.add_text('Author', 'last', zip=True); "
        "Image.new('L', (4, 3), 77).save('" + path + "', pnginfo=i)\"").has_value());
    // The whole file stays under 64 KB, so its size gives no hint of the 24 MB inside.
    ASSERT_LT(formats_test::readFile(path).size(), size_t(64) << 10);
    png_test::Opened opened = png_test::open(path);
    ASSERT_TRUE(opened.frame);
    std::vector<size_t> sizes;
    for (const auto& text : every<PngText>(*opened.frame))
        sizes.push_back(textOf(*text).size());
    const size_t bomb = size_t(4) << 20;
    // Four texts of 4 MB use up the 16 MB exactly. The 5 bytes of the Title are not compressed and
    // do not count, or the fourth would no longer fit. The remaining two are dropped, and so is
    // the Author's 'last', since nothing of the budget is left for it.
    EXPECT_EQ(sizes, (std::vector<size_t>{5, bomb, bomb, bomb, bomb}));
    // The pixels must be unaffected by the dropped texts: 4 x 3 pixels of four bytes, gray 77
    // first.
    const png_test::Rgba rows = png_test::rowsAsRgba(*opened.frame);
    ASSERT_EQ(rows.pixels.size(), 4u * 4 * 3);
    EXPECT_EQ(rows.pixels[0], 77);
}

}  // namespace
