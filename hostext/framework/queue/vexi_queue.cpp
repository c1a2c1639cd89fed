#include "hostext/framework/queue/vexi_queue.h"

#include "hostext/framework/utils/open_object_p.h"

VexiQueueId::VexiQueueId(DrRxClass* objectType, Callback callback, const DrDbObjectId& objectId, int32_t data)
    : m_data(data), m_objectType(objectType), m_objectId(objectId), m_callback(callback)
{
}

VexiQueueId::~VexiQueueId() = default;

bool VexiQueueId::operator==(const VexiQueueId& other) const
{
    return m_position == other.m_position && m_objectType == other.m_objectType && m_objectId == other.m_objectId &&
           m_callback == other.m_callback;
}

VexiQueue::VexiQueue(int maxRetry) : m_maxRetry(maxRetry) {}

VexiQueue::~VexiQueue() = default;

void VexiQueue::add(VexiQueueId entry)
{
    entry.m_position = m_position;
    entry.m_retries = 0;
    m_entries.append(entry);
    m_position = m_entries.length();
}

void VexiQueue::append(const VexiQueueId& entry)
{
    if (allowAdd(entry))
        add(entry);
}

VexiQueueId VexiQueue::append(VexiQueueId::Callback callback, const DrDbObjectId& objectId, int32_t data)
{
    DrRxClass* cls = hostext::classOfObject(objectId);
    if (!allowAdd(cls))
        return VexiQueueId();
    add(VexiQueueId(cls, callback, objectId, data));
    return m_entries.last();
}

int VexiQueue::process()
{
    const int count = m_entries.length();
    DrArray<int> finished(0, 8);
    int done = 0;
    // Entries are reached by index, and their id and data copied before the call: a
    // callback that breaks the rule and changes the queue must not leave the walk on freed
    // or missing entries.
    for (int i = 0; i < count && i < m_entries.length(); ++i) {
        const VexiQueueId::Callback callback = m_entries[i].m_callback;
        if (!callback) {
            finished.append(i);
            continue;
        }
        const DrDbObjectId id = m_entries[i].m_objectId;
        const int32_t data = m_entries[i].m_data;
        if (callback(id, data)) {
            ++done;
            finished.append(i);
        } else if (i < m_entries.length()) {
            const int retries = ++m_entries[i].m_retries;
            if (m_maxRetry != -1 && retries >= m_maxRetry)
                finished.append(i);
        }
    }
    for (int k = finished.length() - 1; k >= 0; --k) {
        const int index = finished[k];
        if (index >= m_entries.length())
            continue;
        m_entries.removeAt(index);
        m_position = index;
    }
    return done;
}

bool VexiQueue::currentId(VexiQueueId& entry) const
{
    if (m_entries.isEmpty())
        return false;
    entry = m_entries.first();
    return true;
}

void VexiQueue::remove(const VexiQueueId& entry) { m_entries.remove(entry); }

void VexiQueue::removeEntries(const DrDbDatabase* db)
{
    for (int i = m_entries.length() - 1; i >= 0; --i)
        if (m_entries[i].m_objectId.database() == db)
            m_entries.removeAt(i);
}

void VexiQueue::empty() { m_entries.removeAll(); }

void VexiQueue::reset()
{
    m_entries.removeAll();
    m_barred.removeAll();
    m_position = 0;
    m_addEnabled = true;
}

void VexiQueue::enableAdd(const DrRxClass* cls)
{
    if (!cls)
        m_addEnabled = true;
    else
        m_barred.remove(const_cast<DrRxClass*>(cls));
}

void VexiQueue::disableAdd(const DrRxClass* cls)
{
    if (!cls)
        m_addEnabled = false;
    else if (!m_barred.contains(const_cast<DrRxClass*>(cls)))
        m_barred.append(const_cast<DrRxClass*>(cls));
}

bool VexiQueue::allowAdd(const DrRxClass* cls) const
{
    return m_addEnabled && !m_barred.contains(const_cast<DrRxClass*>(cls));
}

bool VexiQueue::allowAdd(const VexiQueueId& entry) const { return allowAdd(entry.m_objectType); }
