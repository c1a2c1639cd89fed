/*
 * Reads the fixed-size trailer from the end of a file into a Trailer and offers the range check
 * its users apply to the offsets found there. The entries are copied as they stand, so each user
 * must pass them through insideFile before reading.
 */
#include "formats/raster/kg4/kg4_trailer.h"

#include <array>
#include <cstring>

namespace PixaFormats {

namespace {

constexpr uint8_t kKg4Signature[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x1A, 0x1A, 0x55, 0x64, 0x73, 0x82, 0x43, 0x4A};

}  // namespace

double doubleAt(const uint8_t* p)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | p[i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TrailerRead readTrailer(const FileHandle& file, Trailer& trailer)
{
    trailer = {};
    trailer.fileSize = file.size();
    std::array<uint8_t, kTrailerBytes> bytes;
    if (trailer.fileSize <= kTrailerBytes ||
        !file.readExactly(trailer.fileSize - kTrailerBytes, bytes.data(), bytes.size()) ||
        std::memcmp(bytes.data(), kKg4Signature, sizeof kKg4Signature) != 0)
        return TrailerRead::kNone;
    // Set before the directory is judged, so callers can tell the format even when kDamaged comes
    // back.
    trailer.formatNumber = int16At(bytes.data() + 26);
    trailer.declaredEntries = int16At(bytes.data() + 22);
    if (trailer.declaredEntries < 0 || trailer.declaredEntries > kMostDirectoryEntries)
        return TrailerRead::kDamaged;
    // Entries take 16 bytes from byte 24, so the 20th ends at 24 + 16 * 20 = 344, the trailer's
    // last byte.
    for (int i = 0; i < trailer.declaredEntries; ++i) {
        const uint8_t* entry = bytes.data() + 24 + 16 * i;
        trailer.entries.push_back({int16At(entry), int16At(entry + 6), int32At(entry + 8), int32At(entry + 12)});
    }
    return TrailerRead::kRead;
}

bool insideFile(const Trailer& trailer, int64_t offset, int64_t count)
{
    return offset >= 0 && count >= 0 && offset + count <= trailer.fileSize;
}

}  // namespace PixaFormats
