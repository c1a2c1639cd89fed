/*
 * Tests the process-wide session from creation to destruction: its memory budget, where its first
 * paging volume goes, and the codecs, images, callbacks and settings it keeps. Because
 * createSession hands back an existing session unchanged, each test puts a SessionScope around its
 * work so that it starts and ends with none. Fake codecs, versions and finders record how the
 * session calls or deletes them. The volume files have no name in their folder, so openVolumes
 * finds them through the process's open descriptors.
 */
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/kernels/processor_features.h"
#include "imaging/core/paging/page_file_volume_p.h"
#include "imaging/core/paging/temp_paging_system.h"
#include "imaging/core/session/session.h"
#include "imaging/core/values/exceptions.h"
#include "platform_hooks.h"
#include "tests/support/fixture_files.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace Pixa;

namespace {

// Ends whatever session a test leaves behind.
struct SessionScope {
    // Destroying on entry matters as much as on exit, since createSession would otherwise return a
    // leftover session with its old settings. Either call may find no session to destroy.
    SessionScope() { destroySession(); }
    ~SessionScope() { destroySession(); }
};

// Points TMPDIR at a folder for the lifetime of the object, then puts the old state back. The
// optional keeps a variable that was unset apart from one that was set to an empty string.
struct TemporaryFolderVariable {
    explicit TemporaryFolderVariable(const std::string& folder)
    {
        // Copied into a string before setenv runs, because changing the variable may invalidate
        // the pointer getenv returned.
        if (const char* value = std::getenv("TMPDIR"))
            m_saved = value;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderVariable()
    {
        if (m_saved)
            setenv("TMPDIR", m_saved->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    std::optional<std::string> m_saved;
};

// The paging volumes the process holds open, by the names they had.
std::vector<std::string> openVolumes()
{
    std::vector<std::string> volumes;
    // Linux shows each open descriptor here as a link to its file. For a file already unlinked the
    // link still reads as the old path, with " (deleted)" added at the end, so callers compare the
    // beginning only.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // With an error code a link that cannot be read gives an empty path instead of an
        // exception, and an empty path matches nothing below.
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.find("/TevImage") != std::string::npos)
            volumes.push_back(target);
    }
    return volumes;
}

// The static_cast relies on the settings object being a PIXASession. The dynamic_cast to a
// reference throws std::bad_cast if the session uses another paging system.
WindowsTempPagingSystem& pagingOf(PIXASettingsInterface* settings)
{
    return dynamic_cast<WindowsTempPagingSystem&>(*static_cast<PIXASession*>(settings)->pagingSystem());
}

// A codec with scripted replies. The API version decides whether registerCodec takes it, the late
// flag decides in which pass it is asked, and the answer is what identifyFile returns. The
// remaining methods give empty or refusing replies.
class FakeCodec : public ImageFormatCodec {
public:
    FakeCodec(int apiMajor, bool lateProbe, int answer, std::vector<int>* asked = nullptr, int name = 0)
        : m_apiMajor(apiMajor), m_lateProbe(lateProbe), m_answer(answer), m_asked(asked), m_name(name)
    {
    }
    int getCodecVersion(int& major, int& minor, int& build) override { return major = minor = build = 0; }
    void getApiVersion(int& major, int& minor) override
    {
        major = m_apiMajor;
        minor = 0;
    }
    int accessModes() override { return kCanRead; }
    bool canCreateFile(const FileSpecifier&) override { return false; }
    bool isLateProbe() override { return m_lateProbe; }
    bool usesCompanionFiles() override { return false; }
    bool isMultispectral() override { return false; }
    bool supportsFeature(int) override { return false; }
    bool supportsProperty(int, const FormatCodecPropertyInterface*) override { return false; }
    int numFormatTexts() override { return 0; }
    void getFormatText(int, StringBuffer&) override {}
    void getFormatDescription(StringBuffer&) override {}
    void getFormatNotes(StringBuffer&) override {}
    void getExtraText(StringBuffer&) override {}
    int identifyFile(const FileSpecifier&, FindFileInterface* finder) override
    {
        // Keeps the finder it was passed, so a test can check that it is the session's own. It
        // stays null in a codec that was not asked.
        lastFinder = finder;
        if (m_asked)
            m_asked->push_back(m_name);
        return m_answer;
    }
    bool canWrite(const DataModel&, Size) override { return false; }
    ReadImageFileInterface* openForRead(const FileSpecifier&, FindFileInterface*) override { return nullptr; }
    ReadImageFileInterface* openForRead(const FileSpecifier&) override { return nullptr; }
    WriteImageFileInterface* openForWrite() override { return nullptr; }
    ReadImageFileInterface* openForReadFrom(const ReadImageFileInterface&) override { return nullptr; }

