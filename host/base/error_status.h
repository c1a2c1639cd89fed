#pragma once
// Status numbers of the host's libraries. The numbers are what modules compare against and
// pass on as ints; 0 is success everywhere.

namespace Drft {

enum ErrorStatus : int {
    eOk = 0,
    eNotImplementedYet = 1,  // the operation is not offered
    eNotApplicable = 2,      // nothing loaded to work on
    eInvalidInput = 3,
    eOutOfMemory = 6,
    eAlreadyMapped = 10,  // an id mapping holds a pair of that key already
    eDuplicateName = 14,
    eNullObjectPointer = 15,  // null or unopenable object
    eNullObjectId = 16,
    eNoMemoryForObject = 20,
    eKeyNotFound = 22,
    eDuplicateKey = 23,
    eWrongObjectType = 34,
    eWrongDatabase = 35,
    eNotOpenedImage = 45,
    eFileAccessRefused = 72,
    eWasErased = 80,
    eObjectGone = 81,
    eOpenForWriteElsewhere = 82,
    eWasOpenForWrite = 83,  // an upgrade to write of an object already open for write
    eWriteRefusedWhileRead = 84,
    eFilerError = 90,
    eNoDatabase = 124,
    eWrongBlock = 131,
    eVetoed = 180,
    eAlreadyLoaded = 254,
    eLaterVersion = 301,
};

}  // namespace Drft
