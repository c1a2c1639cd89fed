/*
 * Keeps a first-in, first-out message queue for each thread: posting appends to the calling
 * thread's own queue, and peeking scans that queue from the oldest message on.
 */
#include "platform/key_queue.h"

#include <deque>

namespace {

thread_local std::deque<MSG> t_queue;

}  // namespace

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    t_queue.push_back(MSG{window, message, wParam, lParam, 0, {0, 0}});
    return TRUE;
}

BOOL PeekMessageA(MSG* out, HWND, UINT first, UINT last, UINT remove)
{
    // A range of 0 to 0 means no filter; otherwise both ends belong to the range.
    const bool any = first == 0 && last == 0;
    for (auto it = t_queue.begin(); it != t_queue.end(); ++it) {
        if (!any && (it->message < first || it->message > last))
            continue;
        if (out)
            *out = *it;
        if (remove & PM_REMOVE)
            t_queue.erase(it);
        return TRUE;
    }
    return FALSE;
}

namespace platform {

size_t queuedMessageCount()
{
    return t_queue.size();
}

void clearMessageQueue()
{
    t_queue.clear();
}

}  // namespace platform