    FindFileInterface* lastFinder = nullptr;

private:
    int m_apiMajor;
    bool m_lateProbe;
    int m_answer;
    // May be null. Several codecs share one list, so the names in it show the order of calls
    // across all of them, repeats included.
    std::vector<int>* m_asked;
    int m_name;
};

class FakeVersion : public FormatCodecApiVersionInterface {
public:
    explicit FakeVersion(int major) : m_major(major) {}
    int majorVersion() override { return m_major; }
    // Not zero, so the compatibility test also shows that a matching major version is enough.
    int minorVersion() override { return 7; }

private:
    int m_major;
};

// Counts its own destruction in the caller's variable, which shows whether the session or the test
// deleted it. That variable must outlive the finder.
class CountedFinder : public FindFileInterface {
public:
    explicit CountedFinder(int& deleted) : m_deleted(deleted) {}
    ~CountedFinder() override { ++m_deleted; }
    bool findNext(const ImageFormatCodec*, const FileSpecifier&, const StringBuffer&, FileSpecifier&) override
    {
        return false;
    }
    bool check(const Pixa::ImageFormatCodec*, const Pixa::FileSpecifier&, const Pixa::FileSpecifier&,
               Pixa::FileSpecifier&) override
    {
        return false;
    }

private:
    int& m_deleted;
};

}  // namespace

// The available memory is cut down to whole megabytes before the tier is chosen. One byte short of
// 257 MB still counts as 256 and gives 10240, while 257 gives 20480. The next step lies between
// 512 and 513.
TEST(Session, BudgetTiersFollowTheAvailableMemory)
{
    PixaTest::TemporaryFolder folder;
    struct Case {
        uint64_t available;
        int kilobytes;
    } cases[] = {
        {256 * kMegabyte, 10240}, {256 * kMegabyte + kMegabyte - 1, 10240}, {257 * kMegabyte, 20480},
        {512 * kMegabyte, 20480}, {513 * kMegabyte, 51200},                  {3 * kGigabyte, 51200},
    };
    for (const Case& c : cases) {
        // Inside the loop, since a session surviving from the previous case would keep that case's
        // limit.
        SessionScope scope;
        MemoryFigures figures(8 * kGigabyte, c.available);
        EXPECT_EQ(createSession(folder.path().c_str())->getMemoryLimit(), c.kilobytes) << c.available;
    }
}

TEST(Session, IsMadeOnceAndDestroyedWithItsVolumes)
{
    SessionScope scope;
    PixaTest::TemporaryFolder folder;
    MemoryFigures figures(8 * kGigabyte, 4 * kGigabyte);
    // Wipes what an earlier session in this process may have stored, so the later check on sse2
    // shows that this createSession did the probing.
    g_processorFeatures = ProcessorFeatureFlags();
    EXPECT_EQ(getSession(), nullptr);

    PIXASettingsInterface* session = createSession(folder.path().c_str());
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(getSession(), session);
    EXPECT_EQ(PIXASession::current(), session);
    // The cast is needed because the services are one base of the session, and a base may lie at a
    // different address from the object itself.
    EXPECT_EQ(imagingServices(), static_cast<ImagingServices*>(PIXASession::current()))
        << "the layers below the session reach it through its services";
    EXPECT_NE(g_processorFeatures.sse2, kFeatureNotProbed) << "the session probes the processor";
    EXPECT_TRUE(session->keepReadDescriptors());
    // A value that none of the tiers gives. If the second createSession worked out the budget
    // again, the limit would not stay at 1600.
    session->setMemoryLimit(1600);
    EXPECT_EQ(createSession(folder.path().c_str()), session);
    EXPECT_EQ(session->getMemoryLimit(), 1600) << "a second call changes nothing";

    ASSERT_EQ(openVolumes().size(), 1u);
    // The file was unlinked while open: the folder looks empty, yet the descriptor keeps the data
    // until it is closed.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "volumes have no name";
    destroySession();
    EXPECT_EQ(getSession(), nullptr);
    EXPECT_EQ(imagingServices(), nullptr);
    EXPECT_TRUE(openVolumes().empty()) << "the volume files went with the session";

    PIXASettingsInterface* next = createSession(folder.path().c_str());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getMemoryLimit(), 51200) << "a new session";
}

