// The older transparency-colour object's records, as a drawing file or an exchange text
// holds them. Whatever the input, a read ends with a status and no fault, and a drawing
// record that reads writes back the bytes it consumed.
//
// Input: a byte choosing the filer (even: drawing file, odd: exchange text), then the
// record: a drawing filer's items as they are, or exchange groups, each a byte choosing the
// group code, then its value (texts a length byte and the bytes, integers four bytes).
#include "hostext/raster/objects/db_color.h"

#include "host/drdb/filer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr short kGroups[] = {100, 70, 340, 90, 330, 5, 1};

void drawingRecord(const std::uint8_t* data, size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    DrDbDwgMemoryFiler in(DrDb::kFileFiler);
    in.setBytes(bytes);
    VexiDbColor color;
    if (color.dwgInFields(&in) != Drft::eOk)
        return;
    DrDbDwgMemoryFiler out(DrDb::kFileFiler);
    if (color.dwgOutFields(&out) != Drft::eOk)
        std::abort();
    const std::vector<std::uint8_t>& again = out.bytes();
    if (again.size() > bytes.size() || !std::equal(again.begin(), again.end(), bytes.begin()))
        std::abort();
}

void exchangeRecord(const std::uint8_t* data, size_t size)
{
    DrDbDxfMemoryFiler filer;
    size_t at = 0;
    while (at < size) {
        const short code = kGroups[data[at++] % (sizeof kGroups / sizeof kGroups[0])];
        DrDbDxfMemoryFiler::Item item{};
        item.code = code;
        if (code == 100 || code == 1) {
            size_t length = 0;
            if (at < size) {
                length = data[at];
                ++at;
                length = std::min(length, size - at);
            }
            item.type = 5005;
            item.text.assign(reinterpret_cast<const char*>(data + at), length);
            at += length;
        } else {
            std::int32_t value = 0;
            for (int k = 0; k < 4 && at < size; ++k)
                value |= std::int32_t(data[at++]) << (8 * k);
            item.integer = code == 70 ? std::int16_t(value) : value;
            item.type = code == 70 ? 5003 : (code == 90 ? 5010 : 5006);
        }
        filer.appendItem(item);
    }
    filer.rewind();
    VexiDbColor color;
    color.dxfInFields(&filer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        drawingRecord(data + 1, size - 1);
    else
        exchangeRecord(data + 1, size - 1);
    return 0;
}
