#pragma once
// Work on drawing objects that cannot be done at once (typically because the object is open
// elsewhere during a notification): each entry names an object and a callback to run on it
// later. The owner runs the queue at a quiet moment; entries whose callback succeeds leave
// it, failing ones are run again on later runs up to a retry limit. Classes of objects can
// be barred from the queue. The queue in use is made and owned by the product's main module.
#include "host/base/dr_array.h"
#include "host/drdb/object_id.h"
#include "hostext/export.h"

#include <cstdint>

class DrDbDatabase;
class DrRxClass;

class VEXI_IB_API VexiQueueId {
public:
    // The work: true when it is done.
    using Callback = bool (*)(const DrDbObjectId& id, int32_t data);

    VexiQueueId() = default;
    VexiQueueId(DrRxClass* objectType, Callback callback, const DrDbObjectId& objectId, int32_t data);
    VexiQueueId(const VexiQueueId&) = default;
    VexiQueueId& operator=(const VexiQueueId&) = default;
    virtual ~VexiQueueId();

    DrDbObjectId objectId() const { return m_objectId; }
    int32_t data() const { return m_data; }
    // The object's class when it was queued; null when it could not be opened.
    DrRxClass* objectType() const { return m_objectType; }
    // The same place in the queue, class, object and callback; the data and the retries
    // are not compared.
    bool operator==(const VexiQueueId& other) const;
    bool operator!=(const VexiQueueId& other) const { return !(*this == other); }

private:
    friend class VexiQueue;
    int m_position = 0;
    int m_retries = 0;
    int32_t m_data = 0;
    DrRxClass* m_objectType = nullptr;
    DrDbObjectId m_objectId;
    Callback m_callback = nullptr;
};

class VEXI_IB_API VexiQueue {
public:
    // -1: failing entries are retried for ever.
    explicit VexiQueue(int maxRetry);
    VexiQueue(const VexiQueue&) = delete;
    VexiQueue& operator=(const VexiQueue&) = delete;
    virtual ~VexiQueue();

    int maxRetry() const { return m_maxRetry; }
    void setMaxRetry(int maxRetry) { m_maxRetry = maxRetry; }
    int length() const { return m_entries.length(); }

    // Queues a copy of the entry when its class may be queued.
    void append(const VexiQueueId& entry);
    // Queues the callback for the object when the object's class may be queued (an object
    // that cannot be opened has none); the new entry, or an all-zero one when nothing was
    // queued.
    VexiQueueId append(VexiQueueId::Callback callback, const DrDbObjectId& objectId, int32_t data);
    // Runs every entry's callback once, in queue order: done entries leave, failing ones
    // count a retry and leave when the retries reach the limit, entries without a callback
    // leave. The number of callbacks that answered true. A callback must not change the
    // queue it runs from.
    int process();
    // The first entry; false for an empty queue.
    bool currentId(VexiQueueId& entry) const;
    // Removes the first entry equal to this one.
    void remove(const VexiQueueId& entry);
    // Removes every entry whose object belongs to the drawing.
    void removeEntries(const DrDbDatabase* db);
    void empty();
    // Empty, no class barred, adding enabled, the position counter back at 0.
    void reset();
    // Null: adding is enabled again. A class: no longer barred.
    void enableAdd(const DrRxClass* cls);
    // Null: nothing may be added. A class: its objects may not be added.
    void disableAdd(const DrRxClass* cls);

private:
    bool allowAdd(const DrRxClass* cls) const;
    bool allowAdd(const VexiQueueId& entry) const;
    void add(VexiQueueId entry);

    int m_position = 0;
    int m_maxRetry;
    bool m_addEnabled = true;
    DrArray<DrRxClass*> m_barred{0, 8};
    DrArray<VexiQueueId> m_entries{0, 8};
};
