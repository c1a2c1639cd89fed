/*
 * Takes the resource manager through a host's start, language switches, failed switches, look-ups
 * and exit, using a registry store and module files laid out under a temporary root. Results are
 * watched from three sides: the strings loaded through the manager, the number of live modules,
 * and the recorded message boxes, where the host's language modules also report their loading and
 * unloading. The registry root, the box record, the ANSI page and the manager's single instance
 * are shared by the whole process, so TearDown puts them back after each fixture test. The plain
 * tests at the end work without a manager.
 */
#include "test_paths.h"
#include "strings/resource_manager.h"

#include "platform/mbcs.h"
#include "platform/message_box.h"
#include "platform/modules.h"
#include "platform/registry.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Values directly below this key are the defaults; each language has a subkey of its own, such as
// "German", with one value per resource object.
const char* const kKey = "Software\\VexiTest\\Rm";

std::string text(const VexiCString& s) { return std::string(s, size_t(s.GetLength())); }

std::vector<std::string> boxTexts()
{
    std::vector<std::string> texts;
    for (const auto& box : platform::shownMessageBoxes()) {
        // Language modules use their own name as caption, so it is put in front to tell them
        // apart, as in "rm_lang_de loaded". Other boxes are known by their text alone.
        texts.push_back(box.caption.rfind("rm_", 0) == 0 ? box.caption + " " + box.text : box.text);
    }
    return texts;
}

