#pragma once
// The session as the image classes need it: images live in its paging system, so there
// is no image without one.

#include "imaging/core/session/session.h"
#include "imaging/core/values/exceptions.h"

namespace Pixa {

inline PIXASession& imageSession()
{
    PIXASession* session = PIXASession::current();
    if (!session)
        throwPixa<SystemException>("Invalid Page Volume", 2);
    return *session;
}

}  // namespace Pixa
