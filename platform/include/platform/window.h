#pragma once
// Windows, as far as the host modules keep their places in the registry. There is no
// screen: a window is a record of where it stands when shown normally (its position and
// size) and how it is shown. Tests make windows through the hook below; the modules only
// ask them where they are.

#include "platform/export.h"
#include "platform/mfc/gdi_types.h"
#include "platform/win_types.h"

// Show states, as a window's placement reports them.
constexpr INT SW_HIDE = 0;
constexpr INT SW_SHOWNORMAL = 1;
constexpr INT SW_SHOWMINIMIZED = 2;
constexpr INT SW_SHOWMAXIMIZED = 3;

// Placement flags: a minimised window comes back maximised.
constexpr UINT WPF_RESTORETOMAXIMIZED = 0x2;

// The window's placement: its show state, its normal-position rectangle, and minimised and
// maximised positions of (-1, -1), as for a window never moved there. FALSE, with the
// reason in GetLastError(), for a window that does not exist (ERROR_INVALID_WINDOW_HANDLE)
// or a placement whose length is not the record's size (ERROR_INVALID_PARAMETER).
VEXI_PLATFORM_API BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
// TRUE when the window exists and is maximised.
VEXI_PLATFORM_API BOOL IsZoomed(HWND window);
VEXI_PLATFORM_API BOOL IsWindow(HWND window);
// The window's handle is never valid again, not even for a window made later.
VEXI_PLATFORM_API BOOL DestroyWindow(HWND window);

constexpr LONG ERROR_INVALID_WINDOW_HANDLE = 1400;

namespace platform {

// Test hook: a window at (x, y) of the given size, shown as show says (SW_HIDE to
// SW_SHOWMAXIMIZED); null for a negative size, a rectangle past the coordinates' range or
// another show state.
VEXI_PLATFORM_API HWND makeWindow(LONG x, LONG y, LONG width, LONG height, INT show);

}  // namespace platform
