// The images kept for the displays running.
#include <map>
#include <mutex>
#include <new>

#include "host/qr80/qr80.h"
#include "host/qr80/qr_engine_p.h"

namespace {

struct Displays {
    std::mutex lock;
    int running = 0;
    std::map<const void*, QrImg> kept;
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
    {
        const std::lock_guard<std::mutex> hold(d.lock);
        if (--d.running == 0)
            going.swap(d.kept);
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
    const std::lock_guard<std::mutex> hold(d.lock);
    if (const auto found = d.kept.find(key); found != d.kept.end()) {
        going = found->second;
        d.kept.erase(found);
    }
}