// A usable folder is taken as given, with or without a slash at its end. An empty name or a
// missing folder falls back to TMPDIR instead of failing.
TEST(Session, FirstVolumeGoesInTheFolderOrTheTemporaryFolder)
{
    PixaTest::TemporaryFolder folder, temporary;
    TemporaryFolderVariable tmpdir(temporary.path());
    struct Case {
        std::string folder, expected;
    } cases[] = {
        {folder.path(), folder.path()},
        {folder.path() + "/", folder.path()},
        {"", temporary.path()},
        {folder.file("missing"), temporary.path()},
    };
    for (const Case& c : cases) {
        SessionScope scope;
        PIXASettingsInterface* session = createSession(c.folder.c_str());
        const std::vector<std::string> volumes = openVolumes();
        ASSERT_EQ(volumes.size(), 1u) << c.folder;
        // rfind with position 0 tests for a prefix. The rest of the link, the unique part of the
        // name and the deleted mark, is left open.
        EXPECT_EQ(volumes[0].rfind(c.expected + "/TevImage", 0), 0u) << volumes[0];
        const std::string name = pagingOf(session).file().string().c_str();
        // The system's path has single slashes, so a stored name with a doubled slash from the
        // second case would not match here.
        EXPECT_EQ(volumes[0].rfind(name, 0), 0u) << "the session keeps the name it had";
        EXPECT_EQ(pagingOf(session).file().string().encoding(), StringBuffer::kMultiByte);
    }
}

// This overload takes the exact file for the volume and does not fall back. A missing parent
// folder gives code 1, and a file that already exists gives code 3 instead of being reused.
TEST(Session, UnusableTemporaryFileIsAFileIOException)
{
    SessionScope scope;
    PixaTest::TemporaryFolder folder;
    std::ofstream(folder.file("taken")) << "x";
    struct Case {
        std::string path;
        int code;
    } cases[] = {{folder.file("missing/volume"), 1}, {folder.file("taken"), 3}};
    for (const Case& c : cases) {
        PixaExceptionPtr e = catchPixa([&] { createSession(PixaTest::fileSpecifierOf(c.path), 0); });
        ASSERT_TRUE(dynamic_cast<FileIOException*>(e.get())) << c.path;
        EXPECT_EQ(errorOf(*e), c.code);
        EXPECT_STREQ(e->getMessage().c_str(), "Unable to create temporary file");
        // A failed creation must leave no half-made session behind, or the next call would return
        // that one instead of trying its own file.
        EXPECT_EQ(getSession(), nullptr);
    }
    PIXASession* session = createSession(PixaTest::fileSpecifierOf(folder.file("volume")), 1048576);
    EXPECT_EQ(pagingOf(session).volume(0)->sizeLimit(), 1048576) << "the paging limit caps the volume";
    // The session exists by now, so the different file and limit in this call are ignored.
    EXPECT_EQ(createSession(PixaTest::fileSpecifierOf(folder.file("other")), 0), session);
}

TEST(Session, RegistersCodecsOfInterfaceVersionTwo)
{
    SessionScope scope;
    PixaTest::TemporaryFolder folder;
    PIXASettingsInterface* session = createSession(folder.path().c_str());
    FakeVersion two(2), one(1);
    EXPECT_TRUE(session->isCompatible(&two));
    EXPECT_FALSE(session->isCompatible(&one));

    FakeCodec old(1, false, 0);
    EXPECT_FALSE(session->registerCodec(&old));
    EXPECT_EQ(session->codecCount(), 0);
    // Eleven codecs, one more than the first capacity. The vector keeps its size from here on, as
    // the session stores pointers to its elements and does not own them.
    std::vector<FakeCodec> codecs(11, FakeCodec(2, false, 2));
    auto* pixa = static_cast<PIXASession*>(session);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(session->registerCodec(&codecs[size_t(i)]));
    EXPECT_EQ(pixa->codecCapacity(), 10);
    EXPECT_TRUE(session->registerCodec(&codecs[10]));
    EXPECT_EQ(pixa->codecCapacity(), 20) << "the list grows by ten";
    // Duplicates are not filtered: the same codec sits at index 0 and index 11, which makes the
    // count 12.
    EXPECT_TRUE(session->registerCodec(&codecs[0])) << "a codec may come twice";
    EXPECT_EQ(session->codecCount(), 12);
    EXPECT_EQ(session->codec(0), &codecs[0]);
    EXPECT_EQ(session->codec(11), &codecs[0]);
    EXPECT_EQ(session->codec(-1), nullptr);
    EXPECT_EQ(session->codec(12), nullptr);
}

