#pragma once
// The message of the kit exception an action throws, for comparing failure texts.

#include "mrsid/kit/exceptions.h"

#include <functional>
#include <string>

namespace Mg2Test {

inline std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Nimbrel::Exception& e) {
        return e.getMessage() ? e.getMessage() : "";
    }
    return "(nothing thrown)";
}

}  // namespace Mg2Test
