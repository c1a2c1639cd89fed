#pragma once

#include "imaging/core/services/progress_callback_interface.h"
#include "imaging/core/session/session.h"

namespace VexiEdit {

// The session's progress callback, read without changing it: the session only offers a
// swap.
inline Pixa::ProgressCallbackInterface* currentProgress()
{
    Pixa::PIXASettingsInterface* session = Pixa::getSession();
    if (!session)
        return nullptr;
    Pixa::ProgressCallbackInterface* progress = session->setProgressCallback(nullptr);
    session->setProgressCallback(progress);
    return progress;
}

}  // namespace VexiEdit
