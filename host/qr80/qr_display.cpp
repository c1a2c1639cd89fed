// The images kept for the displays running.
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "host/qr80/qr80.h"
#include "host/qr80/qr_engine_p.h"
#include "host/qr80/qr_factories.h"

namespace {

// A table's entries as bytes, past its count zero.
using TableKey = std::array<std::uint8_t, 256 * sizeof(CsRgb8)>;

struct Displays {
    std::mutex lock;
    int running = 0;
    std::map<const void*, QrImg> kept;
    // Images tabled for the displays, by the pixels they were made from and the table; each
    // holds a handle of its source, so that those pixels stay as they were.
    std::map<std::pair<const void*, TableKey>, std::pair<QrImg, QrImg>> tabled;
};

Displays& displays()
{
    static auto* made = new Displays;
    return *made;
}

}  // namespace

QrDisplayRun::QrDisplayRun()
{
    Displays& d = displays();
    const std::lock_guard<std::mutex> hold(d.lock);
    ++d.running;
}

QrDisplayRun::~QrDisplayRun()
{
    Displays& d = displays();
    std::map<const void*, QrImg> going;
    std::map<std::pair<const void*, TableKey>, std::pair<QrImg, QrImg>> tabledGoing;
    {
        const std::lock_guard<std::mutex> hold(d.lock);
        if (--d.running == 0) {
            going.swap(d.kept);
            tabledGoing.swap(d.tabled);
        }
    }
    // The images go outside the lock: their filters may read other images as they go.
}

bool qrDisplayRunning()
{
    Displays& d = displays();
    const std::lock_guard<std::mutex> hold(d.lock);
    return d.running > 0;
}

QrImg* qrKeptImage(const void* key)
{
    Displays& d = displays();
    const std::lock_guard<std::mutex> hold(d.lock);
    const auto found = d.running > 0 ? d.kept.find(key) : d.kept.end();
    return found == d.kept.end() ? nullptr : new (std::nothrow) QrImg(found->second);
}

void qrKeepImage(const void* key, const QrImg& image)
{
    Displays& d = displays();
    QrImg replaced;
    const std::lock_guard<std::mutex> hold(d.lock);
    if (d.running <= 0 || image.isNull())
        return;
    QrImg& slot = d.kept[key];
    replaced = slot;
    slot = image;
    qr80::keepForDisplay(image);
}

void qrForgetImage(const void* key)
{
    Displays& d = displays();
    QrImg going;
    std::vector<std::pair<QrImg, QrImg>> tabledGoing;
    const std::lock_guard<std::mutex> hold(d.lock);
    const auto found = d.kept.find(key);
    if (found == d.kept.end())
        return;
    going = found->second;
    d.kept.erase(found);
    // What was tabled of its pixels goes with it: each holds a handle of the image.
    const void* pixels = qr80::sharedPixelsOf(going);
    for (auto table = d.tabled.begin(); table != d.tabled.end();) {
        if (table->first.first == pixels) {
            tabledGoing.push_back(std::move(table->second));
            table = d.tabled.erase(table);
        } else {
            ++table;
        }
    }
}

QrImg* qrTabledImage(const QrImg& image, const CsRgb8* table, std::int32_t count)
{
    if (image.isNull() || !table || count < 1 || count > 256)
        return nullptr;
    TableKey entries{};
    std::memcpy(entries.data(), table, size_t(count) * sizeof(CsRgb8));
    const std::pair<const void*, TableKey> key{qr80::sharedPixelsOf(image), entries};
    Displays& d = displays();
    {
        const std::lock_guard<std::mutex> hold(d.lock);
        if (d.running > 0)
            if (const auto found = d.tabled.find(key); found != d.tabled.end())
                return new (std::nothrow) QrImg(found->second.second);
    }
    Qrf* rows = image.reader(qrSizeFull, qrOffsetOrigin);
    Qrf* tabled = rows ? newQrfLut32(rows, table, count) : nullptr;
    if (!tabled) {
        delete rows;
        return nullptr;
    }
    QrImg* made = qrImgRepConstructor3(tabled, qrSizeAny, 0);
    if (!made)
        return nullptr;
    const std::lock_guard<std::mutex> hold(d.lock);
    if (d.running > 0) {
        d.tabled[key] = {image, *made};
        qr80::keepForDisplay(*made);
    }
    return made;
}
