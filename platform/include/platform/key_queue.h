#pragma once
// The calling thread's message queue, as far as the host modules use it: posting
// messages to it and taking them out by range, without a window system behind it. Each
// thread has its own queue.

#include "platform/export.h"
#include "platform/win_types.h"

#include <cstddef>

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// Keyboard messages: WM_KEYFIRST (0x100) to WM_KEYLAST (0x109).
constexpr UINT WM_KEYFIRST = 0x100;
constexpr UINT WM_KEYDOWN = 0x100;
constexpr UINT WM_KEYUP = 0x101;
constexpr UINT WM_CHAR = 0x102;
constexpr UINT WM_KEYLAST = 0x109;
constexpr WPARAM VK_ESCAPE = 27;

constexpr UINT PM_NOREMOVE = 0x0;
constexpr UINT PM_REMOVE = 0x1;
constexpr UINT PM_NOYIELD = 0x2;

// Posts a message to the calling thread's queue (the owner window is kept, not used).
VEXI_PLATFORM_API BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The oldest message of the thread in [first, last] (both 0: any), removed with
// PM_REMOVE; FALSE when there is none. Messages outside the range stay queued.
VEXI_PLATFORM_API BOOL PeekMessageA(MSG* out, HWND window, UINT first, UINT last, UINT remove);

namespace platform {

// Test hooks: the number of messages the calling thread has queued; emptying it.
VEXI_PLATFORM_API size_t queuedMessageCount();
VEXI_PLATFORM_API void clearMessageQueue();

}  // namespace platform
