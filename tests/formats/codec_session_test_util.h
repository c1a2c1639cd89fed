#pragma once
// Tests that read files through the imaging library's session, as a program does: a
// session in a folder of its own with every codec of the library registered.

#include "formats/framework/module_functions.h"
#include "formats_test_util.h"
#include "imaging/core/session/session.h"

#include <gtest/gtest.h>

namespace formats_test {

class CodecSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Pixa::createSession(m_folder.path().c_str()), nullptr);
        for (int i = 0; i < getFormatCodecCount(); ++i)
            Pixa::PIXASession::current()->registerCodec(getFormatCodec(i));
    }
    void TearDown() override
    {
        Pixa::destroySession();
        releaseFormatCodecs(-1);
    }

    TemporaryFolder m_folder;
};

}  // namespace formats_test
