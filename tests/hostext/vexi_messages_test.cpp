/*
 * Checks what Vexi's message functions put on the command line and in message boxes. Expected
 * texts come from expectedMessage, which takes a message number and its inserts, so the tests pin
 * down which message is used and what goes into it. Command line text and box records pile up in
 * shared state, so a test clears them between steps whose output is judged separately. Box answers
 * are scripted before the call that shows the box. The last test also needs an application in the
 * application dictionary, because its settings decide where stub messages go.
 */
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/object.h"
#include "host/drdb/output.h"
#include "hostext/framework/app/app_dbx.h"
#include "hostext/framework/app/app_dictionary.h"
#include "hostext/framework/registry/registry_info.h"
#include "tests/hostext/hostext_fixture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace {

using hostexttest::expectedMessage;
using hostexttest::HostExtTest;

// Returns the records by value, so a result kept in a local does not change when more boxes are
// shown.
std::vector<platform::MessageBoxRecord> shownBoxes() { return platform::shownMessageBoxes(); }

// An application as start-up leaves it: its per-user settings attached.
class MessagesTestApp : public VexiAppDbx {
public:
    // The settings go straight into the inherited member after the base class is built. A null
    // pointer is accepted here and leaves the application without user settings.
    MessagesTestApp(const char* name, VexiRegistryInfo* userSettings) : VexiAppDbx(name, nullptr, nullptr)
    {
        m_userRegistryInfo = userSettings;
    }
};

// An application registered in the application dictionary while the object lives.
class PublishedApps {
public:
    // The pointer is kept for unregistering, so the application must outlive this object.
    // Declaring it after the application in the same scope gives that order, since locals are
    // destroyed in reverse.
    explicit PublishedApps(VexiAppDbx* app) : m_app(app) { VexiAppDictionary::registerApp(app); }
    ~PublishedApps() { VexiAppDictionary::unRegisterApp(m_app); }

private:
    VexiAppDbx* m_app;
};

using CommandLine = HostExtTest;

TEST_F(CommandLine, MessagesPrintTheirInsertsAsTheyStand)
{
    // Printf conversions and message-format inserts in an insert are text, not formats.
    const std::string insert = "50%d %s %n %1!s! 100%";
    Vexi::drutPrintf(VexiRmCString(vexiIbModuleName()), 14086, insert.c_str());
    EXPECT_EQ(commandLine(), expectedMessage(14086, {insert}));
    // Guards the expectation itself: if expectedMessage expanded the insert in the same way as the
    // call, the comparison above would still pass.
    EXPECT_NE(expectedMessage(14086, {insert}).find(insert), std::string::npos);

    hosttest::clearCommandLine();
    MessagesTestApp app(vexiIbModuleName(), nullptr);
    // The numbers are widened to pointer size for the call, and the expected message takes them as
    // decimal text: 12 becomes "12".
    Vexi::drutPrintf(&app, 14096, "VexiIb", intptr_t(4), intptr_t(1), intptr_t(0), intptr_t(12));
    EXPECT_EQ(commandLine(), expectedMessage(14096, {"VexiIb", "4", "1", "0", "12"}));

    // An application whose module has no messages attached prints nothing.
    hosttest::clearCommandLine();
    MessagesTestApp stranger("NoSuchModule", nullptr);
    Vexi::drutPrintf(&stranger, 14086, "x");
    EXPECT_EQ(commandLine(), "");
}

TEST_F(CommandLine, StatusReportersShowNothingForSuccess)
{
    // Four reporters get eOk in a row without clearing, so a single check of the command line and
    // of the boxes covers them together.
    Vexi::rxErrorMsg(Drft::eOk);
    Vexi::printOpenFailure(Drft::eOk, DrDbObject::desc());
    Vexi::rxErrorAlert(Drft::eOk);
    Vexi::alertOpenFailure(Drft::eOk, DrDbObject::desc());
    EXPECT_EQ(commandLine(), "");
    EXPECT_TRUE(shownBoxes().empty());

    Vexi::rxErrorMsg(Drft::eNullObjectPointer);
    EXPECT_EQ(commandLine(), expectedMessage(14006, {drftErrorStatusText(Drft::eNullObjectPointer)}));
    EXPECT_STREQ(Vexi::rxErrorStr(Drft::eWrongDatabase), drftErrorStatusText(Drft::eWrongDatabase));

    hosttest::clearCommandLine();
    Vexi::printOpenFailure(Drft::eWasErased, DrDbObject::desc());
    // Without a class description the message names the class "NULL" and still prints the status.
    Vexi::printOpenFailure(Drft::eObjectGone, nullptr);
    EXPECT_EQ(commandLine(), expectedMessage(14076, {"DrDbObject", "eWasErased"}) +
                                 expectedMessage(14076, {"NULL", "eObjectGone"}));

    hosttest::clearCommandLine();
    Vexi::stubMsg("Rubber sheet");
    Vexi::stubMsg(nullptr);
    EXPECT_EQ(commandLine(), expectedMessage(14086, {"Rubber sheet"}) + expectedMessage(14086, {""}));
}

using Alerts = HostExtTest;

