#pragma once
// The base of every generation 3 tool: initialised once, and the two callbacks through
// which long work reports its progress and asks whether to stop.

#include <cstdint>

namespace Nimbrel {

class Mg3ProgressCallback {
public:
    virtual ~Mg3ProgressCallback() = default;
    // The fraction done, 0 to 1; a non-zero status ends the work with it.
    virtual int32_t progress(float fraction) = 0;
};

class Mg3InterruptCallback {
public:
    virtual ~Mg3InterruptCallback() = default;
    // Non-zero asks the work to stop.
    virtual int32_t interrupted() = 0;
};

class Mg3Tool {
public:
    Mg3Tool() = default;
    Mg3Tool(const Mg3Tool&) = delete;
    Mg3Tool& operator=(const Mg3Tool&) = delete;
    virtual ~Mg3Tool();

    // Neither callback is owned.
    virtual void setProgressCallback(Mg3ProgressCallback* callback) { m_progress = callback; }
    virtual void setInterruptCallback(Mg3InterruptCallback* callback) { m_interrupt = callback; }

    // 2010 the second time; derived tools call it first when they initialise.
    int32_t initialize();
    bool isInitialized() const { return m_initialized; }
    Mg3ProgressCallback* getProgressCallback() const { return m_progress; }
    Mg3InterruptCallback* getInterruptCallback() const { return m_interrupt; }

    // The callback's answer, 0 without one.
    int32_t reportProgress(float fraction) const;
    int32_t checkInterrupt() const;

private:
    bool m_initialized = false;
    Mg3ProgressCallback* m_progress = nullptr;
    Mg3InterruptCallback* m_interrupt = nullptr;
};

}  // namespace Nimbrel
