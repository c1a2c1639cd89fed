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
#include "tests/support/fixture_files.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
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
        session = Pixa::createSession(PixaTest::fileSpecifierOf(m_folder.file("TevImageTest")), 0);
        session->setMemoryLimit(51200);
    }
    void TearDown() override { Pixa::destroySession(); }

    Pixa::PIXASession* session = nullptr;

private:
    PixaTest::TemporaryFolder m_folder;
};

// A data model to test with: every basic width, with a tile size that gives images of a
// few tiles in each direction, and a clear value that differs from zero.
struct ModelCase {
    const char* name;
    std::function<Pixa::DataModel*()> makeModel;
    DataModelAttributes::TileSize tileSize;
    Pixa::Size imageSize;
    uint64_t clearValue;
};

inline std::ostream& operator<<(std::ostream& out, const ModelCase& c)
{
    return out << c.name;
}

const std::vector<ModelCase>& modelCases();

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

// Where pixel `pixel` of row `row` of a read in that orientation lies in the image, for
// a region at (x, y) of w by h pixels; a paste in the same orientation puts it there.
Pixa::Offset orientedPosition(int x, int y, int w, int h, int orientation, int row, int pixel);

// The region (x, y, w, h) of picture as a read in that orientation delivers it.
Picture orientedRegion(const Picture& picture, int x, int y, int w, int h, int orientation);

// Where the provider's rows first differ from that region of the picture as a read in
// the orientation delivers it (or their size does); empty when they are the same. Large
// reads are compared as they are read, with no picture made of either.
std::string differenceFromOriented(Pixa::RowProviderInterface& rows, int bits, const Picture& picture, int x, int y,
                                   int w, int h, int orientation);

// Every row the provider has, unpacked.
Picture readAll(Pixa::RowProviderInterface& rows, int bits);

// The whole image, read in an orientation.
Picture readImage(Pixa::ImageRep& image, int orientation = 4);

inline std::string messageOf(const Pixa::PIXAException& e)
{
    return static_cast<const char*>(e.getMessage().data());
}

// Writes the pattern into every tile whose index is not skipped, some tile rows whole with
// writeTiles and the others tile by tile; returns the picture the image then holds (the
// clear value in the tiles left out).
Picture writePattern(Pixa::TiledImage& image, uint64_t clearValue, bool (*skip)(int tileRow, int tileColumn));

// The spans (start, length) of each row of a source.
using RowSpans = std::vector<std::vector<std::pair<int, int>>>;

// What a source that is gone left behind.
struct RowsWatch {
    bool deleted = false;
    int rowsLeft = -1;
};

// Rows given from a picture, to build images from and to paste; with spans, only the
// pixels inside them count. Reports to *watch when it goes.
class PictureRows : public Pixa::RowProviderInterface {
public:
    PictureRows(const Pixa::DataModel& model, Picture picture, RowSpans spans = {}, RowsWatch* watch = nullptr);
    ~PictureRows() override;
    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override { return m_picture.height - m_next; }
    Pixa::Size size() override { return {m_picture.width, m_picture.height}; }
    const Pixa::DataModel* dataModel() override { return m_model.get(); }
    bool hasSpans() override { return !m_spans.empty(); }
    bool getNextSpan(int& start, int& length) override;
    void reset() override {}
    int numSpans() override;
    int bytesPerRow() override;
    bool isValid() override { return true; }

private:
    std::unique_ptr<Pixa::DataModel> m_model;
    Picture m_picture;
    RowSpans m_spans;
    RowsWatch* m_watch;
    int m_next = 0;
    size_t m_nextSpan = 0;
};

// The pixels a picture pasted at (x, y) in a read orientation 0..7 covers: source row i,
// pixel j lands at the position the orientation gives; inSpan, when given, tells which
// source pixels count.
void placeOriented(Picture& image, const Picture& source, int x, int y, int orientation,
                   const std::function<bool(int row, int pixel)>& inSpan = nullptr);

// The session's progress callback while it lives: records every call and answers with
// the next of answers (true once they run out).
class RecordedProgress : public Pixa::ProgressCallbackInterface {
public:
    RecordedProgress(Pixa::PIXASession& session, std::vector<bool> answers = {});
    ~RecordedProgress() override;
    bool onProcessRow(int done, int total) override;

    std::vector<std::pair<int, int>> calls;

private:
    Pixa::PIXASession& m_session;
    std::vector<bool> m_answers;
};

}  // namespace ImageTest
