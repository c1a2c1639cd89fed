#pragma once
// Working memory for the library's jobs, from one budget shared by the whole process.
// A job is a unit of work that needs a band of tiles in memory at once (a row composer
// or a tile decomposer); it runs on its caller's thread. The manager grants memory in
// 16384-byte blocks, scales a request down under pressure, and makes a job wait when
// the budget is spent until another job leaves.

#include "imaging/core/export.h"
#include "imaging/core/paging/id_registry.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
class Event;
}

namespace Pixa {

class JobManager;

// The memory a job holds: units of bytesPerUnit bytes each from address on.
struct JobGrant {
    int32_t units = 0;
    int32_t bytesPerUnit = 0;
    unsigned char* address = nullptr;
};

class TEV_IMAGING_API Job {
public:
    Job();
    // Leaves the manager, which takes back any memory the job holds.
    virtual ~Job();
    // Bytes of one unit; a multiple of 16384 (a tile of the tile jobs).
    virtual int bytesPerUnit() = 0;
    // counts[1] is the number of units the job wants to hold at once.
    virtual void getUnitCounts(int counts[2]) = 0;
    virtual void getPosition(int& position, int& total) = 0;

    void setJobManager(JobManager* manager);
    int32_t id() const { return m_id; }
    // Blocks until the manager grants memory; a job that holds a grant gets it again.
    const JobGrant& acquireMemory();
    void releaseMemory();

    // For the job manager: the job's key, and the grant it gives.
    void setId(int32_t id) { m_id = id; }
    void setGrant(const JobGrant& grant);
    const JobGrant& grant() const { return m_grant; }

private:
    JobManager* m_manager = nullptr;
    JobGrant m_grant;
    intptr_t m_grantedAddress = 0;
    int32_t m_grantedUnits = 0;
    int32_t m_id = 0;
};

// Memory kept outside the jobs that one budget bounds together with theirs (the
// paging system's resident pages): the manager counts it as in use, and asks for it back
// before a job would get less than it wants or wait.
class TEV_IMAGING_API BudgetSharer {
public:
    virtual ~BudgetSharer();
    // Bytes held now. Called under the manager's locks: it must take none the sharer
    // holds while it calls the manager.
    virtual int64_t bytesHeld() const = 0;
    // Holds no more than bytes from now on. Called without the manager's locks.
    virtual void shrinkTo(int64_t bytes) = 0;
};

class TEV_IMAGING_API JobManager {
public:
    virtual ~JobManager();
    virtual void setMemoryLimit(int kilobytes) = 0;
    virtual int getMemoryLimit() = 0;
    virtual void addJob(Job* job) = 0;
    virtual void removeJob(Job* job) = 0;
    virtual void acquireMemory(Job* job) = 0;
    virtual void releaseMemory(Job* job) = 0;
};

class MemoryBlockStore;

class TEV_IMAGING_API WindowsJobManager : public JobManager {
public:
    static constexpr int kBlockBytes = 16384;

    WindowsJobManager();
    ~WindowsJobManager() override;

    // The budget in kilobytes: above the physical memory means what is available now; 0
    // or less means a share of what is available, from 24 to 10240; at least 24.
    void setMemoryLimit(int kilobytes) override;
    int getMemoryLimit() override;
    void addJob(Job* job) override;
    void removeJob(Job* job) override;
    void acquireMemory(Job* job) override;
    // A grant stays with its job until the job leaves.
    void releaseMemory(Job* job) override;

    // The budget bounds what sharer holds as well as the grants; null ends that. The
    // sharer stays until it is replaced or the manager goes.
    void shareBudget(BudgetSharer* sharer);
    // Bytes of the budget that the grants leave: what the sharer may hold.
    int64_t bytesLeftToShare() const;

    int32_t budgetBlocks() const;
    int32_t lowMarkBlocks() const;
    int32_t blocksInUse() const;
    int waitingJobs() const;

private:
    struct JobRecord {
        Job* job = nullptr;
        unsigned char* address = nullptr;
        int64_t bytes = 0;
        int32_t bytesPerUnit = 0;
        int32_t unitsGranted = 0;
        int32_t unitsWanted = 0;
        int32_t holder = 0;  // the thread the grant went to
        std::shared_ptr<platform::Event> wakeUp;  // set while the job waits
    };

    // One pass of the grant rules under the store mutex; null when nothing was granted.
    unsigned char* tryGrant(int32_t wanted, int32_t blocksPerUnit, int64_t& attempt, int32_t& units,
                            uint32_t& releasesSeen);
    // Under the table mutex: whether a job other than job holds a grant on this thread.
    bool threadHoldsGrant(const Job* job);
    // Under the table mutex.
    void wakeFirstWaiting();

    // Under the store mutex: blocks of grants and of the sharer's memory.
    int64_t blocksCounted() const;
    // Asks the sharer for memory back when what it holds keeps attempt blocks from
    // fitting below the low mark; false when it holds nothing that would help.
    bool reclaimFromSharer(int64_t attempt);

    int32_t m_budget = 0;
    int32_t m_lowMark = 0;
    std::atomic<BudgetSharer*> m_sharer{nullptr};

    // The job table. Never held together with the store mutex.
    mutable std::mutex m_tableMutex;
    IdRegistry<JobRecord> m_jobs;
    std::deque<int32_t> m_waiting;  // ids, longest waiting first
    // Waiting jobs that may still be woken, one after the other, by the last removal:
    // a woken job that cannot use the memory hands the wake-up on.
    size_t m_wakeUpsLeft = 0;

    mutable std::mutex m_storeMutex;
    std::unique_ptr<MemoryBlockStore> m_blocks;
    // Grows whenever blocks are returned; a job that failed to get memory and sees it
    // changed tries again instead of waiting for a wake-up that has already gone.
    std::atomic<uint32_t> m_releases{0};
};

}  // namespace Pixa
