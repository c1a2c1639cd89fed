#pragma once
// What the codec benchmarks share: the test picture's samples, and every row of a file
// pulled through a codec's row iterator as the imaging library pulls them.

#include "imaging/core/codec/format_codec.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Smooth ramps with noisy squares: compressible, but not trivially.
inline uint8_t rampsAndNoiseAt(int x, int y, int c)
{
    uint32_t h = uint32_t(x * 4 + c) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return (x / 64 + y / 48) % 5 == 0 ? uint8_t(h) : uint8_t((x + 3 * y + 50 * c) / 8);
}

// Reads every row of a frame through its row iterator, handing each to the check when one
// is given; the number of rows, 0 when the frame gives none.
inline int readEveryRow(Pixa::ReadImageFileFrameInterface* frame,
                        const std::function<void(const uint8_t*, size_t)>& eachRow = {})
{
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame ? frame->createRowIterator() : nullptr);
    if (!rows)
        return 0;
    Pixa::DataBuffer row(rows->bytesPerRow());
    rows->start();
    for (int y = 0; y < rows->numRows(); ++y) {
        rows->readRow(row);
        if (eachRow)
            eachRow(row.data(), size_t(rows->bytesPerRow()));
        if (y + 1 < rows->numRows())
            rows->nextRow();
    }
    rows->finish();
    benchmark::DoNotOptimize(row.data());
    return rows->numRows();
}

// Reads every row of the file's first frame through the codec; the number of rows, 0 when
// the file gives none.
inline int readEveryRow(Pixa::ImageFormatCodec& codec, const std::string& path)
{
    std::unique_ptr<Pixa::ReadImageFileInterface> file(
        codec.openForRead(Pixa::FileSpecifier(Pixa::AsciiStringBuffer(path.c_str()), 0)));
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file ? file->openFrame(0) : nullptr);
    return readEveryRow(frame.get());
}

// The check after the timed runs: every row of the frame read once more, its first bytes
// compared with those expected fills in for the row number. False when the frame gives no
// rows, another number of them, or a row that differs.
inline bool everyRowIs(Pixa::ReadImageFileFrameInterface* frame, int count, size_t bytes,
                       const std::function<void(int, uint8_t*)>& expected)
{
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame ? frame->createRowIterator() : nullptr);
    if (!rows || rows->numRows() != count || size_t(rows->bytesPerRow()) < bytes)
        return false;
    Pixa::DataBuffer row(rows->bytesPerRow());
    std::vector<uint8_t> wanted(bytes);
    bool same = true;
    rows->start();
    for (int y = 0; y < count && same; ++y) {
        rows->readRow(row);
        expected(y, wanted.data());
        same = std::memcmp(row.data(), wanted.data(), bytes) == 0;
        if (y + 1 < count)
            rows->nextRow();
    }
    rows->finish();
    return same;
}

// The same for the file's first frame, read through the codec.
inline bool everyRowIs(Pixa::ImageFormatCodec& codec, const std::string& path, int count, size_t bytes,
                       const std::function<void(int, uint8_t*)>& expected)
{
    std::unique_ptr<Pixa::ReadImageFileInterface> file(
        codec.openForRead(Pixa::FileSpecifier(Pixa::AsciiStringBuffer(path.c_str()), 0)));
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file ? file->openFrame(0) : nullptr);
    return everyRowIs(frame.get(), count, bytes, expected);
}
