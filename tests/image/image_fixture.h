#pragma once
// What the image tests share: a session of their own in a temporary folder, pixels of
// any width in packed rows, a reference picture held in memory beside the tiled image,
// and the eight read orientations worked out on that reference.

#include "imaging/core/image/image.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/session/session.h"
#include "imaging/core/values/exceptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ImageTest {

using Pixa::DataModelAttributes;
using PixelType = DataModelAttributes::PixelType;

// A session over a paging volume in a folder that goes with the test.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pixa::destroySession();
        std::string pattern = (std::filesystem::temp_directory_path() / "vexi-image-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        const std::string volume = m_folder + "/TevImageTest";
        session = Pixa::createSession(
            Pixa::FileSpecifier(Pixa::AsciiStringBuffer(volume.c_str()), Pixa::FileSpecifier::kPath), 0);
        session->setMemoryLimit(51200);
    }
    void TearDown() override
    {
        Pixa::destroySession();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    Pixa::PIXASession* session = nullptr;

private:
    std::string m_folder;
};

// The tiled representation of a handle that holds one.
inline Pixa::TiledImage& tiledOf(const Pixa::Image& image)
{
    return *dynamic_cast<Pixa::TiledImage*>(Pixa::Image::rep(image));
}

inline int bitsOf(PixelType type)
{
    return DataModelAttributes::bitsPerPixel(type);
}

inline uint64_t maskOf(int bits)
{
    return bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
}

// Pixel x of a packed row (one bit: most significant bit first; wider: native order).
inline uint64_t pixelAt(const unsigned char* row, int x, int bits)
{
    if (bits == 1)
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    uint64_t value = 0;
    const int bytes = bits / 8;
    for (int b = bytes - 1; b >= 0; --b)
        value = value << 8 | row[size_t(x) * bytes + b];
    return value;
}

inline void setPixel(unsigned char* row, int x, int bits, uint64_t value)
{
    if (bits == 1) {
        const auto mask = static_cast<unsigned char>(0x80 >> (x & 7));
        row[x >> 3] = static_cast<unsigned char>((value & 1) ? row[x >> 3] | mask : row[x >> 3] & ~mask);
        return;
    }
    const int bytes = bits / 8;
    for (int b = 0; b < bytes; ++b)
        row[size_t(x) * bytes + b] = static_cast<unsigned char>(value >> (8 * b));
}

// A picture held pixel by pixel: the expected contents of an image.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint64_t> pixels;

    Picture() = default;
    Picture(int w, int h, uint64_t fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    uint64_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint64_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    bool operator==(const Picture&) const = default;
};

// A value for every position that differs between neighbours at every width.
inline uint64_t patternAt(int x, int y, int bits)
{
    uint64_t v = uint64_t(x) * 0x9E3779B97F4A7C15ull ^ uint64_t(y) * 0xC2B2AE3D27D4EB4Full;
    v ^= v >> 29;
    return v & maskOf(bits);
}

// The region (x, y, w, h) of picture as a read in that orientation delivers it.
Picture orientedRegion(const Picture& picture, int x, int y, int w, int h, int orientation);

// Every row the provider has, unpacked.
Picture readAll(Pixa::RowProviderInterface& rows, int bits);

// Writes the pattern into every tile whose index is not skipped, some tile rows whole with
// writeTiles and the others tile by tile; returns the picture the image then holds (the
// clear value in the tiles left out).
Picture writePattern(Pixa::TiledImage& image, uint64_t clearValue, bool (*skip)(int tileRow, int tileColumn));

// Rows given from a picture, to build images from.
class PictureRows : public Pixa::RowProviderInterface {
public:
    PictureRows(const Pixa::DataModel& model, Picture picture);
    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override { return m_picture.height - m_next; }
    Pixa::Size size() override { return {m_picture.width, m_picture.height}; }
    const Pixa::DataModel* dataModel() override { return m_model.get(); }
    bool hasSpans() override { return false; }
    bool getNextSpan(int& start, int& length) override;
    void reset() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() override;
    bool isValid() override { return true; }

private:
    std::unique_ptr<Pixa::DataModel> m_model;
    Picture m_picture;
    int m_next = 0;
};

}  // namespace ImageTest
