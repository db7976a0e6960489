#pragma once

#include "PlatformError.h"
#include "PlatformObjects.h"

// The failure of a call made through an object reference that holds nothing: the
// number and text that such a call gives on the platform.
[[noreturn]] inline void throwNoObject()
{
    throw PlatformError(91, QStringLiteral("Object variable or With block variable not set"));
}

// `object` itself, or the failure above when a call gave back no object: a missing
// object fails the step like any other platform failure.
template <typename T> Ref<T> requireObject(Ref<T> object)
{
    if (!object)
        throwNoObject();
    return object;
}

// `object` as a `T`, or the failure above when it is none or of another kind.
template <typename T, typename From> Ref<T> requireObjectAs(const Ref<From> &object)
{
    return requireObject(std::dynamic_pointer_cast<T>(object));
}
