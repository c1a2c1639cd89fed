#pragma once
// Message boxes. There is no screen: a box is recorded (text, caption, style) and answers
// the next scripted answer, or, with none scripted, the button the style makes the
// default, as a user pressing Enter would.

#include "platform/export.h"
#include "platform/win_types.h"

#include <string>
#include <vector>

// Buttons (low four bits of the style).
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
// Icons.
constexpr UINT MB_ICONSTOP = 0x10;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
// Which button is the default.
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;

// Answers: the button pressed.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

VEXI_PLATFORM_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style);

namespace platform {

struct MessageBoxRecord {
    std::string text;
    std::string caption;
    UINT style = 0;
    int answer = 0;
};

// The answer a box of this style gives when nobody chooses: its default button.
VEXI_PLATFORM_API int defaultMessageBoxAnswer(UINT style);

// Test hooks: the boxes shown so far, oldest first; answers for the next boxes, used in
// order; forgetting both.
VEXI_PLATFORM_API std::vector<MessageBoxRecord> shownMessageBoxes();
VEXI_PLATFORM_API void scriptMessageBoxAnswers(const std::vector<int>& answers);
VEXI_PLATFORM_API void clearMessageBoxes();

}  // namespace platform