TEST_F(Alerts, BoxesUseTheirStylesAndAnswerThePressedButton)
{
    // One row for a box function: the style it must ask for, the button the script presses and the
    // value that must come back.
    struct Case {
        const char* call;
        std::function<int()> show;
        UINT style;
        int scripted;
        int answer;  // what the call gives back (0: it gives nothing)
    };
    // Styles are sums of Windows flags. 0x24 is yes/no (0x4) with the question icon (0x20); 0x100
    // makes the second button the default and 0x200 the third. In yesNoAlert 6 (IDYES) keeps the
    // first button, while 7 (IDNO) and also 1 give the second.
    const Case cases[] = {
        {"alertBox", [] { Vexi::alertBox("t"); return 0; }, 0x30, IDOK, 0},
        {"stopAlertBox", [] { Vexi::stopAlertBox("t"); return 0; }, 0x10, IDOK, 0},
        {"infoAlertBox", [] { Vexi::infoAlertBox("t"); return 0; }, 0x40, IDOK, 0},
        {"yesNoAlert 6", [] { return Vexi::yesNoAlert("t", 6); }, 0x24, IDNO, IDNO},
        {"yesNoAlert 7", [] { return Vexi::yesNoAlert("t", 7); }, 0x124, IDYES, IDYES},
        {"yesNoAlert 1", [] { return Vexi::yesNoAlert("t", 1); }, 0x124, IDNO, IDNO},
        {"yesNoCancelAlert 6", [] { return Vexi::yesNoCancelAlert("t", 6); }, 0x23, IDCANCEL, IDCANCEL},
        {"yesNoCancelAlert 7", [] { return Vexi::yesNoCancelAlert("t", 7); }, 0x123, IDYES, IDYES},
        {"yesNoCancelAlert 2", [] { return Vexi::yesNoCancelAlert("t", 2); }, 0x223, IDNO, IDNO},
    };
    for (const Case& c : cases) {
        platform::clearMessageBoxes();
        // One answer is scripted for the one box expected. The answers differ from the default
        // button, apart from the row for 1, so a returned default would be noticed.
        platform::scriptMessageBoxAnswers({c.scripted});
        EXPECT_EQ(c.show(), c.answer) << c.call;
        ASSERT_EQ(shownBoxes().size(), 1u) << c.call;
        EXPECT_EQ(shownBoxes()[0].style, c.style) << c.call;
        EXPECT_EQ(shownBoxes()[0].text, "t") << c.call;
    }
    // Nobody choosing takes the default button.
    platform::clearMessageBoxes();
    // No answers are scripted here, so the result shows which button the default argument
    // selected: 7 gives No, 2 gives Cancel and 6 gives Yes.
    EXPECT_EQ(Vexi::yesNoAlert("t", 7), IDNO);
    EXPECT_EQ(Vexi::yesNoCancelAlert("t", 2), IDCANCEL);
    EXPECT_EQ(Vexi::yesNoCancelAlert("t", 6), IDYES);
}

TEST_F(Alerts, HostStatusAlerts)
{
    Vexi::rxErrorAlert(Drft::eWrongDatabase);
    Vexi::alertOpenFailure(Drft::eDuplicateKey, DrRxService::desc());
    // A single snapshot holds both boxes in the order they were shown.
    const auto shown = shownBoxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, expectedMessage(14081, {"eWrongDatabase", "35"}));
    EXPECT_EQ(shown[0].style, 0x30u);
    EXPECT_EQ(shown[1].text, expectedMessage(14002, {"DrRxService", "eDuplicateKey"}));
    EXPECT_EQ(shown[1].style, 0x10u);
    EXPECT_EQ(commandLine(), "");
}

TEST_F(Alerts, StubMessagesGoWhereTheUserSettingSays)
{
    // Without the application "VexiIb" the message is shown in a box.
    Vexi::stubAlert("Deskew");
    ASSERT_EQ(shownBoxes().size(), 1u);
    EXPECT_EQ(shownBoxes()[0].text, expectedMessage(14086, {"Deskew"}));
    EXPECT_EQ(shownBoxes()[0].style, 0x40u);

    auto* settings = new VexiRegistryInfo(HKEY_CURRENT_USER, "Kestrova\\Apps", "VexiIb");
    MessagesTestApp app("VexiIb", settings);
    PublishedApps published(&app);
    // Stored 1 or nothing gives a box, 2 gives the command line, and 0 and 5 give silence. The
    // unstored case must come first, because a value once written stays for the later rows.
    const struct {
        int stored;  // -1: not stored
        size_t boxes;
        bool printed;
    } cases[] = {{-1, 1, false}, {1, 1, false}, {2, 0, true}, {0, 0, false}, {5, 0, false}};
    for (const auto& c : cases) {
        platform::clearMessageBoxes();
        hosttest::clearCommandLine();
        if (c.stored >= 0) {
            ASSERT_TRUE(settings->writeRegistryInt("Messages", "stubmsg", c.stored));
        }
        Vexi::stubAlert("Crop");
        EXPECT_EQ(shownBoxes().size(), c.boxes) << c.stored;
        EXPECT_EQ(commandLine(), c.printed ? expectedMessage(14086, {"Crop"}) : "") << c.stored;
        if (c.stored < 0) {
            // -7 is a fallback that no row stores, so getting it back proves that stubAlert did
            // not write its own default into the settings.
            EXPECT_EQ(settings->getRegistryInt("Messages", "stubmsg", -7, false), -7) << "the default is not written";
        }
    }
}

}  // namespace
