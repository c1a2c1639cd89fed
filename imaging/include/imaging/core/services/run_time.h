#pragma once
// The library's window on the operating system: its two kinds of lock, hypot, assertion
// reports and the trace log. Everything in the library asks the session's run time for
// a lock instead of making one itself.

#include "imaging/core/export.h"
#include "platform/sync.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

namespace Pixa {

class TEV_IMAGING_API MutexLock {
public:
    virtual ~MutexLock();
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

// Any number of readers or one writer. Timeouts are in milliseconds, -1 without limit;
// an operation that times out returns false and holds nothing.
class TEV_IMAGING_API ReadManyWriteOneLock {
public:
    virtual ~ReadManyWriteOneLock();
    virtual bool lockRead(int timeout) = 0;
    virtual void unlockRead() = 0;
    virtual bool lockWrite(int timeout) = 0;
    virtual void unlockWrite() = 0;
};

class TEV_IMAGING_API RunTimeInterface {
public:
    virtual ~RunTimeInterface();
    virtual double hypot(const double& a, const double& b) = 0;
    virtual ReadManyWriteOneLock* createReadManyWriteOneLock() = 0;
    virtual MutexLock* createMutexLock() = 0;
    virtual void assertFailed(const char* expression, const char* file, int line) = 0;
    virtual void logThreadMessage(const char* text) = 0;
    virtual int reserved1(int32_t a, int32_t b) = 0;
    virtual int reserved2(int32_t a) = 0;
    virtual void reserved3(int32_t a, int32_t b, int32_t c, int32_t d) = 0;
    virtual bool isLoggingEnabled() = 0;
    virtual void logMessage(const char* text) = 0;
};

// A mutex its owner may take again; each take needs its own release.
class TEV_IMAGING_API WinMutexLock : public MutexLock {
public:
    ~WinMutexLock() override;
    void lock() override;
    void unlock() override;

private:
    platform::RecursiveMutex m_mutex;
};

// Readers share the resource: the first one in takes it, the last one out gives it
// back, and readers arriving while others read join them at once. Writers queue among
// themselves and then take the resource alone. A writer that is waiting for the
// resource keeps new first readers out, so writers are not starved by a stream of
// readers that never overlap.
class TEV_IMAGING_API WinReadWriteLock : public ReadManyWriteOneLock {
public:
    ~WinReadWriteLock() override;
    bool lockRead(int timeout) override;
    void unlockRead() override;
    bool lockWrite(int timeout) override;
    void unlockWrite() override;

private:
    template <class Pred>
    bool waitFor(std::unique_lock<std::mutex>& guard, int timeout, Pred ready);
    // Wakes the waiters, if there are any, to look at the state again.
    void wake();

    // The state beside the mutex, the condition behind: a lock taken and given back
    // while no one waits touches only the first of them (every tile's write takes one).
    std::mutex m_mutex;
    int32_t m_readers = 0;          // readers holding the lock
    int32_t m_waiting = 0;          // threads waiting on m_changed
    bool m_writerActive = false;    // a writer holds the resource
    bool m_writerQueued = false;    // a writer owns the writer turn and waits for readers
    std::condition_variable m_changed;
};

class TEV_IMAGING_API WindowsRunTime : public RunTimeInterface {
public:
    WindowsRunTime();
    ~WindowsRunTime() override;

    double hypot(const double& a, const double& b) override;
    ReadManyWriteOneLock* createReadManyWriteOneLock() override;
    MutexLock* createMutexLock() override;
    void assertFailed(const char* expression, const char* file, int line) override;
    void logThreadMessage(const char* text) override;
    int reserved1(int32_t a, int32_t b) override;
    int reserved2(int32_t a) override;
    void reserved3(int32_t a, int32_t b, int32_t c, int32_t d) override;
    bool isLoggingEnabled() override;
    void logMessage(const char* text) override;

    // The library opens no log of its own; an embedding program (or a test) hands one
    // over here. The run time takes ownership and closes it on destruction.
    void setLogStream(std::FILE* stream);

private:
    platform::CriticalSection m_logLock;
    std::FILE* m_logStream = nullptr;
};

}  // namespace Pixa
