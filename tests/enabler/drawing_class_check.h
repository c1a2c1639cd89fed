#pragma once
// The registration every drawing class of the enabler makes with the host: its names, the
// drawing-file versions, the proxy flags and the application that owns it.
#include <gtest/gtest.h>

#include "host/drdb/rx_object.h"

namespace enablertest {

inline void expectEnablerClass(const DrRxClass* cls, const char* name, const char* parent, const char* dxfName)
{
    ASSERT_NE(cls, nullptr) << name;
    EXPECT_STREQ(cls->name(), name);
    EXPECT_STREQ(cls->parentName(), parent);
    EXPECT_STREQ(cls->dxfName(), dxfName);
    EXPECT_STREQ(cls->appName(), "VEXIIB|Kestrova Gridmoor 2005");
    EXPECT_EQ(cls->dwgVersion(), 25);
    EXPECT_EQ(cls->maintenanceVersion(), 39);
    EXPECT_EQ(cls->proxyFlags(), 0x7F);
}

}  // namespace enablertest
