/*
 * Passes the row reports of a running image operation on to whatever shows progress, and turns the
 * Escape key into a stop. The hub's proxy asks the installed handler first, then the keyboard, and
 * records the outcome in the hub. The other handlers draw on the host, through a progress meter or
 * its preview function. Meters sit in function-local statics, one per purpose, so the meter
 * handlers themselves hold only counters and flags.
 */
#include "enabler/services/progress_handlers.h"

#include "enabler/services/imaging_services.h"
#include "host/drdb/host_services.h"
#include "host/drpxsobj/raster_image_def.h"
#include "platform/key_queue.h"
#include "platform/modules.h"

#include <memory>

namespace {

constexpr int kProgressTextLength = 255;
constexpr UINT kProcessingText = 10022;
constexpr UINT kLoadingText = 10065;

// The host's meter text of a string id; empty when the host has none.
void loadHostText(UINT id, char (&text)[kProgressTextLength + 1])
{
    text[0] = '\0';
    LoadStringA(drdbResourceHandle(), id, text, kProgressTextLength);
    text[kProgressTextLength] = '\0';
}

DrHostProgressMeter* newHostMeter()
{
    return s_pServices ? s_pServices->newProgressMeter() : nullptr;
}

// The one meter of every ImageProcessProgressHandler, and the one of image loading; each
// goes when the host hands out another and at the end of the process.
std::unique_ptr<DrHostProgressMeter>& processMeter()
{
    static std::unique_ptr<DrHostProgressMeter> meter;
    return meter;
}

std::unique_ptr<DrHostProgressMeter>& loadMeter()
{
    static std::unique_ptr<DrHostProgressMeter> meter;
    return meter;
}

// Takes the meter the host hands out; the one held before goes unless it is the same.
DrHostProgressMeter* replaceMeter(std::unique_ptr<DrHostProgressMeter>& held)
{
    DrHostProgressMeter* fresh = newHostMeter();
    // Resetting a unique_ptr to the pointer it already holds would delete the meter and keep a
    // dangling address, so the same meter is left alone. A null from the host drops the held
    // meter, and callers must test the result.
    if (fresh != held.get()) {
        held.reset(fresh);
    }
    return held.get();
}

// Takes every pending keyboard message of the thread; true when one was an Escape key.
bool drainKeyboard()
{
    bool escape = false;
    MSG message;
    // Other keys are discarded as well, not dispatched, so typing during an operation is lost.
    // Character messages count too, since the Escape character has the same value, 27, as
    // VK_ESCAPE.
    while (PeekMessageA(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE | PM_NOYIELD))
        if (message.wParam == VK_ESCAPE)
            escape = true;
    return escape;
}

}  // namespace

ProgressHandlerProxy::ProgressHandlerProxy(ImagingServices* hub) : m_hub(hub) {}

ProgressHandlerProxy::~ProgressHandlerProxy() = default;

bool ProgressHandlerProxy::onProcessRow(int row, int numberOfRows)
{
    Pixa::ProgressCallbackInterface* handler = m_hub ? m_hub->progressHandler() : nullptr;
    if (!handler)
        return true;
    bool go = handler->onProcessRow(row, numberOfRows);
    // The keyboard is looked at only when the handler agreed to go on. The hub's flag is written
    // either way, so a later positive answer clears an earlier stop.
    if (go && drainKeyboard())
        go = false;
    m_hub->setUserAbort(go ? 0 : 1);
    return go;
}

ImageProcessProgressHandler::ImageProcessProgressHandler() = default;

ImageProcessProgressHandler::~ImageProcessProgressHandler() = default;

void ImageProcessProgressHandler::reset()
{
    m_active = false;
}

bool ImageProcessProgressHandler::onProcessRow(int row, int numberOfRows)
{
    // Fetched on each report, since another handler may have replaced the shared meter in between.
    DrHostProgressMeter* meter = processMeter().get();
    if (m_active) {
        if (numberOfRows - row > 0) {
            if (meter)
                meter->step();
        } else {
            if (meter)
                meter->stop();
            m_active = false;
        }
    } else if (numberOfRows > 0 && row > 0) {
        m_active = true;
        char text[kProgressTextLength + 1];
        loadHostText(kProcessingText, text);
        meter = replaceMeter(processMeter());
        if (meter) {
            // A first report at row 50 of 1000 gives 20 steps. A report at row 0 starts nothing,
            // which also keeps this division from a zero divisor.
            meter->setLimit(numberOfRows / row);
            meter->start(text);
        }
    }
    return true;
}

PreviewProgressHandler::PreviewProgressHandler()
{
    if (RasterImageDefImp::ImagingServices* host = RasterImageDefImp::getImagingServices()) {
        m_function = host->setProgressFunction(nullptr);
        host->setProgressFunction(m_function);
    }
}

PreviewProgressHandler::~PreviewProgressHandler() = default;

void PreviewProgressHandler::reset()
{
    m_threshold = 0;
    m_active = false;
}

bool PreviewProgressHandler::onProcessRow(int row, int numberOfRows)
{
    const int remaining = numberOfRows - row - 1;
    if (!m_function)
        return true;
    // Forwarding begins with the first report that leaves rows over and lasts until reset. With 10
    // rows, row 0 sends 9 and row 9 sends 0; a report at row 10 sends a closing 0 whose answer is
    // ignored.
    if (remaining > m_threshold)
        m_active = true;
    if (!m_active)
        return true;
    if (row < numberOfRows)
        return m_function(remaining) == 0;
    m_function(0);
    return true;
}

ImageLoadProgressHandler::ImageLoadProgressHandler() = default;

ImageLoadProgressHandler::~ImageLoadProgressHandler() = default;

bool ImageLoadProgressHandler::onProcessRow(int, int)
{
    --m_countdown;
    DrHostProgressMeter* meter = loadMeter().get();
    if (m_started <= m_countdown) {
        m_started = m_countdown + 1;
        char text[kProgressTextLength + 1];
        loadHostText(kLoadingText, text);
        meter = replaceMeter(loadMeter());
        if (meter) {
            meter->setLimit(100);
            meter->start(text);
        }
    } else if (m_countdown != 0) {
        // Nothing steps before a meter was obtained.
        if (meter)
            meter->step();
    } else {
        if (meter)
            meter->stop();
        --m_countdown;
        m_started = 0;
    }
    return true;
}
