#pragma once
// The progress callbacks of the object enabler. Long imaging operations report rows to
// the session's callback; the hub installs its proxy there, which hands each report to the
// handler a caller installed and keeps the user able to stop the work with Escape. The
// handlers turn reports into the host's progress meters or its preview progress function.

#include "enabler/export.h"
#include "imaging/core/services/progress_callback_interface.h"

#include <cstdint>

class ImagingServices;

class VEXI_ENABLER_API ProgressHandlerProxy : public Pixa::ProgressCallbackInterface {
public:
    // The proxy belongs to the hub it serves.
    explicit ProgressHandlerProxy(ImagingServices* hub);
    ~ProgressHandlerProxy() override;

    // The installed handler's answer, false as well when an Escape key was pending; the
    // thread's pending keyboard messages are taken out of its queue either way.
    bool onProcessRow(int row, int numberOfRows) override;

private:
    ImagingServices* m_hub;
};

// A host progress meter for image processing. All handlers share one meter: a report with
// a positive row starts it with as many steps as reports of that stride fit the rows.
class VEXI_ENABLER_API ImageProcessProgressHandler : public Pixa::ProgressCallbackInterface {
public:
    ImageProcessProgressHandler();
    ~ImageProcessProgressHandler() override;
    void reset();
    bool onProcessRow(int row, int numberOfRows) override;

private:
    bool m_active = false;
};

// Forwards the rows that remain to the progress function of the host's imaging services
// (taken when the handler is made), for thumbnails and previews; a non-zero answer of the
// function stops the operation.
class VEXI_ENABLER_API PreviewProgressHandler : public Pixa::ProgressCallbackInterface {
public:
    using ProgressFunction = int (*)(int);

    PreviewProgressHandler();
    ~PreviewProgressHandler() override;
    void reset();
    bool onProcessRow(int row, int numberOfRows) override;

private:
    ProgressFunction m_function = nullptr;
    int32_t m_threshold = 0;
    bool m_active = false;
};

// A host meter of 100 steps for image loading, counted down from a countdown of its user.
class VEXI_ENABLER_API ImageLoadProgressHandler : public Pixa::ProgressCallbackInterface {
public:
    ImageLoadProgressHandler();
    ~ImageLoadProgressHandler() override;
    bool onProcessRow(int row, int numberOfRows) override;

private:
    int32_t m_started = 0;
    int32_t m_countdown = 0;
};
