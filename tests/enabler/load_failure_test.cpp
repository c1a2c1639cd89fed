// Why a definition's file did not load, kept beside the status the host gets: the name
// search found the file, and setSourceFileName answers 3 whether no codec reads it or its
// codec found it damaged; the reason tells the two apart, in the codec's words.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "enabler/override/load_failure.h"
#include "tests/enabler/override_fixture.h"
#include "tests/support/fixture_files.h"
#include "tests/support/pnm_test_codec.h"

namespace {

using overridetest::EnablerTest;

constexpr char kWords[] = "The header promises rows the file does not hold";

// PNM files pass its test; their frames cannot be opened.
class RefusingCodec : public PixaTest::PnmTestCodec {
public:
    using PixaTest::PnmTestCodec::openForRead;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier&, Pixa::FindFileInterface*) override
    {
        PixaTest::throwCodecError(kWords, PixaTest::kReadFailed);
    }
};

class LoadFailure : public EnablerTest {
protected:
    void SetUp() override
    {
        EnablerTest::SetUp();
        registerCodec(codec);
    }

    // Lives past the session, which the enabler's unload destroys.
    static inline RefusingCodec codec;
    PixaTest::TemporaryFolder folder;
};

TEST_F(LoadFailure, TheReasonGoesBesideTheStatus)
{
    const std::string pgm = "P5\n1 1\n255\n\x80";
    ASSERT_TRUE(PixaTest::writeFileBytes(folder.file("refused.pgm"), PixaTest::Bytes(pgm.begin(), pgm.end())));
    ASSERT_TRUE(PixaTest::writeFileBytes(folder.file("text.pgm"), {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}));
    struct Case {
        const char* file;
        Drft::ErrorStatus status;
        int failure;
        const char* words;
    } cases[] = {
        {"refused.pgm", Drft::eInvalidInput, kVexiPixaDamaged, kWords},
        {"text.pgm", Drft::eInvalidInput, kVexiPixaNoCodec, ""},
        {"missing.pgm", Drft::eFileAccessRefused, kVexiPixaFileNotFound, ""},
    };
    int made = 0;
    for (const Case& c : cases) {
        auto* definition = open<DrDbRasterImageDef>(addDefinition("d" + std::to_string(++made)), DrDb::kForWrite);
        ASSERT_NE(definition, nullptr);
        EXPECT_EQ(vexiPixaLoadFailure(definition, nullptr, 0), kVexiPixaNoFailure) << c.file;
        EXPECT_EQ(definition->setSourceFileName(folder.file(c.file).c_str()), c.status) << c.file;
        char words[64] = "left over";
        EXPECT_EQ(vexiPixaLoadFailure(definition, words, int(sizeof words)), c.failure) << c.file;
        EXPECT_STREQ(words, c.words) << c.file;
        // The words are cut to the room given, and end there.
        char room[8] = "xxxxxxx";
        vexiPixaLoadFailure(definition, room, int(sizeof room));
        EXPECT_EQ(std::string(room), std::string(c.words).substr(0, 7)) << c.file;
        definition->close();
    }
    EXPECT_EQ(vexiPixaLoadFailure(nullptr, nullptr, 0), kVexiPixaNoFailure);
}

}  // namespace
