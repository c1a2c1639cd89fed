/*
 * Answers message boxes without a screen: each call to MessageBoxA is recorded and answered at
 * once, from a queue of scripted answers or, when that is empty, with the style's default button.
 * The record and the queue are shared by the whole process under one lock.
 */
#include "platform/message_box.h"

#include <deque>
#include <mutex>

namespace platform {

namespace {

struct Boxes {
    std::mutex lock;
    std::vector<MessageBoxRecord> shown;
    std::deque<int> answers;
};

Boxes& boxes()
{
    static Boxes instance;
    return instance;
}

}  // namespace

// The lowest hex digit of style picks the button set and the third the default button, counted
// from 0: 0x104 is set 4, Yes and No, with button 1, so the answer is IDNO.
int defaultMessageBoxAnswer(UINT style)
{
    static const std::vector<int> kButtons[] = {
        {IDOK}, {IDOK, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO}, {IDRETRY, IDCANCEL}};
    const UINT set = style & 0xF;
    const std::vector<int>& buttons = set < std::size(kButtons) ? kButtons[set] : kButtons[0];
    const size_t chosen = (style & 0xF00) >> 8;
    // A default past the last button falls back to the first, as the system's does.
    return chosen < buttons.size() ? buttons[chosen] : buttons[0];
}

std::vector<MessageBoxRecord> shownMessageBoxes()
{
    std::lock_guard guard(boxes().lock);
    return boxes().shown;
}

void scriptMessageBoxAnswers(const std::vector<int>& answers)
{
    std::lock_guard guard(boxes().lock);
    boxes().answers.assign(answers.begin(), answers.end());
}

void clearMessageBoxes()
{
    std::lock_guard guard(boxes().lock);
    boxes().shown.clear();
    boxes().answers.clear();
}

}  // namespace platform

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT style)
{
    using namespace platform;
    std::lock_guard guard(boxes().lock);
    int answer = defaultMessageBoxAnswer(style);
    // A scripted answer is used as given, whether or not the box has such a button.
    if (!boxes().answers.empty()) {
        answer = boxes().answers.front();
        boxes().answers.pop_front();
    }
    // The system's caption for a box given none.
    boxes().shown.push_back({text ? text : "", caption ? caption : "Error", style, answer});
    return answer;
}
