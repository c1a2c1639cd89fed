#pragma once
// Pixels for the shear and rotation tests: small planes of gray levels or RGB words held
// in memory, handed to the filters as rows and read back from them.

#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/session/session.h"
#include "tests/pipeline/fake_rows.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace PixaTest {

// A session of its own for each test, over a scratch folder.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pixa::destroySession();
        Pixa::createSession(m_folder.path().c_str());
    }
    void TearDown() override { Pixa::destroySession(); }

    TemporaryFolder m_folder;
};

// Rows of pixels of pixelBytes bytes (1 gray, 4 RGB), packed.
struct Plane {
    int width = 0;
    int height = 0;
    int pixelBytes = 1;
    Bytes pixels;

    Plane() = default;
    Plane(int w, int h, int bytes) : width(w), height(h), pixelBytes(bytes), pixels(size_t(w) * size_t(h) * size_t(bytes), 0) {}

    uint8_t* at(int x, int y) { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(pixelBytes)]; }
    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(pixelBytes)]; }
    uint8_t gray(int x, int y) const { return *at(x, y); }
    uint32_t word(int x, int y) const
    {
        uint32_t v;
        std::memcpy(&v, at(x, y), 4);
        return v;
    }
    std::vector<Bytes> rows() const
    {
        std::vector<Bytes> out;
        for (int y = 0; y < height; ++y)
            out.emplace_back(at(0, y), at(0, y) + size_t(width) * size_t(pixelBytes));
        return out;
    }
    bool operator==(const Plane&) const = default;
};

// A plane of reproducible noise.
inline Plane noisePlane(int width, int height, int pixelBytes, uint32_t seed = 1)
{
    Plane p(width, height, pixelBytes);
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        uint32_t h = uint32_t(i) * 0x9E3779B1u ^ seed * 0x85EBCA77u;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        p.pixels[i] = uint8_t(h);
    }
    if (pixelBytes == 4)
        for (size_t i = 3; i < p.pixels.size(); i += 4)
            p.pixels[i] = 255;
    return p;
}

inline MemoryRows* rowsOfPlane(const Plane& plane)
{
    static const Pixa::RgbGrayModel gray;
    static const Pixa::RgbModel rgb(32);
    return new MemoryRows(plane.pixelBytes == 1 ? static_cast<const Pixa::DataModel&>(gray) : rgb, plane.width,
                          plane.rows());
}

// Every remaining row of the provider, as a plane of pixelBytes pixels.
inline Plane planeOf(Pixa::RowProviderInterface& provider, int pixelBytes)
{
    const Pixa::Size size = provider.size();
    Plane out(size.width, provider.rowsRemaining(), pixelBytes);
    Pixa::DataBuffer row(provider.bytesPerRow());
    for (int y = 0; y < out.height; ++y) {
        provider.getNextRow(row);
        std::memcpy(out.at(0, y), row.data(), size_t(size.width) * size_t(pixelBytes));
    }
    return out;
}

}  // namespace PixaTest
