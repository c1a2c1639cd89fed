#pragma once
// The root of the MFC classes: objects deleted through a base pointer.

#include "platform/export.h"

class VEXI_PLATFORM_API CObject {
public:
    virtual ~CObject();

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};