// Stores exactly the bytes of data, with no terminator added, so a test decides what the registry
// holds. A failed ASSERT leaves only this helper; the calling test goes on.
void setValue(HKEY root, const std::string& key, const std::string& name, DWORD type, const std::string& data)
{
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(h, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(h);
}

void setPath(const std::string& key, const std::string& name, const std::string& path)
{
    // Writes to the machine hive are open only around this one call. The registry test further
    // down relies on finding them refused.
    platform::allowMachineRegistryWrites(true);
    // The extra byte is the terminator, which belongs to the stored size of a REG_SZ value:
    // "RmRes" is written as 6 bytes.
    setValue(HKEY_LOCAL_MACHINE, key, name, REG_SZ, std::string(path.c_str(), path.size() + 1));
    platform::allowMachineRegistryWrites(false);
}

void touch(const fs::path& file)
{
    // The parent folders are made first, because opening an ofstream in a missing folder fails
    // without an exception and would leave no file.
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "placeholder";
}

// A host as it starts: the string library loaded, a manager on the machine hive of a
// store under a test root, and its own module, a resource library and a help file
// attached with English and German modules laid out below the root.
class ResourceManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the first registry write, so that the values land in the store under
        // the test root.
        platform::setRegistryRoot(m_folder.file("registry"));
        const fs::path root = m_folder.path();
        const fs::path lib = VEXI_LIBRARY_DIR;
        for (const auto& [language, module, res] :
             {std::tuple{"en", RM_LANG_EN, "RmResEnglish"}, std::tuple{"de", RM_LANG_DE, "RmResGerman"}}) {
            const fs::path folder = root / "lang" / language;
            fs::create_directories(folder);
            const std::string host = std::string("RmHost") + language;
            // Each language gets its own copy under its own name, so the two load as separate
            // modules from separate paths.
            fs::copy_file(module, folder / (host + ".so"));
            // The catalogue takes the new name of the module it sits beside. Dropping three
            // characters removes the "lib" of the built file's stem: libX.so goes with X.cat.
            fs::copy_file(lib / (fs::path(module).stem().string().substr(3) + ".cat"), folder / (host + ".cat"));
            fs::copy_file(lib / (std::string(res) + ".cat"), folder / "RmRes.cat");
            // The library file is mere text; what RmRes has to say comes from the catalogue copied
            // beside it.
            touch(folder / "RmRes.dll");
            touch(root / "help" / (std::string(language) + ".txt"));
        }
        const std::string key = kKey;
        setPath(key, "VexiRm", "VexiRm");
        setPath(key, "RmHost", "RmHost");
        setPath(key, "RmRes", "lang\\en\\RmRes.dll");
        setPath(key, "RmHelp", "help\\en.txt");
        setPath(key + "\\English", "VexiRm", "VexiRm");
        setPath(key + "\\English", "RmHost", "lang\\en\\RmHosten.so");
        setPath(key + "\\English", "RmRes", "lang\\en\\RmRes.dll");
        setPath(key + "\\English", "RmHelp", "help\\en.txt");
        setPath(key + "\\German", "VexiRm", "VexiRm");
        // The German module paths begin with a backslash and the English ones do not. Both
        // spellings must expand to a place below the root.
        setPath(key + "\\German", "RmHost", "\\lang\\de\\RmHostde.so");
        setPath(key + "\\German", "RmRes", "\\lang\\de\\RmRes.dll");
        setPath(key + "\\German", "RmHelp", "help\\de.txt");

        // Loaded as the host loads it, once: the test program maps it for good, so an
        // unload would not run its start-up again.
        static const HMODULE library = LoadLibraryA(VEXI_RM_LIBRARY);
        m_library = library;
        ASSERT_NE(m_library, nullptr);
        m_host = LoadLibraryA(RM_HOST_MODULE);
        ASSERT_NE(m_host, nullptr);
        // The constructor makes the new object the manager's instance. It has to exist before
        // VexiRmInit, which answers 0 without one, and before the objects are attached to it.
        m_manager = new VexiRmResourceManager;
        ASSERT_EQ(VexiRmResourceManager::m_Instance, m_manager);
        m_information = new VexiRmInformationRegistry(HKEY_LOCAL_MACHINE, key.c_str(), m_folder.path().c_str(), "English");
        ASSERT_EQ(VexiRmInit(m_information), 1);
        ASSERT_EQ(m_manager->AttachResourceObject(new VexiRmResourceObjectNormalDll("RmHost", m_host, m_host)), 1);
        ASSERT_EQ(m_manager->AttachResourceObject(new VexiRmResourceObjectResourceDll("RmRes")), 1);
        auto* help = new VexiRmResourceObjectFile("RmHelp");
        // The help file hangs as a child below the file object, so a language switch of the parent
        // reaches m_app.m_pszHelpFilePath.
        help->AddChildren(new VexiRmApplicationHelpfile(&m_app), 1);
        ASSERT_EQ(m_manager->AttachResourceObject(help), 1);
        // Boxes from the start-up are dropped, so each test sees only those it causes itself.
        platform::clearMessageBoxes();
    }

    void TearDown() override
    {
        // Objects leave their modules loaded when they end, as the host's process would;
        // the test frees them so no module outlives the test.
        for (const char* name : {"RmHost", "RmRes"}) {
            // The handles are reached through the manager, so this has to happen before it is
            // deleted. A test may have detached the object, in which case the look-up gives null.
            // An object still on m_host is passed over, because that reference is released once,
            // below.
            VexiRmResourceObject* object = m_manager->GetResourceObject(name);
            if (object && object->GetResourceHandle() && object->GetResourceHandle() != m_host) {
                FreeLibrary(object->GetResourceHandle());
            }
        }
        delete m_manager;
        EXPECT_EQ(VexiRmResourceManager::m_Instance, nullptr);
        FreeLibrary(m_host);
        AfxSetResourceHandle(nullptr);
        platform::setAnsiCodePage(1252);
        // Cancels a failure that a test ordered but did not use up, which would otherwise hit a
        // later test's FreeLibrary.
        platform::failFreeLibrary(0);
        platform::clearMessageBoxes();
        platform::setRegistryRoot("");
    }

    std::string load(const char* object, unsigned id)
    {
        VexiRmCString s;
        s.LoadStringA(VexiCString(object), id, 0);
        return text(s);
    }

    // Gives the form that path expansion produces: the native root, then a backslash and the
    // registry-style remainder.
    std::string rooted(const std::string& path) const { return m_folder.path() + "\\" + path; }

    // Outlives TearDown as a member, so the modules copied below it are freed before the folder
    // object ends.
    PixaTest::TemporaryFolder m_folder;
    HMODULE m_library = nullptr;
    HMODULE m_host = nullptr;
    VexiRmResourceManager* m_manager = nullptr;
    VexiRmInformation* m_information = nullptr;
    CWinApp m_app{"RmTest"};
};

