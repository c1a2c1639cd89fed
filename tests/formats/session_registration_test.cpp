// The codec library's codecs registered with the imaging session, as the object enabler
// does at start-up.

#include "formats/framework/module_functions.h"
#include "formats_test_util.h"
#include "imaging/core/session/session.h"

#include <gtest/gtest.h>

using formats_test::pathSpecifier;
using formats_test::TemporaryFolder;
using formats_test::writeFile;

namespace {

// Registers the codecs of getFormatCodec with a new imaging session and checks what the session
// then hands out: the same 17 codecs in the same order, and no codec for a file that none of them
// recognizes. The session works in the fixture's temporary folder.
class SessionRegistration : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The session holds pointers to the codecs, so it is destroyed before they are released.
        // This also runs after a failed ASSERT, so the next test starts without this session.
        Pixa::destroySession();
        releaseFormatCodecs(-1);
    }
    TemporaryFolder m_folder;
};

TEST_F(SessionRegistration, EveryCodecIsRegisteredInTableOrder)
{
    Pixa::PIXASettingsInterface* session = Pixa::createSession(m_folder.path().c_str());
    ASSERT_NE(session, nullptr);
    for (int i = 0; i < getFormatCodecCount(); ++i) {
        ASSERT_TRUE(session->isCompatible(getFormatCodecApiVersion(i))) << i;
        EXPECT_TRUE(session->registerCodec(getFormatCodec(i))) << i;
    }
    ASSERT_EQ(session->codecCount(), 17);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(session->codec(i), getFormatCodec(i)) << i;
}

TEST_F(SessionRegistration, NoRegisteredCodecClaimsAFileYet)
{
    Pixa::createSession(m_folder.path().c_str());
    Pixa::PIXASession* session = Pixa::PIXASession::current();
    ASSERT_NE(session, nullptr);
    for (int i = 0; i < getFormatCodecCount(); ++i)
        session->registerCodec(getFormatCodec(i));
    // The two BMP signature bytes with nothing after them are not enough to be claimed.
    writeFile(m_folder.file("a.bmp"), "BM");
    Pixa::ImageFormatCodec* codec = nullptr;
    EXPECT_EQ(session->findCodec(pathSpecifier(m_folder.file("a.bmp")), codec), 2);
    EXPECT_EQ(codec, nullptr);
}

}  // namespace
