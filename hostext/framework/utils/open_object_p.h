#pragma once
// The utilities' opening of objects, reachable without the utilities' instance: queues that
// other modules own may run while the module has none.
#include "host/drdb/object.h"

namespace hostext {

// The object open in the mode when it opens and is of the class or derived from it (any
// class for null); otherwise null with nothing left open.
DrDbObject* openObject(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased, const DrRxClass* cls);

// The same, typed: null also when the object is not of the C++ class T, whatever its
// runtime class says.
template <typename T>
T* openObjectAs(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased)
{
    DrDbObject* object = openObject(id, mode, openErased, T::desc());
    T* typed = dynamic_cast<T*>(object);
    if (object && !typed)
        object->close();
    return typed;
}

// The answer of change on the object of class T opened for read and closed again; failure
// when it cannot be opened.
template <typename T, typename Result, typename Change>
Result withOpenedForRead(const DrDbObjectId& id, bool openErased, Result failure, Change change)
{
    T* object = openObjectAs<T>(id, DrDb::kForRead, openErased);
    if (!object)
        return failure;
    const Result result = change(object);
    object->close();
    return result;
}

// The class of the object, opened for read (erased ones too) and closed again; null when it
// cannot be opened.
DrRxClass* classOfObject(const DrDbObjectId& id);

}  // namespace hostext