TEST_F(ResourceManager, StartsAsTheHostStartsIt)
{
    EXPECT_STREQ(vexiRmName(), "VexiRm");
    EXPECT_EQ(vexiRmDllInstance(), m_library);
    // The library's own texts come from the catalogue beside it.
    EXPECT_EQ(load("VexiRm", 28504), "Dll-Object not found!");
    EXPECT_EQ(load("RmHost", 100), "Host default");
    EXPECT_EQ(load("RmRes", 200), "Resources English");
    // A text of 300 characters must arrive whole, not cut at some smaller buffer size.
    EXPECT_EQ(load("RmRes", 300).size(), 300u);
    EXPECT_EQ(m_app.m_pszHelpFilePath, rooted("help\\en.txt"));
    EXPECT_EQ(text(m_manager->CurrentLanguage()), "English");
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(ResourceManager, ChangeLanguageSwitchesEveryObject)
{
    const int live = platform::liveModuleCount();
    ASSERT_EQ(m_manager->ChangeLanguage("English"), 1);
    // The host's own module was not freed: its file name was its own.
    EXPECT_EQ(load("RmHost", 100), "Host English");
    // One more than before: the host's English module has joined the host's own module, which
    // stays loaded. RmRes moved from its English file to the same file, so it adds nothing.
    EXPECT_EQ(platform::liveModuleCount(), live + 1);
    platform::clearMessageBoxes();

    ASSERT_EQ(m_manager->ChangeLanguage("German"), 1);
    EXPECT_EQ(load("RmHost", 100), "Host Deutsch");
    EXPECT_EQ(load("RmRes", 200), "Ressourcen Deutsch");
    const std::string german = load("RmRes", 300);
    EXPECT_EQ(german.size(), 300u);
    EXPECT_EQ(german.rfind("Deutscher", 0), 0u);
    EXPECT_EQ(text(m_manager->GetResourceObject("RmRes")->GetFileName()), rooted("lang\\de\\RmRes.dll"));
    EXPECT_EQ(m_app.m_pszHelpFilePath, rooted("help\\de.txt"));
    // Still one above the start, since the German host module has taken the English one's place.
    EXPECT_EQ(platform::liveModuleCount(), live + 1);
    // The old module went only after the new one had come; the help file's switch has
    // no module of its own to make current.
    const std::vector<std::string> expected = {"rm_lang_de loaded", "rm_lang_en unloaded",
                                               "LanguageObject is not a ResourceDll!: RmHelp"};
    EXPECT_EQ(boxTexts(), expected);
    // ChangeLanguage moves the objects but leaves the information's current language name alone;
    // the caller sets that separately, as the next line does.
    EXPECT_EQ(text(m_manager->CurrentLanguage()), "English");
    m_information->SetCurrentLanguageName("German");
    EXPECT_EQ(text(m_manager->CurrentLanguage()), "German");

    // Back to the host's own module: the German one goes, its own module stays.
    setPath(std::string(kKey) + "\\English", "RmHost", "RmHost");
    // A file name equal to the object's own name stands for the module it was attached with, so
    // nothing is loaded and the German module is the only one to go.
    ASSERT_EQ(m_manager->ChangeLanguage("English"), 1);
    EXPECT_EQ(load("RmHost", 100), "Host default");
    EXPECT_EQ(platform::liveModuleCount(), live);
    // A second round trip shows that the count does not drift and that the host's own module is
    // not released on the way.
    ASSERT_EQ(m_manager->ChangeLanguage("German"), 1);
    ASSERT_EQ(m_manager->ChangeLanguage("English"), 1);
    EXPECT_EQ(load("RmHost", 100), "Host default");
    EXPECT_EQ(platform::liveModuleCount(), live);
}

// Any object that cannot follow keeps every object on its old module, and nothing loaded
// for the attempt stays.
TEST_F(ResourceManager, ChangeLanguageIsAllOrNothing)
{
    ASSERT_EQ(m_manager->ChangeLanguage("English"), 1);
    const int live = platform::liveModuleCount();
    const std::string german = std::string(kKey) + "\\German";
    // Run after each refused switch. Strings, help path and module count must all match the state
    // after the first switch to English, so a candidate left loaded shows up in the count.
    auto unchanged = [&] {
        EXPECT_EQ(load("RmHost", 100), "Host English");
        EXPECT_EQ(load("RmRes", 200), "Resources English");
        EXPECT_EQ(m_app.m_pszHelpFilePath, rooted("help\\en.txt"));
        EXPECT_EQ(platform::liveModuleCount(), live);
    };

    // A missing value (behind objects that did load).
    HKEY key = nullptr;
    platform::allowMachineRegistryWrites(true);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, german.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // RmHelp was attached last, so the host and library candidates have already loaded when its
    // value turns out to be missing. That makes the roll-back visible.
    ASSERT_EQ(RegDeleteValueA(key, "RmHelp"), ERROR_SUCCESS);
    RegCloseKey(key);
    platform::allowMachineRegistryWrites(false);
    platform::clearMessageBoxes();
    EXPECT_EQ(m_manager->ChangeLanguage("German"), 0);
    unchanged();
    // A missing value raises no box of its own; only the host's German module speaks, once on
    // loading and once on being dropped.
    const std::vector<std::string> loadedAndDropped = {"rm_lang_de loaded", "rm_lang_de unloaded"};
    EXPECT_EQ(boxTexts(), loadedAndDropped);

    // A missing file, named in the box by its expanded path.
    setPath(german, "RmHelp", "help\\de.txt");
    // RmHelp has been restored by now, so this path is the only reason for the switch to fail.
    setPath(german, "RmRes", "lang\\de\\Missing.dll");
    platform::clearMessageBoxes();
    EXPECT_EQ(m_manager->ChangeLanguage("German"), 0);
    unchanged();
    // The complaint comes between the two module boxes: the host's candidate is loaded first, then
    // the missing file is found, and only then is the candidate dropped.
    const std::vector<std::string> missing = {"rm_lang_de loaded",
                                              "File \"" + rooted("lang\\de\\Missing.dll") + "\" not found!",
                                              "rm_lang_de unloaded"};
    EXPECT_EQ(boxTexts(), missing);

    // A module the loader refuses.
    setPath(german, "RmRes", "lang\\de\\RmRes.dll");
    // The file exists, so it passes the check for a missing file, but its content is placeholder
    // text that cannot be loaded as the host's module.
    setPath(german, "RmHost", "lang\\de\\RmRes.dll");
    EXPECT_EQ(m_manager->ChangeLanguage("German"), 0);
    unchanged();

    // An empty language, and a language nobody has.
    EXPECT_EQ(m_manager->ChangeLanguage(""), 0);
    EXPECT_EQ(m_manager->ChangeLanguage("Klingon"), 0);
    unchanged();
}

// An old module that will not go does not stop the switch half-way: every object takes the
// new language, the children follow, and the answer tells the failure.
TEST_F(ResourceManager, FailedFreeStillCommitsEveryObject)
{
    ASSERT_EQ(m_manager->ChangeLanguage("English"), 1);
    const int live = platform::liveModuleCount();
    platform::failFreeLibrary(1);  // the host's English module, the first one freed
    // The answer 0 does not mean here that nothing changed, as it does after a refused switch; the
    // checks below find every object in German.
    EXPECT_EQ(m_manager->ChangeLanguage("German"), 0);

    EXPECT_EQ(load("RmHost", 100), "Host Deutsch");
    EXPECT_EQ(load("RmRes", 200), "Ressourcen Deutsch");
    EXPECT_EQ(m_app.m_pszHelpFilePath, rooted("help\\de.txt"));
    // The module that would not go is still loaded; nothing else is left over.
    EXPECT_EQ(platform::liveModuleCount(), live + 1);
    // Back in English the host takes that module again (one more reference to it).
    EXPECT_EQ(m_manager->ChangeLanguage("English"), 1);
    EXPECT_EQ(load("RmRes", 200), "Resources English");
    // The German module is gone, and the English one counts once although it now has two
    // references: the one that could not be freed and the new one.
    EXPECT_EQ(platform::liveModuleCount(), live);
    // Gives back the left-over reference. The object still holds its own, which TearDown releases.
    FreeLibrary(m_manager->GetResourceObject("RmHost")->GetResourceHandle());
}

TEST_F(ResourceManager, FailedFreeInRollBackStillDropsEveryCandidate)
{
    ASSERT_EQ(m_manager->ChangeLanguage("English"), 1);
    const int live = platform::liveModuleCount();
    // The last object now points to a file that does not exist, so the switch fails after both
    // modules have been loaded and must be undone.
    setPath(std::string(kKey) + "\\German", "RmHelp", "help\\missing.txt");
    platform::failFreeLibrary(1);  // the host's German candidate
    EXPECT_EQ(m_manager->ChangeLanguage("German"), 0);
    EXPECT_EQ(load("RmRes", 200), "Resources English");
    // Only the candidate that would not go stays loaded; the resource library's was freed.
    EXPECT_EQ(platform::liveModuleCount(), live + 1);
    // GetModuleHandleA adds no reference, so this one call releases the stuck candidate. The
    // ordered failure was for a single call, so this one goes through.
    EXPECT_TRUE(FreeLibrary(GetModuleHandleA((m_folder.path() + "/lang/de/RmHostde.so").c_str())));
}

TEST_F(ResourceManager, MessagesOfFailedLookUps)
{
    VexiRmCString s("kept");
    // A failed load empties the string instead of keeping "kept". FormatMessageA differs: it
    // leaves the old text in place.
    EXPECT_EQ(s.LoadStringA(VexiCString("RmHost"), 999, 1), 0);
    EXPECT_TRUE(s.IsEmpty());
    {
        VexiRmResource unknown(VexiCString("Nobody"));
        EXPECT_EQ(unknown.handle(), nullptr);
    }
    HINSTANCE before = AfxGetResourceHandle();
    {
        // The inner blocks decide when each VexiRmResource ends. A file object has no module, so
        // the handle is null and the current resource handle is not touched, even while the object
        // lives.
        VexiRmResource file(VexiCString("RmHelp"));
        EXPECT_EQ(file.handle(), nullptr);
        EXPECT_EQ(AfxGetResourceHandle(), before);
    }
    {
        // With a real module the handle is current for the life of the object, and its end puts
        // the earlier one back, as the check after the block shows.
        VexiRmResource host(VexiCString("RmHost"));
        EXPECT_EQ(host.handle(), m_host);
        EXPECT_EQ(AfxGetResourceHandle(), m_host);
    }
    EXPECT_EQ(AfxGetResourceHandle(), before);
    const std::vector<std::string> expected = {"Can not find the resource string number 999 in resource RmHost.",
                                               "Dll-Object not found!: Nobody",
                                               "LanguageObject is not a ResourceDll!: RmHelp"};
    EXPECT_EQ(boxTexts(), expected);
    for (const auto& box : platform::shownMessageBoxes()) {
        EXPECT_EQ(box.style, MB_OK);
    }
}

TEST_F(ResourceManager, AttachDetachAndExit)
{
    auto* res = m_manager->GetResourceObject("RmRes");
    // An object that is already attached is refused, and so is null; neither attempt disturbs the
    // list.
    EXPECT_EQ(m_manager->AttachResourceObject(res), 0);
    EXPECT_EQ(m_manager->AttachResourceObject(nullptr), 0);
    EXPECT_EQ(m_manager->DetachResourceObject("Nobody"), nullptr);
    EXPECT_EQ(m_manager->DetachResourceObject(""), nullptr);
    EXPECT_EQ(m_manager->GetResourceObject("rmres"), nullptr);  // names keep their case
    // A null information is ignored, so the manager keeps the one it has.
    m_manager->AttachInformation(nullptr);
    EXPECT_EQ(m_manager->Information(), m_information);
    // Takes away the library's own object, the one named "VexiRm", and leaves the host's objects
    // attached.
    VexiRmExit();
    EXPECT_EQ(m_manager->GetResourceObject("VexiRm"), nullptr);
    EXPECT_NE(m_manager->GetResourceObject("RmHost"), nullptr);
    // Detached, the object is the caller's; it ends without freeing its module.
    const int live = platform::liveModuleCount();
    VexiRmResourceObject* res2 = m_manager->DetachResourceObject("RmRes");
    // Read before the delete, because the module stays loaded and the test needs the handle to
    // release it.
    HINSTANCE module = res2->GetResourceHandle();
    delete res2;
    EXPECT_EQ(platform::liveModuleCount(), live);
    EXPECT_TRUE(FreeLibrary(module));
}

void formatWith(VexiRmCString& out, const char* object, unsigned id, ...)
{
    va_list arguments;
    va_start(arguments, id);
    // Hands over a pointer to the argument list, where the test below passes its inserts directly;
    // both ways must give the same kind of text. The list is closed here after the call.
    out.FormatMessageA(VexiRmCString(object), id, &arguments);
    va_end(arguments);
}

TEST_F(ResourceManager, FormatsMessagesOfAnObject)
{
    VexiRmCString s;
    s.FormatMessageA(VexiRmCString("RmRes"), 1, 42, "abc");
    EXPECT_EQ(text(s), "Value 42 of abc");
    formatWith(s, "RmRes", 1, 7, "x");
    EXPECT_EQ(text(s), "Value 7 of x");
    // A message the object lacks leaves the string as it was, after the box.
    s.FormatMessageA(VexiRmCString("RmRes"), 999, 1);
    // Only the failed look-up raised a box; the two successful ones were silent.
    EXPECT_EQ(text(s), "Value 7 of x");
    EXPECT_EQ(boxTexts().size(), 1u);

    ASSERT_EQ(m_manager->ChangeLanguage("German"), 1);
    s.FormatMessageA(VexiRmCString("RmRes"), 1, 3, "y");
    EXPECT_EQ(text(s), "Wert 3 von y");
    char insert[] = "\x95\x5c" "z";
    platform::setAnsiCodePage(932);
    // With 1 as last argument one character of the insert is used, which under 932 is the two
    // bytes 0x95 0x5C. With 0 the whole insert appears, z included. The page has to be set first,
    // or 0x95 would not count as a lead byte.
    s.formatString1(VexiRmCString("RmRes"), 2, insert, 1);
    EXPECT_EQ(text(s), "Einfuegung [\x95\x5c]");
    s.formatString1(VexiRmCString("RmRes"), 2, insert, 0);
    EXPECT_EQ(text(s), "Einfuegung [\x95\x5cz]");
}

TEST_F(ResourceManager, InstalledLanguagesAreThoseEveryInformationKnows)
{
    CPtrList list;
    ASSERT_EQ(m_manager->GetInstalledLanguageList(&list), 1);
    std::vector<std::string> names;
    for (POSITION p = list.GetHeadPosition(); p;) {
        // GetNext returns the entry and moves p on, so the string may be deleted at once. The list
        // holds bare pointers and the receiver owns the strings; RemoveAll afterwards only drops
        // the dangling entries.
        auto* name = static_cast<VexiCString*>(list.GetNext(p));
        names.push_back(text(*name));
        delete name;
    }
    list.RemoveAll();
    EXPECT_EQ(names, (std::vector<std::string>{"English", "German"}));

    // An object with an information of its own that knows German alone.
    setPath("Software\\VexiTest\\Other\\German", "RmOther", "help\\de.txt");
    auto* other = new VexiRmResourceObjectFile("RmOther");
    // Its own information takes the place of the manager's for this object, under another key that
    // has a German subkey and nothing else.
    other->AttachInformation(new VexiRmInformationRegistry(HKEY_LOCAL_MACHINE, "Software\\VexiTest\\Other",
                                                           m_folder.path().c_str(), "German"));
    ASSERT_EQ(m_manager->AttachResourceObject(other), 1);
    ASSERT_EQ(m_manager->GetInstalledLanguageList(&list), 1);
    // English and German on one side and German alone on the other leave one common language.
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(text(*static_cast<VexiCString*>(list.GetHead())), "German");
    delete static_cast<VexiCString*>(list.RemoveHead());
}

TEST_F(ResourceManager, RegistryValuesAreReadByTheirStoredSize)
{
    const std::string german = std::string(kKey) + "\\German";
    platform::allowMachineRegistryWrites(true);
    // The data stops at the last letter, so a reader that looked for a terminator would run past
    // the stored bytes.
    setValue(HKEY_LOCAL_MACHINE, german, "Binary", REG_BINARY, "lang\\de\\RmRes.dll");  // no NUL
    // Four bytes go in and "AB" comes out: the text ends at the first NUL, whatever the value's
    // type. The explicit length keeps both NULs in the stored data.
    setValue(HKEY_LOCAL_MACHINE, german, "Number", REG_DWORD, std::string("AB\0\0", 4));
    platform::allowMachineRegistryWrites(false);
    EXPECT_EQ(text(m_information->ReadValue("German", "Binary")), "lang\\de\\RmRes.dll");
    EXPECT_EQ(text(m_information->ReadValue("German", "Number")), "AB");
    EXPECT_EQ(text(m_information->ReadValue("German", "Missing")), "");
    EXPECT_EQ(text(m_information->ReadValue("Klingon", "RmRes")), "");
    // An empty language name reads the default values directly below the key.
    EXPECT_EQ(text(m_information->ReadValue("", "RmRes")), "lang\\en\\RmRes.dll");
    // The machine hive takes no writes; the user hive does.
    EXPECT_EQ(m_information->WriteValue("German", "RmRes", "x"), 0);
    auto* user = new VexiRmInformationRegistry(HKEY_CURRENT_USER, "Software\\VexiTest\\User", "", "English");
    // Nothing has been stored under this key before, so the write has to create the French subkey,
    // which then appears as the one known language.
    EXPECT_EQ(user->WriteValue("French", "RmRes", "lang\\fr\\RmRes.dll"), 1);
    EXPECT_EQ(text(user->ReadValue("French", "RmRes")), "lang\\fr\\RmRes.dll");
    CPtrList list;
    EXPECT_EQ(user->GetLanguageList(&list), 1);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(text(*static_cast<VexiCString*>(list.GetHead())), "French");
    delete static_cast<VexiCString*>(list.RemoveHead());
    user->SafeDelete();
}

TEST(ResourceManagerMissing, EveryUseSaysSoAndTouchesNothing)
{
    // This test uses no fixture, so no manager exists, provided each earlier one was deleted in
    // its TearDown.
    ASSERT_EQ(VexiRmResourceManager::m_Instance, nullptr);
    platform::clearMessageBoxes();
    EXPECT_EQ(VexiRmResourceManager::Instance(), nullptr);
    VexiRmCString s("RmRes", 200, 1);
    EXPECT_TRUE(s.IsEmpty());
    {
        VexiRmResource none(VexiCString("RmRes"));
        EXPECT_EQ(none.handle(), nullptr);
    }
    auto* information = new VexiRmInformationRegistry(HKEY_CURRENT_USER, "Software\\VexiTest\\None", "", "English");
    // Without a manager there is nothing to take the information, so the answer is 0 and the test
    // still ends it itself.
    EXPECT_EQ(VexiRmInit(information->reference()), 0);
    information->SafeDelete();
    VexiRmExit();
    const auto boxes = boxTexts();
    ASSERT_FALSE(boxes.empty());
    // All the uses above complain with the same text, so any other box would mean that a call went
    // further than the check for the manager.
    for (const std::string& box : boxes) {
        EXPECT_EQ(box, "Internal Error: Resource-Manager not found!!!");
    }
    platform::clearMessageBoxes();
}

TEST(ResourceInformation, RootPathAndExpansion)
{
    auto make = [](const char* root) {
        return new VexiRmInformationRegistry(HKEY_CURRENT_USER, "Software\\VexiTest\\Paths", root, "English");
    };
    VexiRmInformation* app = make("C:\\App");
    // Root and path are joined by exactly one backslash, wherever it comes from: added here,
    // brought by the path in the next case, or already at the end of the root as in "C:\App\". A
    // path with a drive of its own is left as it is.
    EXPECT_EQ(text(app->ExpandPath("lang\\x.dll")), "C:\\App\\lang\\x.dll");
    EXPECT_EQ(text(app->ExpandPath("\\lang\\x.dll")), "C:\\App\\lang\\x.dll");
    EXPECT_EQ(text(app->ExpandPath("D:\\y.dll")), "D:\\y.dll");
    app->SafeDelete();
    VexiRmInformation* ended = make("C:\\App\\");
    EXPECT_EQ(text(ended->ExpandPath("x.dll")), "C:\\App\\x.dll");
    ended->SafeDelete();
    VexiRmInformation* empty = make("");
    // Without a root nothing is put in front, and a leading backslash is kept.
    EXPECT_EQ(text(empty->ExpandPath("lang\\x.dll")), "lang\\x.dll");
    EXPECT_EQ(text(empty->ExpandPath("\\lang\\x.dll")), "\\lang\\x.dll");
    empty->SafeDelete();

    // A root ending in U+8868, whose trail byte is a backslash's value, still needs one.
    ASSERT_TRUE(platform::setAnsiCodePage(932));
    // A look at the last byte alone would find 0x5C, take the root as ended and run the file name
    // into it. Under 932 that byte is the second half of a character, so the separator is still
    // added.
    VexiRmInformation* japanese = make("C:\\\x95\x5c");
    EXPECT_EQ(text(japanese->ExpandPath("x.dll")), "C:\\\x95\x5c\\x.dll");
    japanese->SafeDelete();
    platform::setAnsiCodePage(1252);
}

TEST(ResourceInformation, FileExistRefusesFolders)
{
    PixaTest::TemporaryFolder folder;
    // On the native file system a backslash is an ordinary byte of a name, so the file's name
    // really holds 0x95 0x5C.
    touch(fs::path(folder.path()) / "sub" / "\x95\x5c.txt");
    auto* information = new VexiRmInformationRegistry(HKEY_CURRENT_USER, "Software\\VexiTest\\Files",
                                                      folder.path().c_str(), "English");
    ASSERT_TRUE(platform::setAnsiCodePage(932));
    // Separators become native where the file is looked at; the trail byte stays itself.
    EXPECT_EQ(information->FileExist(information->ExpandPath("sub\\\x95\x5c.txt")), 1);
    // The folder does exist, so the answer 0 shows that existence is not enough.
    EXPECT_EQ(information->FileExist(information->ExpandPath("sub")), 0);
    EXPECT_EQ(information->FileExist(information->ExpandPath("sub\\none.txt")), 0);
    EXPECT_EQ(information->FileExist(""), 0);
    platform::setAnsiCodePage(1252);
    information->SafeDelete();
}

}  // namespace