// First the ordinary codecs are asked in order, and anything but N ends the search. Then the late
// codecs are asked, where R alone is accepted. If that fails they are asked once more, and now U
// is accepted too.
TEST(Session, FindsTheCodecInThreePasses)
{
    enum : int { R = ImageFormatCodec::kIdentified, U = ImageFormatCodec::kUnsupportedVariant,
                 N = ImageFormatCodec::kNotThisFormat, D = ImageFormatCodec::kDamaged };
    struct Codec {
        bool late;
        int answer;
    };
    // In the fifth case codec 1 says N, late codecs 0 and 2 say U in the second pass, and codec 0
    // is taken in the third, giving {1, 0, 2, 0}. In the last case a late D is not chosen in
    // either pass, yet D is still the result.
    struct Case {
        std::vector<Codec> codecs;
        int chosen;  // index, -1 none
        int result;
        std::vector<int> asked;
    } cases[] = {
        {{}, -1, N, {}},
        {{{false, N}, {false, D}, {false, R}}, 1, D, {0, 1}},
        {{{true, R}, {false, U}}, 1, U, {1}},  // ordinary codecs first
        {{{true, U}, {false, N}, {true, R}}, 2, R, {1, 0, 2}},
        {{{true, U}, {false, N}, {true, U}}, 0, U, {1, 0, 2, 0}},
        {{{true, N}, {false, N}, {true, D}}, -1, D, {1, 0, 2, 0, 2}},
    };
    PixaTest::TemporaryFolder folder;
    int finderDeleted = 0;
    for (const Case& c : cases) {
        SessionScope scope;
        PIXASettingsInterface* session = createSession(folder.path().c_str());
        auto* finder = new CountedFinder(finderDeleted);
        session->setFindFileInterface(finder);
        std::vector<int> asked;
        std::vector<FakeCodec> codecs;
        for (size_t i = 0; i < c.codecs.size(); ++i)
            codecs.emplace_back(2, c.codecs[i].late, c.codecs[i].answer, &asked, int(i));
        // Registered only after the vector is complete. Growing it moves the codecs, and pointers
        // handed out earlier would dangle.
        for (FakeCodec& codec : codecs)
            session->registerCodec(&codec);
        ImageFormatCodec* chosen = nullptr;
        const int result = static_cast<PIXASession*>(session)->findCodec(PixaTest::fileSpecifierOf("/some/file"), chosen);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(chosen, c.chosen < 0 ? nullptr : &codecs[size_t(c.chosen)]);
        EXPECT_EQ(asked, c.asked);
        for (const FakeCodec& codec : codecs) {
            if (codec.lastFinder) {
                EXPECT_EQ(codec.lastFinder, finder) << "codecs get the session's finder";
            }
        }
    }
    // One finder was handed over per case and the test deletes none, so the count comes from the
    // sessions that ended.
    EXPECT_EQ(finderDeleted, int(std::size(cases))) << "the session owns its finder";
}

// Ids and positions are separate things. Ids start at 1 and the lowest gap is filled again, while
// positions count from the newest image, so image 3 gets the old id 2 but stands at index 0.
TEST(Session, LiveImagesGetReusedIdsAndFreezeTheFileImageMode)
{
    SessionScope scope;
    PixaTest::TemporaryFolder folder;
    auto* session = static_cast<PIXASession*>(createSession(folder.path().c_str()));
    // The registry only keeps the pointers; stand-ins do for images here.
    int storage[4];
    auto image = [&](int i) { return reinterpret_cast<ImageImp*>(&storage[i]); };

    // Allowed here because no image is registered yet. The same call throws once there is one, and
    // leaves the mode at 2.
    session->setFileImageMode(2);
    EXPECT_EQ(session->addImage(image(0)), 1);
    EXPECT_EQ(session->addImage(image(1)), 2);
    EXPECT_EQ(session->addImage(image(2)), 3);
    EXPECT_EQ(session->image(0), image(2)) << "newest first";
    EXPECT_EQ(session->image(2), image(0));
    EXPECT_EQ(session->image(3), nullptr);

    PixaExceptionPtr e = catchPixa([&] { session->setFileImageMode(1); });
    ASSERT_TRUE(dynamic_cast<PIXASettingsException*>(e.get()));
    EXPECT_EQ(errorOf(*e), 0);
    EXPECT_STREQ(e->getMessage().c_str(), "Must be called before loading any images");
    EXPECT_EQ(session->fileImageMode(), 2);

    session->removeImage(2);
    EXPECT_EQ(session->imageCount(), 2);
    EXPECT_EQ(session->image(0), image(2));
    EXPECT_EQ(session->image(1), image(0));
    EXPECT_EQ(session->addImage(image(3)), 2) << "the id of a gone image comes back";
    EXPECT_EQ(session->image(0), image(3));
    for (int id : {1, 2, 3})
        session->removeImage(id);
    EXPECT_EQ(session->imageCount(), 0);
    // With the last image gone the mode may be changed again.
    session->setFileImageMode(1);
    EXPECT_EQ(session->fileImageMode(), 1);
}

