/*
 * Keeps a table of simulated windows, each just a rectangle and a show state. makeWindow() enters
 * one and returns its number as the handle, the query calls look that number up, and
 * DestroyWindow() removes it. Each call holds the table's mutex throughout its access. Handles are
 * never dereferenced, so a stale or made-up one is simply not found.
 */
#include "platform/window.h"

#include <cstdint>
#include <limits>
#include <map>
#include <mutex>

namespace {

struct Window {
    RECT normal;
    INT show;
};

// Handles count up and are never reused, so that a destroyed window's handle stays invalid.
struct Windows {
    std::mutex lock;
    std::map<uintptr_t, Window> live;
    // Starts at 1 so that no window gets the null handle.
    uintptr_t next = 1;
};

Windows& windows()
{
    static Windows instance;
    return instance;
}

uintptr_t handleNumber(HWND window) { return reinterpret_cast<uintptr_t>(window); }

}  // namespace

BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement)
{
    std::lock_guard guard(windows().lock);
    const auto found = windows().live.find(handleNumber(window));
    if (found == windows().live.end()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The caller must fill in length beforehand. The handle is tested first, so its error wins
    // when both are wrong.
    if (!placement || placement->length != sizeof(WINDOWPLACEMENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    placement->flags = 0;
    placement->showCmd = static_cast<UINT>(found->second.show);
    placement->ptMinPosition = POINT{-1, -1};
    placement->ptMaxPosition = POINT{-1, -1};
    placement->rcNormalPosition = found->second.normal;
    return TRUE;
}

BOOL IsZoomed(HWND window)
{
    std::lock_guard guard(windows().lock);
    const auto found = windows().live.find(handleNumber(window));
    // An unknown handle answers FALSE without setting an error.
    return found != windows().live.end() && found->second.show == SW_SHOWMAXIMIZED;
}

BOOL IsWindow(HWND window)
{
    std::lock_guard guard(windows().lock);
    return windows().live.count(handleNumber(window)) != 0;
}

BOOL DestroyWindow(HWND window)
{
    std::lock_guard guard(windows().lock);
    // Destroying the same window twice fails the second time.
    if (windows().live.erase(handleNumber(window)) == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

namespace platform {

HWND makeWindow(LONG x, LONG y, LONG width, LONG height, INT show)
{
    constexpr int64_t kLargest = std::numeric_limits<LONG>::max();
    // The sums are made in 64 bits so the test itself cannot overflow; once it passes, the right
    // and bottom edges below fit a LONG. Refused input uses up no handle.
    if (width < 0 || height < 0 || int64_t(x) + width > kLargest || int64_t(y) + height > kLargest ||
        show < SW_HIDE || show > SW_SHOWMAXIMIZED)
        return nullptr;
    std::lock_guard guard(windows().lock);
    const uintptr_t number = windows().next++;
    windows().live[number] = Window{RECT{x, y, x + width, y + height}, show};
    return reinterpret_cast<HWND>(number);
}

}  // namespace platform
