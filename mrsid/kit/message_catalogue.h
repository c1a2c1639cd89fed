#pragma once
// The kit's status codes and the one catalogue that turns them into texts. A code holds
// its category in bits 24 to 27 and its entry in bits 0 to 15; the text begins with its
// own message number ("[4][2004]...") which does not follow the entry index.

#include <cstdint>

namespace Nimbrel {

constexpr uint32_t makeStatus(uint32_t category, uint32_t index)
{
    return category << 24 | index;
}

// The codes the kit raises itself, by what they say.
namespace Status {
constexpr uint32_t kFailure = makeStatus(1, 1);
constexpr uint32_t kOutOfMemory = makeStatus(1, 2);
constexpr uint32_t kNullPointer = makeStatus(1, 3);
constexpr uint32_t kInvalidArgument = makeStatus(1, 4);
constexpr uint32_t kInterrupt = makeStatus(1, 5);
constexpr uint32_t kMemoryAllocation = makeStatus(1, 93);
constexpr uint32_t kUnimplemented = makeStatus(1, 197);
constexpr uint32_t kUnimplementedDetail = makeStatus(1, 198);
constexpr uint32_t kUnimplementedAt = makeStatus(1, 200);
constexpr uint32_t kUnsupportedFeature = makeStatus(1, 201);
constexpr uint32_t kUnsupportedFeatureDetail = makeStatus(1, 202);
constexpr uint32_t kInvalidDataFormat = makeStatus(1, 203);
constexpr uint32_t kUnsupportedVersion = makeStatus(1, 205);
constexpr uint32_t kUnsupportedImageFormat = makeStatus(1, 206);
constexpr uint32_t kInvalidImageData = makeStatus(1, 207);
constexpr uint32_t kIOProblem = makeStatus(1, 208);
constexpr uint32_t kTempFileInDirectory = makeStatus(1, 225);
constexpr uint32_t kInvalidArgumentDetail = makeStatus(1, 332);
constexpr uint32_t kRectangleConstruction = makeStatus(1, 359);
constexpr uint32_t kNegativeDimensions = makeStatus(1, 360);
constexpr uint32_t kInvalidRectangle = makeStatus(1, 361);
constexpr uint32_t kNotSameZPlane = makeStatus(1, 362);
constexpr uint32_t kTemporaryFile = makeStatus(1, 387);
constexpr uint32_t kTempDirectoryMissing = makeStatus(1, 388);
constexpr uint32_t kIllegalSampleType = makeStatus(1, 391);
constexpr uint32_t kIncompatibleLutType = makeStatus(1, 392);
constexpr uint32_t kLutIndexOutOfBounds = makeStatus(1, 393);

constexpr uint32_t kCannotReadFile = makeStatus(4, 1);
constexpr uint32_t kCannotWriteFile = makeStatus(4, 2);
constexpr uint32_t kCannotOpenFile = makeStatus(4, 3);
constexpr uint32_t kCannotCloseFile = makeStatus(4, 5);
constexpr uint32_t kCannotFindFile = makeStatus(4, 6);
constexpr uint32_t kCannotReadStream = makeStatus(4, 7);
constexpr uint32_t kCannotWriteStream = makeStatus(4, 8);
constexpr uint32_t kUnknownName = makeStatus(4, 13);
constexpr uint32_t kErrorDeletingFile = makeStatus(4, 18);
constexpr uint32_t kInvalidProtocol = makeStatus(4, 20);
}  // namespace Status

class MessageCatalogue {
public:
    // The code's text, or null when its category has no table, the index lies past the
    // table or the entry is empty. The text is static: copy it or refer to it, never
    // free it.
    static const char* getText(uint32_t code);
};

}  // namespace Nimbrel
