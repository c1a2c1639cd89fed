#pragma once
// Waiting in tests for something another thread brings about. Tests never count on how
// long a thread takes: they wait for the condition itself, with a limit so generous that
// only a fault reaches it.

#include <chrono>
#include <thread>

namespace PixaTest {

// Polls condition until it holds; false when it still does not after limit.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::minutes(1))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace PixaTest
