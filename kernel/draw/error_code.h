#pragma once
// Results of the drawing and editing kernel.

enum VexErrorCode : int {
    eOk = 0,
    eUnInitializedData = -1,  // no pen, or nothing to draw with
    eInvalidParameter = -2,
    eUnableToModify = -4,
    eUnknownError = -5,
    eNoEdgeTable = 6,  // the edge table of a polygon could not be allocated
};
