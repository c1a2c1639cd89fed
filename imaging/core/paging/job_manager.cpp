#include "imaging/core/paging/job_manager.h"

#include "imaging/core/paging/memory_block_store_p.h"
#include "platform/memory.h"
#include "platform/sync.h"

#include <algorithm>
#include <limits>

namespace Pixa {

// ---- Job -------------------------------------------------------------------------------

Job::Job() = default;

Job::~Job()
{
    if (m_manager)
        m_manager->removeJob(this);
}

void Job::setJobManager(JobManager* manager)
{
    m_manager = manager;
}

const JobGrant& Job::acquireMemory()
{
    if (m_manager)
        m_manager->acquireMemory(this);
    return m_grant;
}

void Job::releaseMemory()
{
    if (m_manager)
        m_manager->releaseMemory(this);
}

void Job::setGrant(const JobGrant& grant)
{
    m_grant = grant;
    m_grantedAddress = reinterpret_cast<intptr_t>(grant.address);
    m_grantedUnits = grant.units;
}

JobManager::~JobManager() = default;

BudgetSharer::~BudgetSharer() = default;

// ---- WindowsJobManager -----------------------------------------------------------------

namespace {

constexpr int64_t kMinimumKilobytes = 24;
constexpr int64_t kDefaultMaximumKilobytes = 10240;
// The default budget is the available memory in bytes over this.
constexpr uint64_t kDefaultShareDivisor = 4048;
// Budgets stay within what getMemoryLimit can answer in an int.
constexpr int64_t kMaximumKilobytes = std::numeric_limits<int32_t>::max() - 15;
constexpr double kLowMarkShare = 0.75;

}  // namespace

WindowsJobManager::WindowsJobManager() : m_blocks(std::make_unique<MemoryBlockStore>())
{
    setMemoryLimit(0);
}

WindowsJobManager::~WindowsJobManager() = default;

void WindowsJobManager::setMemoryLimit(int kilobytes)
{
    const platform::MemoryStatus memory = platform::memoryStatus();
    const auto available = static_cast<int64_t>(std::min<uint64_t>(memory.availablePhysical / 1024, kMaximumKilobytes));
    int64_t k = kilobytes;
    if (k > 0 && static_cast<uint64_t>(k) > memory.totalPhysical / 1024)
        k = available;
    if (k <= 0)
        k = std::clamp(static_cast<int64_t>(memory.availablePhysical / kDefaultShareDivisor), kMinimumKilobytes,
                       kDefaultMaximumKilobytes);
    else if (k < kMinimumKilobytes)
        k = kMinimumKilobytes;
    k = std::min(k, kMaximumKilobytes);

    std::lock_guard store(m_storeMutex);
    m_budget = static_cast<int32_t>((k + 15) / 16);
    m_lowMark = static_cast<int32_t>(kLowMarkShare * m_budget);
    m_blocks->reserve(m_budget);
}

int WindowsJobManager::getMemoryLimit()
{
    std::lock_guard store(m_storeMutex);
    return m_budget * 16;
}

void WindowsJobManager::addJob(Job* job)
{
    int counts[2] = {0, 0};
    job->getUnitCounts(counts);
    JobRecord record;
    record.job = job;
    record.bytesPerUnit = job->bytesPerUnit();
    record.unitsWanted = counts[1];
    std::lock_guard table(m_tableMutex);
    job->setId(m_jobs.add(record));
}

void WindowsJobManager::acquireMemory(Job* job)
{
    int32_t wanted;
    int32_t bytesPerUnit;
    {
        std::lock_guard table(m_tableMutex);
        const JobRecord* record = m_jobs.find(job->id());
        if (!record)
            return;
        if (record->unitsGranted > 0) {
            job->setGrant({record->unitsGranted, record->bytesPerUnit, record->address});
            return;
        }
        wanted = std::max(record->unitsWanted, 1);
        bytesPerUnit = record->bytesPerUnit;
    }
    // A unit that is not a whole number of blocks gets the next whole number, so the
    // job never writes past its grant.
    const auto blocksPerUnit = static_cast<int32_t>(
        std::max<int64_t>((int64_t(bytesPerUnit) + kBlockBytes - 1) / kBlockBytes, 1));

    int64_t attempt = int64_t(wanted) * blocksPerUnit;
    int32_t units = 0;
    unsigned char* address = nullptr;
    bool holdsWakeUp = false;  // woken, and the wake-up neither used nor handed on
    reclaimFromSharer(attempt);
    for (;;) {
        uint32_t releasesSeen = 0;
        address = tryGrant(wanted, blocksPerUnit, attempt, units, releasesSeen);
        if (address)
            break;
        // Resident pages may have come back meanwhile; they never make a job wait.
        if (reclaimFromSharer(attempt))
            continue;
        std::shared_ptr<platform::Event> wakeUp;
        bool waitsForItself = false;
        {
            std::lock_guard table(m_tableMutex);
            if (m_releases.load() != releasesSeen)
                continue;  // memory came back after the pass: try again at once
            if (holdsWakeUp && m_wakeUpsLeft > 0) {
                --m_wakeUpsLeft;
                wakeFirstWaiting();
            }
            holdsWakeUp = false;
            // Grants stay until their jobs leave: memory this thread holds (a composer
            // feeding a decomposer, say) cannot come back while it waits.
            waitsForItself = threadHoldsGrant(job);
            if (!waitsForItself) {
                wakeUp = std::make_shared<platform::Event>(platform::Event::Reset::Manual, false);
                m_jobs.find(job->id())->wakeUp = wakeUp;
                m_waiting.push_back(job->id());
            }
        }
        if (waitsForItself) {
            // One unit beyond the budget, as for a job alone.
            {
                std::lock_guard store(m_storeMutex);
                address = m_blocks->grantAnyway(blocksPerUnit);
            }
            attempt = blocksPerUnit;
            units = 1;
            break;
        }
        wakeUp->wait();
        holdsWakeUp = true;
    }

    {
        std::lock_guard table(m_tableMutex);
        JobRecord* record = m_jobs.find(job->id());
        record->address = address;
        record->bytes = attempt * kBlockBytes;
        record->unitsGranted = units;
        record->holder = platform::currentThreadId();
    }
    job->setGrant({units, bytesPerUnit, address});
}

bool WindowsJobManager::threadHoldsGrant(const Job* job)
{
    const int32_t thread = platform::currentThreadId();
    for (int i = 0; i < m_jobs.count(); ++i) {
        const JobRecord* record = m_jobs.at(i);
        if (record->job != job && record->unitsGranted > 0 && record->holder == thread)
            return true;
    }
    return false;
}

// The rules of one pass: everything wanted while the store stays below the low mark;
// half of it while that fits the budget; one unit while that fits; one unit in any case
// when no job holds memory, so that a unit the budget cannot hold still gets served (and
// a sharer that cannot give its memory back makes no job wait for ever). Memory in use
// counts the sharer's.
// The tests use the attempt of the previous pass, the full request in the first.
unsigned char* WindowsJobManager::tryGrant(int32_t wanted, int32_t blocksPerUnit, int64_t& attempt,
                                           int32_t& units, uint32_t& releasesSeen)
{
    std::lock_guard store(m_storeMutex);
    releasesSeen = m_releases.load();
    const int64_t inUse = blocksCounted();
    int32_t asked;
    if (inUse + attempt < m_lowMark)
        asked = wanted;
    else if (wanted >= 2 && inUse + attempt / 2 < m_budget)
        asked = wanted / 2;
    else if (inUse + blocksPerUnit < m_budget || m_blocks->blocksInUse() == 0)
        asked = 1;
    else
        return nullptr;
    attempt = int64_t(asked) * blocksPerUnit;
    unsigned char* address = m_blocks->grant(attempt);
    if (!address && asked >= 2) {
        asked = 1;
        attempt = blocksPerUnit;
        address = m_blocks->grant(attempt);
    }
    units = asked;
    return address;
}

int64_t WindowsJobManager::blocksCounted() const
{
    const BudgetSharer* sharer = m_sharer.load(std::memory_order_acquire);
    const int64_t shared = sharer ? (sharer->bytesHeld() + kBlockBytes - 1) / kBlockBytes : 0;
    return m_blocks->blocksInUse() + shared;
}

bool WindowsJobManager::reclaimFromSharer(int64_t attempt)
{
    BudgetSharer* sharer = m_sharer.load(std::memory_order_acquire);
    if (!sharer)
        return false;
    const int64_t held = sharer->bytesHeld();
    int64_t room;
    {
        std::lock_guard store(m_storeMutex);
        // The whole request is granted while it stays below the low mark.
        room = (int64_t(m_lowMark) - m_blocks->blocksInUse() - attempt - 1) * kBlockBytes;
    }
    room = std::max<int64_t>(room, 0);
    if (held <= room)
        return false;
    sharer->shrinkTo(room);
    return sharer->bytesHeld() < held;
}

void WindowsJobManager::shareBudget(BudgetSharer* sharer)
{
    m_sharer.store(sharer, std::memory_order_release);
}

int64_t WindowsJobManager::bytesLeftToShare() const
{
    std::lock_guard store(m_storeMutex);
    return std::max<int64_t>(0, (int64_t(m_budget) - m_blocks->blocksInUse()) * kBlockBytes);
}

void WindowsJobManager::removeJob(Job* job)
{
    unsigned char* address;
    int64_t blocks;
    {
        std::lock_guard table(m_tableMutex);
        const JobRecord* record = m_jobs.find(job->id());
        if (!record)
            return;
        address = record->address;
        blocks = record->bytes / kBlockBytes;
        m_jobs.remove(job->id());
    }
    if (blocks > 0) {
        std::lock_guard store(m_storeMutex);
        m_blocks->release(address, blocks);
        ++m_releases;
    }
    std::lock_guard table(m_tableMutex);
    if (!m_waiting.empty()) {
        m_wakeUpsLeft = m_waiting.size() - 1;
        wakeFirstWaiting();
    }
}

void WindowsJobManager::wakeFirstWaiting()
{
    if (m_waiting.empty())
        return;
    JobRecord* record = m_jobs.find(m_waiting.front());
    m_waiting.pop_front();
    if (record && record->wakeUp) {
        record->wakeUp->set();
        record->wakeUp.reset();
    }
}

void WindowsJobManager::releaseMemory(Job*) {}

int32_t WindowsJobManager::budgetBlocks() const
{
    std::lock_guard store(m_storeMutex);
    return m_budget;
}

int32_t WindowsJobManager::lowMarkBlocks() const
{
    std::lock_guard store(m_storeMutex);
    return m_lowMark;
}

int32_t WindowsJobManager::blocksInUse() const
{
    std::lock_guard store(m_storeMutex);
    return static_cast<int32_t>(m_blocks->blocksInUse());
}

int WindowsJobManager::waitingJobs() const
{
    std::lock_guard table(m_tableMutex);
    return static_cast<int>(m_waiting.size());
}

}  // namespace Pixa
