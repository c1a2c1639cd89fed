#include "hostext/framework/errors/error_codes.h"

#include "host/drdb/output.h"

#include <cstdio>
#include <iterator>

namespace {

// The names of -1, -2, ... in order.
constexpr const char* kNames[] = {
    "eUnInitializedData", "eInvalidParameter", "eNoRasterFound", "eUnableToModify",
    "eUnknownError", "eNeedPositiveNonZero", "eEmptyArray", "eNoImagesIntersected",
    "eRkError", "eWrongEntityType", "eNoWritersInstalled", "eNoCompatibleWriters",
    "eInvalidTempDir", "eInvalidFileDescriptor", "eNotCompatible", "eUnableToOpenObject",
    "eNoImageData", "eImageNotNamed", "eUnableToSetCodec", "eUnableToSetDataOrg",
    "eUnableToSetAttribute", "eUnableToSaveImage", "eUnableToRenameFile", "eUnableToModifyObject",
    "eUserCanceled", "eUnableToUnload", "eUnableToLockImage", "eUnableToWriteCorrelation",
    "eErrorWhilePerformingEditOp", "eUnableToGetSuggestedName", "eUnableToSetName", "eMustForceSaveAs",
    "eInvalidEncodingMethod", "eInvalidDataOrganization", "eUnableToGetCorrelationTypes", "eZeroLengthDimension",
    "eUnableToLoadDll", "eErrorUnloadingDll", "eInvalidObject", "eUserDone",
    "eAppNotRegistered", "eImageNotLoaded", "eNoPrimitives", "eImageNotFound",
    "eInvalidCSCode", "eInvalidTransformation", "eUserYes", "eUserNo",
    "eUserAbort", "eUserRetry", "eUserIgnore", "eNonEditable",
    "eNonSaveable", "eOperationInProgress", "ePointsChanged", "eInvalidLayout",
    "eMustSaveAsToNewName", "eInsufficientPoints",
};
static_assert(std::size(kNames) == 58);

}  // namespace

const char* VexErrorCodeText(VexErrorCode code)
{
    // One buffer, so that every answer is the same pointer and the next call overwrites it.
    static char text[64];
    const int value = code;
    const char* name = "";
    if (value >= 0)
        name = drftErrorStatusText(static_cast<Drft::ErrorStatus>(value));
    else if (value >= -int(std::size(kNames)))
        name = kNames[-value - 1];
    std::snprintf(text, sizeof text, "%s", name);
    return text;
}
