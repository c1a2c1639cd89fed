#pragma once
// What the module shows of the host's statuses, as a test expects to see it: message 14006
// on the command line, message 14081 in an alert box, and the texts of the boxes shown.
#include "host/drdb/output.h"
#include "tests/hostext/hostext_fixture.h"

#include <string>
#include <vector>

namespace hostexttest {

inline std::string hostError(Drft::ErrorStatus status) { return expectedMessage(14006, {drftErrorStatusText(status)}); }

inline std::string hostAlert(Drft::ErrorStatus status)
{
    return expectedMessage(14081, {drftErrorStatusText(status), std::to_string(int(status))});
}

inline std::vector<std::string> boxTexts()
{
    std::vector<std::string> texts;
    for (const platform::MessageBoxRecord& box : platform::shownMessageBoxes())
        texts.push_back(box.text);
    return texts;
}

}  // namespace hostexttest
