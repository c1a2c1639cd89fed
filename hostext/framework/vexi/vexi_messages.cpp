// Messages on the host's command line and alert boxes.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/output.h"
#include "hostext/framework/app/app_dbx.h"
#include "hostext/framework/app/app_dictionary.h"
#include "hostext/framework/app/module_app.h"
#include "hostext/framework/registry/registry_info.h"
#include "hostext/framework/vexi/module_messages_p.h"
#include "platform/mfc/messages.h"

#include <cstdint>

namespace {

constexpr unsigned kHostError = 14006;
constexpr unsigned kOpenFailure = 14076;
constexpr unsigned kOpenFailureAlert = 14002;
constexpr unsigned kHostErrorAlert = 14081;
constexpr unsigned kStub = 14086;

// The text goes in as an argument, not as the format, so a percent sign in it, as in "50%", is
// printed as it stands and is not read as a conversion.
void print(const VexiRmCString& text) { ::drutPrintf("%s", static_cast<const char*>(text)); }

// Lets callers pass null for no text; the functions below use it before handing text to a message
// box or a message insert.
const char* orEmpty(const char* text) { return text ? text : ""; }

VexiRmCString displayName(const DrRxClass* cls)
{
    VexiRmCString name;
    Vexi::classTypeToDisplayName(cls, name);
    return name;
}

}  // namespace

// The inserts are handed on by pointer to formatMessage, so the text must be complete before
// va_end; only the finished text is printed.
void Vexi::drutPrintf(const VexiRmCString& moduleName, unsigned id, ...)
{
    va_list inserts;
    va_start(inserts, id);
    const VexiRmCString text = hostext::formatMessage(moduleName, id, &inserts);
    va_end(inserts);
    print(text);
}

void Vexi::drutPrintf(const VexiAppDbx* app, unsigned id, ...)
{
    va_list inserts;
    va_start(inserts, id);
    // Without an application the message is taken from the module that vexiIbModuleName names, so
    // a null app still prints.
    const VexiRmCString moduleName = app ? app->moduleName() : VexiRmCString(vexiIbModuleName());
    const VexiRmCString text = hostext::formatMessage(moduleName, id, &inserts);
    va_end(inserts);
    print(text);
}

// eOk prints nothing, so callers may pass on a status without testing it first, as objIdToEname
// and defineNewBlock do.
void Vexi::rxErrorMsg(Drft::ErrorStatus status)
{
    if (status != Drft::eOk)
        print(hostext::moduleMessage(kHostError, rxErrorStr(status)));
}

const char* Vexi::rxErrorStr(Drft::ErrorStatus status) { return drftErrorStatusText(status); }

void Vexi::printOpenFailure(Drft::ErrorStatus status, DrRxClass* cls)
{
    // The name returned by displayName is a temporary that lives until the end of this full
    // expression, so the pointer taken from it is valid while the message is built.
    if (status != Drft::eOk)
        print(hostext::moduleMessage(kOpenFailure, static_cast<const char*>(displayName(cls)), rxErrorStr(status)));
}

void Vexi::stubMsg(const char* text) { print(hostext::moduleMessage(kStub, orEmpty(text))); }

void Vexi::alertBox(const char* text) { AfxMessageBox(orEmpty(text), MB_OK | MB_ICONEXCLAMATION); }

void Vexi::stopAlertBox(const char* text) { AfxMessageBox(orEmpty(text), MB_OK | MB_ICONSTOP); }

void Vexi::infoAlertBox(const char* text) { AfxMessageBox(orEmpty(text), MB_OK | MB_ICONINFORMATION); }

// Returns the button pressed, IDYES or IDNO, or 0 when the box could not be shown. A defaultButton
// other than IDYES makes No the default.
int Vexi::yesNoAlert(const char* text, unsigned defaultButton)
{
    const UINT defaultFlag = defaultButton == unsigned(IDYES) ? MB_DEFBUTTON1 : MB_DEFBUTTON2;
    return AfxMessageBox(orEmpty(text), MB_YESNO | MB_ICONQUESTION | defaultFlag);
}

int Vexi::yesNoCancelAlert(const char* text, unsigned defaultButton)
{
    // Cancel is the default for every value but IDYES and IDNO, so passing 0 preselects the third
    // button.
    const UINT defaultFlag = defaultButton == unsigned(IDYES)  ? MB_DEFBUTTON1
                             : defaultButton == unsigned(IDNO) ? MB_DEFBUTTON2
                                                               : MB_DEFBUTTON3;
    return AfxMessageBox(orEmpty(text), MB_YESNOCANCEL | MB_ICONQUESTION | defaultFlag);
}

void Vexi::rxErrorAlert(Drft::ErrorStatus status)
{
    // The status goes in twice, as text and as a number; the number is widened to intptr_t so that
    // it takes as much room in the argument list as the pointer before it.
    if (status != Drft::eOk)
        alertBox(hostext::moduleMessage(kHostErrorAlert, rxErrorStr(status), intptr_t(status)));
}

void Vexi::alertOpenFailure(Drft::ErrorStatus status, DrRxClass* cls)
{
    if (status != Drft::eOk)
        stopAlertBox(
            hostext::moduleMessage(kOpenFailureAlert, static_cast<const char*>(displayName(cls)), rxErrorStr(status)));
}

// The user's registry setting chooses where the text goes: 1 shows an information box, 2 prints on
// the command line, and another value, such as 0, shows nothing.
void Vexi::stubAlert(const char* text)
{
    // This value stands when the application or its registry information is not there, so the box
    // is then shown.
    int where = 1;
    if (const VexiAppDbx* app = VexiAppDictionary::getApp("VexiIb"))
        if (const VexiRegistryInfo* settings = app->userRegistryInfo())
            where = settings->getRegistryInt("Messages", "stubmsg", 1, false);
    if (where == 1)
        infoAlertBox(hostext::moduleMessage(kStub, orEmpty(text)));
    else if (where == 2)
        stubMsg(text);
}
