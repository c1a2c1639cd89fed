/*
 * Tests the registry that hands out pixel colour transformers by colour space and sample type of
 * source and destination. The fixture registers the defaults before each test, since the registry
 * is static state that the tests share and one of them clears. The tests look pairs up directly,
 * go through Pixel::convertTo, or replace and clear factories while TransformerFactory::liveCount
 * shows whether the old ones were freed. The last one runs lookups against registration in
 * parallel threads.
 */
#include "mrsid/kit/colour_transformers.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/transformer_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace Nimbrel;

namespace {

PixelProperties propertiesOf(int32_t code, int32_t dataType)
{
    return PixelProperties(0, ColorSpace(code), dataType);
}

// Takes the source first, whereas findTransformer takes the destination first, so the arguments
// are swapped here. The caller owns what is found; an empty pointer means that the pair has no
// transformer.
std::unique_ptr<PixelTransformer> lookUp(int32_t from, int32_t fromType, int32_t to, int32_t toType = kUint8)
{
    return std::unique_ptr<PixelTransformer>(
        TransformerRegistry::findTransformer(propertiesOf(to, toType), propertiesOf(from, fromType)));
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override { TransformerRegistry::registerDefaults(); }
};

TEST_F(Registry, FindsThePairFactoryBySourceFirstKeys)
{
    // makeKey takes the destination first too, but writes the source first: CMYK, code 2, to RGB,
    // code 0, gives 2.to.0.
    EXPECT_EQ(TransformerRegistry::makeKey(kRGB, kCMYK), "2.to.0");
    EXPECT_EQ(TransformerRegistry::makeKey(ColorSpace(kRGB), ColorSpace(kYIQK)), "11.to.0");
    auto t = lookUp(kCMYK, kUint16, kRGB);
    EXPECT_TRUE(dynamic_cast<CmykToRgbTransformer<uint16_t>*>(t.get()));
    EXPECT_FALSE(lookUp(kCMYK, kUint16, kRGB, kUint16));
    EXPECT_TRUE(dynamic_cast<AnyToAnyTransformer<uint8_t>*>(lookUp(kRGB, kUint8, kRGB).get()));
    EXPECT_TRUE(dynamic_cast<AnyToAnyTransformer<float>*>(lookUp(kYIQ, kFloat32, kGrayscale).get()));
    EXPECT_TRUE(dynamic_cast<AnyToAnyTransformer<uint16_t>*>(lookUp(kYIQK, kUint16, kGrayscale).get()));
    EXPECT_TRUE(dynamic_cast<YiqkToRgbTransformer<float>*>(lookUp(kYIQK, kFloat32, kRGB).get()));
    EXPECT_FALSE(lookUp(kRGB, kUint8, kRGBK));
    EXPECT_FALSE(lookUp(kGrayscale, kUint8, kCMYK));
    EXPECT_FALSE(lookUp(kGrayscale, kUint8, kYIQ));
    const int32_t codes[] = {kRGB, kCMYK, kGrayscale, kRGBK, kYIQ, kYIQK};
    for (int32_t from : codes)
        for (int32_t to : codes)
            for (int32_t type : {int32_t(kFourByteSample), int32_t(kFloat64)})
                EXPECT_FALSE(lookUp(from, type, to)) << from << " " << to << " " << type;
}

TEST_F(Registry, RegistrationReplacesAndFreesFactories)
{
    TransformerRegistry::registerDefaults();
    // A second registration still leaves 11 factories alive, because each new one replaces and
    // frees the one it supersedes; keeping both sets would show 22.
    EXPECT_EQ(TransformerFactory::liveCount(), 11);
    TransformerRegistry::registerFactory(nullptr);
    EXPECT_EQ(TransformerFactory::liveCount(), 11);
    TransformerRegistry::clear();
    EXPECT_EQ(TransformerFactory::liveCount(), 0);
    EXPECT_FALSE(lookUp(kCMYK, kUint8, kRGB));
    EXPECT_FALSE(lookUp(kRGB, kUint8, kRGB));
    TransformerRegistry::clear();
    TransformerRegistry::registerDefaults();
    EXPECT_TRUE(lookUp(kCMYK, kUint8, kRGB));
}

TEST_F(Registry, PixelConversionThrowsForPairsWithoutTransformer)
{
    Pixel cmyk(propertiesOf(kCMYK, kUint8));
    Pixel gray(propertiesOf(kGrayscale, kUint8));
    try {
        cmyk.convertTo(gray);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.getMessage(), "[4][2211]Cannot find transformer for CMYK to Grayscale.");
    }
    Pixel rgb16(propertiesOf(kRGB, kUint16));
    // 256 tells the conversion apart from a plain cast to 8 bits, which would give 0, and from
    // clamping, which would give 255; the expected value is 1.
    const uint16_t samples[] = {65535, 0, 256};
    rgb16.setSamples(samples);
    Pixel rgb8(propertiesOf(kRGB, kUint8));
    EXPECT_EQ(&rgb16.convertTo(rgb8), &rgb8);
    EXPECT_EQ(rgb8.getSamples()[0], 255);
    EXPECT_EQ(rgb8.getSamples()[1], 0);
    EXPECT_EQ(rgb8.getSamples()[2], 1);
}

// Registration on one thread while others look transformers up and run them: the
// factories that the registration frees must never be in use by a lookup.
TEST_F(Registry, RegistrationWhileOthersConvertIsSafe)
{
    std::atomic<bool> stop{false};
    std::thread registrar([&] {
        for (int32_t i = 0; i < 300; ++i)
            TransformerRegistry::registerDefaults();
        stop = true;
    });
    std::vector<std::thread> readers;
    std::atomic<int32_t> failures{0};
    for (int32_t r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            const PixelProperties from = propertiesOf(kCMYK, kUint8), to = propertiesOf(kRGB, kUint8);
            uint8_t in[4] = {0, 0, 0, 0}, out[3] = {};
            // The body runs at least once even if the registrar has already finished, and continue
            // jumps to the check of stop, so a failed lookup cannot keep a reader looping.
            do {
                std::unique_ptr<PixelTransformer> t(TransformerRegistry::findTransformer(to, from));
                if (!t) {
                    ++failures;
                    continue;
                }
                t->setSource(in, Dimensions(1, 1), 4, from);
                t->setDestination(out, Dimensions(1, 1), 3, to);
                t->transform();
                if (out[0] != 253)
                    ++failures;
            } while (!stop);
        });
    // The registrar sets stop as its last act, which lets the readers end; the counts are compared
    // once all threads are joined.
    registrar.join();
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(TransformerFactory::liveCount(), 11);
}

}  // namespace
