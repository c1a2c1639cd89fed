#pragma once
// The replaceable process singletons (host application services, progress meter): one
// current object, owned by the singleton, which another module may replace.
#include "kernel/draw/error_code.h"

namespace hostext {

template <typename T>
void createDefault(T*& current)
{
    if (!current)
        current = new T;
}

template <typename T>
void destroyCurrent(T*& current)
{
    delete current;
    current = nullptr;
}

// Deletes the current object and installs the given one, or a fresh default for null.
template <typename T>
VexErrorCode replaceCurrent(T*& current, T* replacement)
{
    if (replacement == current && current)
        return eOk;  // installing the current object again must not delete it
    delete current;
    current = replacement ? replacement : new T;
    return eOk;
}

}  // namespace hostext
