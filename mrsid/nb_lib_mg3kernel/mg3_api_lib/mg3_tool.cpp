/*
 * Keeps the one-time initialisation flag and relays progress and interrupt questions to optional
 * callbacks; without a callback both answer success, so work simply runs on.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_tool.h"

#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

namespace Nimbrel {

namespace {
constexpr int32_t kAlreadyInitialised = Mg3Status::kNoHandler;  // 2010
}  // namespace

Mg3Tool::~Mg3Tool() = default;

int32_t Mg3Tool::initialize()
{
    if (m_initialized)
        return kAlreadyInitialised;
    // Nothing here clears the flag, so a tool cannot be initialised again.
    m_initialized = true;
    return Mg3Status::kSuccess;
}

int32_t Mg3Tool::reportProgress(float fraction) const
{
    return m_progress ? m_progress->progress(fraction) : Mg3Status::kSuccess;
}

int32_t Mg3Tool::checkInterrupt() const
{
    return m_interrupt ? m_interrupt->interrupted() : Mg3Status::kSuccess;
}

}  // namespace Nimbrel
