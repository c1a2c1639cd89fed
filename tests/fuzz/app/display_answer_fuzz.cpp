// The display's check of an answer against its request, over any request size and answer
// fields, with a row buffer exactly as large as the answer says: nothing past it is read.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/app/display.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    struct Head {
        std::int32_t minX, minY, maxX, maxY, organization, status, rowBytes;
        std::uint32_t bufferBytes;
        std::int16_t failed, cancelled;
        std::int32_t x0, y0;
    } head;
    if (size < sizeof head)
        return 0;
    std::memcpy(&head, data, sizeof head);
    data += sizeof head;
    size -= sizeof head;
    // The answer's buffer holds what the fuzzer gives, and the answer says so, up to the
    // size it claims; a claim past the bytes given is cut to them.
    std::vector<std::uint8_t> rows(data, data + size);
    DrGiRequestScanLines request;
    request.pixelMinX = head.minX % 64;
    request.pixelMinY = head.minY % 64;
    request.pixelMaxX = head.maxX % 64;
    request.pixelMaxY = head.maxY % 64;
    request.organization = DrGiImageOrg(head.organization);
    DrGiSentScanLines answer;
    answer.status = head.status;
    answer.rowBytes = head.rowBytes;
    const std::uint32_t claimed = head.bufferBytes > rows.size() ? std::uint32_t(rows.size()) : head.bufferBytes;
    answer.bufferBytes = std::int32_t(claimed);
    answer.failed = head.failed;
    answer.cancelled = head.cancelled;
    answer.pixelBuffer = rows.empty() ? nullptr : new std::uint8_t[claimed ? claimed : 1];
    if (answer.pixelBuffer && claimed)
        std::memcpy(answer.pixelBuffer, rows.data(), claimed);
    Canvas canvas(16, 16);
    std::string error;
    composite(canvas, head.x0 % 32, head.y0 % 32, request, &answer, error);
    delete[] answer.pixelBuffer;
    return 0;
}
