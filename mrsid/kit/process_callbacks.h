#pragma once
// How a long decode reports progress and learns that it must stop.

#include <cstdint>

namespace Nimbrel {

class NB_ProcessCallbacks {
public:
    virtual ~NB_ProcessCallbacks() = default;
    // Progress as a fraction from 0 to 1.
    virtual int32_t progress(float fraction) = 0;
    // True when the work in progress must stop.
    virtual bool isInterrupted() = 0;
};

// Calls the functions it was given; without them it reports nothing and never stops.
class NB_DefaultCallbacks : public NB_ProcessCallbacks {
public:
    using InterruptFunction = int32_t (*)();
    using ProgressFunction = int32_t (*)(float);

    void setInterruptFunction(InterruptFunction function) { m_interrupt = function; }
    void setProgressFunction(ProgressFunction function) { m_progress = function; }

    int32_t progress(float fraction) override { return m_progress ? m_progress(fraction) : 0; }
    bool isInterrupted() override { return m_interrupt && m_interrupt() != 0; }

private:
    InterruptFunction m_interrupt = nullptr;
    ProgressFunction m_progress = nullptr;
};

}  // namespace Nimbrel
