#pragma once
// The message of the kit exception an action throws, for tests that compare texts.

#include "mrsid/kit/exceptions.h"

#include <functional>
#include <string>

namespace KitTest {

inline std::string thrownBy(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Nimbrel::Exception& e) {
        return e.getMessage() ? e.getMessage() : "";
    }
    return "nothing thrown";
}

}  // namespace KitTest
