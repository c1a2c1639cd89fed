#pragma once
// Vexi: the static functions through which this module and the product's other modules
// reach the host's drawing database, filers, geometry library and user interface. It has
// no state. Its message texts are the module's, loaded by id under the module's name
// (vexiIbModuleName) with the inserts each function names, in order.
#include "host/base/dr_array.h"
#include "host/base/error_status.h"
#include "hostext/export.h"
#include "strings/vexi_rm_cstring.h"

class DrDbObject;
class DrGePoint2d;
class DrGePoint3d;
class DrGeVector2d;
class DrGeVector3d;
class DrRxClass;
class DrRxObject;
class VexiAppDbx;

class VEXI_IB_API Vexi {
public:
    Vexi() = delete;

    // The set operations whose signs operationToString shows.
    enum Operation : int { kAdd = 0, kSubtract = 1, kIntersect = 2, kJoin = 3 };
    // How the pixels of an image being saved are organised.
    enum DataOrganization : int {};
    // How an image is being written, and what became of an edited object: the values are
    // the raising modules' and pass through the notification bus unchanged.
    enum ImageSaveType : int {};
    enum EditStatus : int {};

    // --- Messages on the host's command line ---

    // Message id of the named module formatted with the further arguments (numbered
    // inserts: texts as char const*, numbers as intptr_t) and printed as text, so that an
    // insert holding '%' prints as it stands.
    static void drutPrintf(const VexiRmCString& moduleName, unsigned id, ...);
    // The same under the application's module name.
    static void drutPrintf(const VexiAppDbx* app, unsigned id, ...);
    // Nothing for status 0; otherwise message 14006 with the status text.
    static void rxErrorMsg(Drft::ErrorStatus status);
    static const char* rxErrorStr(Drft::ErrorStatus status);
    // Nothing for status 0; otherwise message 14076 with the class's display name and the
    // status text.
    static void printOpenFailure(Drft::ErrorStatus status, DrRxClass* cls);
    // Message 14086 with the text.
    static void stubMsg(const char* text);

    // --- Alert boxes: the button pressed ---

    static void alertBox(const char* text);      // OK, exclamation
    static void stopAlertBox(const char* text);  // OK, stop
    static void infoAlertBox(const char* text);  // OK, information
    // Yes (6) or No (7); No is the default unless defaultButton is 6.
    static int yesNoAlert(const char* text, unsigned defaultButton);
    // Yes (6), No (7) or Cancel (2); Cancel is the default unless defaultButton is 6 or 7.
    static int yesNoCancelAlert(const char* text, unsigned defaultButton);
    // Nothing for status 0; otherwise message 14081 with the status text and number.
    static void rxErrorAlert(Drft::ErrorStatus status);
    // Nothing for status 0; otherwise message 14002 with the class's display name and the
    // status text, in a stop box.
    static void alertOpenFailure(Drft::ErrorStatus status, DrRxClass* cls);
    // Message 14086 with the text, where the per-user value "stubmsg" in section
    // "Messages" of the application "VexiIb" says: 1 (its default, also without that
    // application) in a box, 2 on the command line, anything else nowhere.
    static void stubAlert(const char* text);

    // --- Values as text: each writes the string and answers its text ---

    static const char* intToStr(int value, VexiRmCString& text);
    // The host application services' forms; without services "%lf" (of the degrees).
    static const char* doubleToStr(double value, VexiRmCString& text, int mode, int precision);
    static const char* angleToStr(double radians, VexiRmCString& text, int mode, int precision);
    // "(x, y, z)" and "(x, y)" of the coordinates through doubleToStr.
    static const char* ptToStr(const DrGePoint3d& point, VexiRmCString& text, int mode, int precision);
    static const char* ptToStr(const DrGePoint2d& point, VexiRmCString& text, int mode, int precision);
    static const char* vectorToStr(const DrGeVector3d& vector, VexiRmCString& text, int mode, int precision);
    static const char* vectorToStr(const DrGeVector2d& vector, VexiRmCString& text, int mode, int precision);
    // Message 14011 for exactly 1, message 14010 for anything else.
    static const char* booleanToStr(int value, VexiRmCString& text);
    // The colour of |color|: 0 message 14012, 256 message 14013, 1 to 7 with names their
    // colour's message, anything else its digits.
    static const char* colorToStr(int color, VexiRmCString& text, bool names);
    // The first word of the object's command-language name, in hexadecimal.
    static const char* objToEnameStr(const DrDbObject* object, VexiRmCString& text);
    // The object's handle as the host writes it (hexadecimal digits).
    static const char* objToHandleStr(const DrDbObject* object, VexiRmCString& text);
    // The host's name of the object's runtime class ("NULL" for no object).
    static const char* objToClassStr(const DrRxObject* object);
    // The class's name; "NULL" for no class.
    static const char* classTypeToDisplayName(const DrRxClass* cls, VexiRmCString& text);
    // "+ ", "\\ ", "* " or "& "; empty for any other value.
    static const char* operationToString(Operation operation, VexiRmCString& text);

    // --- Documents and lists ---

    // Hands a regular, non-executable file to the shell to open with its associated
    // program: 1 when the shell took it. Otherwise 0, after an alert with message 14018
    // (the file name), a line feed and the reason.
    static int launchDocument(const char* file);
    // 1 when an element equals the string byte for byte, else 0.
    static int arrayContains(DrArray<VexiRmCString>& array, const VexiRmCString& text);

    // --- Angles ---

    static double radiansToDegrees(double radians);
};
