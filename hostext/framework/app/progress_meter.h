#pragma once
// The progress display the product's main module offers for long edits. One replaceable
// object per process; the default shows nothing, is never cancelled and answers as if no
// such display were present.
#include "hostext/export.h"
#include "kernel/draw/error_code.h"

class VEXI_IB_API VexiHostApplicationProgressMeter {
public:
    // The kind of meter; the callers' codes pass through to the replacement.
    enum MeterType : int {};

    VexiHostApplicationProgressMeter() = default;
    VexiHostApplicationProgressMeter(const VexiHostApplicationProgressMeter&) = delete;
    VexiHostApplicationProgressMeter& operator=(const VexiHostApplicationProgressMeter&) = delete;

    virtual void setCallbackFunction(bool (*callback)(int));
    virtual VexErrorCode setUseDrftProgressMeter(bool use);
    virtual bool useDrftProgressMeter();
    // True when the user cancelled; the default never starts anything.
    virtual bool start(MeterType type, const char* text, int steps);
    virtual bool end();
    // The destructor's place is the last of the interface's operations.
    virtual ~VexiHostApplicationProgressMeter();

    // start with an empty text.
    bool start(MeterType type, int steps) { return start(type, "", steps); }

    // The current object; null before create.
    static VexiHostApplicationProgressMeter* service();
    // Makes the default object unless there is one.
    static void create();
    static void destroy();
    // Deletes the current object and installs the given one (a fresh default for null),
    // which the singleton then owns; 0.
    static VexErrorCode setService(VexiHostApplicationProgressMeter* meter);

    static VexiHostApplicationProgressMeter* mpThis;
};