TEST(Session, ImagesComeAndGoOnSeveralThreadsAtOnce)
{
    SessionScope scope;
    PixaTest::TemporaryFolder folder;
    auto* session = static_cast<PIXASession*>(createSession(folder.path().c_str()));
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    int storage[kThreads];
    std::vector<std::thread> threads;
    std::atomic<int> misplaced{0};
    // A thread has at most one image registered at a time, so with four threads reuse keeps ids
    // within 1 to 4. An id that leaked or was skipped would sooner or later push one past that
    // range.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            auto* image = reinterpret_cast<ImageImp*>(&storage[t]);
            for (int round = 0; round < kRounds; ++round) {
                const int32_t id = session->addImage(image);
                // The thread's own image is still registered here, so the count cannot properly be
                // below one, whatever the others do.
                if (session->imageCount() < 1 || id < 1 || id > kThreads)
                    ++misplaced;
                session->removeImage(id);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(misplaced.load(), 0) << "ids stay unique among live images";
    EXPECT_EQ(session->imageCount(), 0);
    // This would throw if an image were still registered, and so fail the test.
    session->setFileImageMode(1);
}

TEST(Session, SettingsAndVersion)
{
    SessionScope scope;
    PixaTest::TemporaryFolder folder;
    PIXASettingsInterface* session = createSession(folder.path().c_str());
    int a, b, c, d, e;
    // The return value repeats the fifth number that is written out.
    EXPECT_EQ(session->getVersion(&a, &b, &c, &d, &e), 510);
    EXPECT_EQ(std::vector<int>({a, b, c, d, e}), std::vector<int>({2, 0, 1, 1, 510}));

    EXPECT_TRUE(session->directTileReadsAllowed());
    EXPECT_TRUE(session->setDirectTileReadsDisabled(true));
    EXPECT_FALSE(session->directTileReadsAllowed());
    EXPECT_FALSE(session->setKeepReadDescriptors(false));
    EXPECT_FALSE(session->keepReadDescriptors());
    EXPECT_EQ(session->fileImageMode(), 0);

    struct Progress : ProgressCallbackInterface {
        bool onProcessRow(int, int) override { return true; }
    } first, second;
    // The setter returns the callback it replaces, or null for the first, so a caller can put the
    // earlier one back.
    EXPECT_EQ(session->setProgressCallback(&first), nullptr);
    EXPECT_EQ(session->setProgressCallback(&second), &first);
    EXPECT_EQ(static_cast<PIXASession*>(session)->progressCallback(), &second);

    int deleted = 0;
    CountedFinder* finder = new CountedFinder(deleted);
    EXPECT_EQ(session->setFindFileInterface(finder), nullptr);
    // Replacing the finder gives ownership back to the caller. The count of 1 after the delete
    // shows that the session had not already destroyed it.
    EXPECT_EQ(session->setFindFileInterface(nullptr), finder) << "handed back to the caller";
    delete finder;
    EXPECT_EQ(deleted, 1);
}

TEST(Session, PagingVolumesAndTheirCallback)
{
    SessionScope scope;
    PixaTest::TemporaryFolder folder;
    PIXASettingsInterface* session = createSession(folder.path().c_str());
    WindowsTempPagingSystem& paging = pagingOf(session);
    // Volume 0 came with the session, so the added one is volume 1.
    EXPECT_TRUE(session->addPagingVolume(PixaTest::fileSpecifierOf(folder.file("second")), 65536));
    ASSERT_EQ(paging.volumeCount(), 2);
    EXPECT_EQ(paging.volume(1)->sizeLimit(), 65536);

    struct Declining : AddPagingVolumeInterface {
        // The comma operator counts the request and then returns false, which declines it.
        bool requestVolume(int, FileSpecifier&, int64_t&) override { return ++requests, false; }
        int requests = 0;
    } callback;
    EXPECT_EQ(session->setAddPagingVolumeCallback(&callback), nullptr);
    paging.setVolumeSizeLimit(0, 65536);
    // Two pages of 65536 need 131072 bytes in one block, and both volumes are capped at 65536. The
    // session's callback is the last resort, and when it declines the handle is invalid.
    EXPECT_TRUE(paging.isInvalidHandle(paging.allocate(1, 2, 65536)));
    EXPECT_EQ(callback.requests, 1) << "the paging system asks the session's callback";
    // Taken out before the local callback goes out of scope, because the session lives longer than
    // it does.
    EXPECT_EQ(session->setAddPagingVolumeCallback(nullptr), &callback);
}
