#pragma once
// The 344-byte trailer that KG4 and RLC files end with: a signature and a directory of up
// to 20 entries pointing at the file's records. Everything read from it is checked
// against the file before it is used.

#include "formats/framework/export.h"
#include "formats/framework/file_handle.h"

#include <cstdint>
#include <vector>

namespace PixaFormats {

constexpr int64_t kTrailerBytes = 344;
constexpr int kMostDirectoryEntries = 20;
constexpr int kKg4FormatNumber = 5;
constexpr int kRlcFormatNumber = 2;
// Record sizes the directory points at.
constexpr int64_t kParameterRecordBytes = 208;
constexpr int64_t kReferenceRecordBytes = 200;
constexpr int64_t kStripTableBytes = 1032;
constexpr int64_t kEditRecordBytes = 168;
constexpr int kMostStrips = 256;

struct TrailerEntry {
    int16_t type;
    int16_t items;   // raster-edit records
    int32_t offset;  // of the entry's data
    int32_t length;  // of the data, or a value
};

struct Trailer {
    int64_t fileSize = 0;
    int formatNumber = 0;
    int declaredEntries = 0;
    std::vector<TrailerEntry> entries;  // as declared, at most 20
};

enum class TrailerRead {
    kNone,     // no trailer: a short file, or no signature
    kDamaged,  // a signature, but a directory the file cannot hold
    kRead,
};

TEV_FORMATS_API TrailerRead readTrailer(const FileHandle& file, Trailer& trailer);
// Whether count bytes at offset lie inside the file.
TEV_FORMATS_API bool insideFile(const Trailer& trailer, int64_t offset, int64_t count);

inline int16_t int16At(const uint8_t* p)
{
    return int16_t(p[0] | p[1] << 8);
}
inline int32_t int32At(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
TEV_FORMATS_API double doubleAt(const uint8_t* p);
inline uint16_t bigEndian16At(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

}  // namespace PixaFormats
