/*
 * Checks that VexErrorCodeText turns the module's negative codes into their own names and leaves
 * zero and positive codes to the host's status text. One test walks a table of codes and names, in
 * which the position of an entry fixes the value its code must have. A second test steps outside
 * the table's range, and a third pins down how long a returned text lasts: the calls share one
 * text, so a caller who needs it after the next call has to copy it first.
 */
#include "hostext/framework/errors/error_codes.h"

#include "host/drdb/output.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The codes and names as the family's code table gives them.
struct ErrorCodeName {
    VexErrorCode code;
    const char* name;
};

// The order is part of the test: the entry at index i must have the value -(i + 1), so
// eUnInitializedData at index 0 is -1 and eInsufficientPoints at index 57 is -58. An entry put in
// the middle shifts the expected values of those after it.
const ErrorCodeName kErrorCodeNames[] = {
    {eUnInitializedData, "eUnInitializedData"},
    {eInvalidParameter, "eInvalidParameter"},
    {eNoRasterFound, "eNoRasterFound"},
    {eUnableToModify, "eUnableToModify"},
    {eUnknownError, "eUnknownError"},
    {eNeedPositiveNonZero, "eNeedPositiveNonZero"},
    {eEmptyArray, "eEmptyArray"},
    {eNoImagesIntersected, "eNoImagesIntersected"},
    {eRkError, "eRkError"},
    {eWrongEntityType, "eWrongEntityType"},
    {eNoWritersInstalled, "eNoWritersInstalled"},
    {eNoCompatibleWriters, "eNoCompatibleWriters"},
    {eInvalidTempDir, "eInvalidTempDir"},
    {eInvalidFileDescriptor, "eInvalidFileDescriptor"},
    {eNotCompatible, "eNotCompatible"},
    {eUnableToOpenObject, "eUnableToOpenObject"},
    {eNoImageData, "eNoImageData"},
    {eImageNotNamed, "eImageNotNamed"},
    {eUnableToSetCodec, "eUnableToSetCodec"},
    {eUnableToSetDataOrg, "eUnableToSetDataOrg"},
    {eUnableToSetAttribute, "eUnableToSetAttribute"},
    {eUnableToSaveImage, "eUnableToSaveImage"},
    {eUnableToRenameFile, "eUnableToRenameFile"},
    {eUnableToModifyObject, "eUnableToModifyObject"},
    {eUserCanceled, "eUserCanceled"},
    {eUnableToUnload, "eUnableToUnload"},
    {eUnableToLockImage, "eUnableToLockImage"},
    {eUnableToWriteCorrelation, "eUnableToWriteCorrelation"},
    {eErrorWhilePerformingEditOp, "eErrorWhilePerformingEditOp"},
    {eUnableToGetSuggestedName, "eUnableToGetSuggestedName"},
    {eUnableToSetName, "eUnableToSetName"},
    {eMustForceSaveAs, "eMustForceSaveAs"},
    {eInvalidEncodingMethod, "eInvalidEncodingMethod"},
    {eInvalidDataOrganization, "eInvalidDataOrganization"},
    {eUnableToGetCorrelationTypes, "eUnableToGetCorrelationTypes"},
    {eZeroLengthDimension, "eZeroLengthDimension"},
    {eUnableToLoadDll, "eUnableToLoadDll"},
    {eErrorUnloadingDll, "eErrorUnloadingDll"},
    {eInvalidObject, "eInvalidObject"},
    {eUserDone, "eUserDone"},
    {eAppNotRegistered, "eAppNotRegistered"},
    {eImageNotLoaded, "eImageNotLoaded"},
    {eNoPrimitives, "eNoPrimitives"},
    {eImageNotFound, "eImageNotFound"},
    {eInvalidCSCode, "eInvalidCSCode"},
    {eInvalidTransformation, "eInvalidTransformation"},
    {eUserYes, "eUserYes"},
    {eUserNo, "eUserNo"},
    {eUserAbort, "eUserAbort"},
    {eUserRetry, "eUserRetry"},
    {eUserIgnore, "eUserIgnore"},
    {eNonEditable, "eNonEditable"},
    {eNonSaveable, "eNonSaveable"},
    {eOperationInProgress, "eOperationInProgress"},
    {ePointsChanged, "ePointsChanged"},
    {eInvalidLayout, "eInvalidLayout"},
    {eMustSaveAsToNewName, "eMustSaveAsToNewName"},
    {eInsufficientPoints, "eInsufficientPoints"},
};

TEST(ErrorCodes, EveryNegativeCodeHasItsValueAndName)
{
    // Stops here if the table grows or shrinks, since the next test takes -59 as the first value
    // past its end.
    ASSERT_EQ(std::size(kErrorCodeNames), 58u);
    for (size_t i = 0; i < std::size(kErrorCodeNames); ++i) {
        const ErrorCodeName& entry = kErrorCodeNames[i];
        EXPECT_EQ(int(entry.code), -int(i) - 1) << entry.name;
        EXPECT_STREQ(VexErrorCodeText(entry.code), entry.name);
    }
}

TEST(ErrorCodes, OtherCodesGiveTheEmptyTextOrTheHostsText)
{
    // The value just past -58 must give an empty string, not a null pointer. INT32_MIN is the far
    // edge: its negation does not fit in an int, so an index got by negating it would overflow.
    EXPECT_STREQ(VexErrorCodeText(static_cast<VexErrorCode>(-59)), "");
    EXPECT_STREQ(VexErrorCodeText(static_cast<VexErrorCode>(INT32_MIN)), "");
    EXPECT_STREQ(VexErrorCodeText(eOk), drftErrorStatusText(Drft::eOk));
    // The literal is needed as well, because the line above would also pass if both functions gave
    // the same wrong text.
    EXPECT_STREQ(VexErrorCodeText(eOk), "eOk");
    // Positive codes are host statuses carried unchanged.
    for (Drft::ErrorStatus status : {Drft::eInvalidInput, Drft::eNullObjectPointer, Drft::eWrongDatabase})
        EXPECT_STREQ(VexErrorCodeText(static_cast<VexErrorCode>(status)), drftErrorStatusText(status));
    EXPECT_STREQ(VexErrorCodeText(static_cast<VexErrorCode>(99999)), drftErrorStatusText(Drft::ErrorStatus(99999)));
}

TEST(ErrorCodes, EachCallOverwritesTheText)
{
    const char* first = VexErrorCodeText(eUnInitializedData);
    // Copies the characters before the second call, as first is only a pointer and reads the new
    // text afterwards.
    const std::string copy = first;
    const char* second = VexErrorCodeText(eInsufficientPoints);
    EXPECT_EQ(copy, "eUnInitializedData");
    EXPECT_STREQ(second, "eInsufficientPoints");
    EXPECT_STREQ(first, "eInsufficientPoints") << "one shared text, overwritten by the next call";
}

}  // namespace
