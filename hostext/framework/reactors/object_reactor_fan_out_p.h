/*
 * Holds the bodies of the shared object notifications, which all work alike: wrap the call and its
 * arguments in a lambda and give it to tell(). tell() asks the derived manager whether anything is
 * passed on and then walks the client list through tellClients. A source that explicitly
 * instantiates the fan-out must include these definitions first, or there is nothing to emit.
 */
#pragma once
// The definitions of the shared object notifications; each manager's source instantiates
// them for its class.
#include "hostext/framework/reactors/client_list_p.h"
#include "hostext/framework/reactors/object_reactor_fan_out.h"

namespace hostext {

// The derived class is known at compile time, so passesOn() needs no virtual call and may be a
// static function that returns true or a member that reads a switch. It is private in the
// managers, which is why each of them names this base as a friend.
template <class Derived, class HostBase, class Client>
template <typename Tell>
void ObjectReactorFanOut<Derived, HostBase, Client>::tell(Tell call) const
{
    // Asked once for each notification, before the list is copied; a client that changes the
    // answer while being told affects the next notification, not this one.
    if (static_cast<const Derived*>(this)->passesOn())
        tellClients(m_clients, call);
}

template <class Derived, class HostBase, class Client>
void ObjectReactorFanOut<Derived, HostBase, Client>::cancelled(const DrDbObject* object)
{
    tell([&](Client* client) { client->cancelled(object); });
}

template <class Derived, class HostBase, class Client>
void ObjectReactorFanOut<Derived, HostBase, Client>::copied(const DrDbObject* object, const DrDbObject* copy)
{
    tell([&](Client* client) { client->copied(object, copy); });
}

// The flag travels with the call, so clients hear erasing true and false through this one method.
template <class Derived, class HostBase, class Client>
void ObjectReactorFanOut<Derived, HostBase, Client>::erased(const DrDbObject* object, bool erasing)
{
    tell([&](Client* client) { client->erased(object, erasing); });
}

// The client list stays as it is: clients are registered with the manager, not with the object
// that is going, and other objects may still report to them.
template <class Derived, class HostBase, class Client>
void ObjectReactorFanOut<Derived, HostBase, Client>::goodbye(const DrDbObject* object)
{
    tell([&](Client* client) { client->goodbye(object); });
}

template <class Derived, class HostBase, class Client>
void ObjectReactorFanOut<Derived, HostBase, Client>::openedForModify(const DrDbObject* object)
{
    tell([&](Client* client) { client->openedForModify(object); });
}

template <class Derived, class HostBase, class Client>
void ObjectReactorFanOut<Derived, HostBase, Client>::modified(const DrDbObject* object)
{
    tell([&](Client* client) { client->modified(object); });
}

template <class Derived, class HostBase, class Client>
void ObjectReactorFanOut<Derived, HostBase, Client>::subObjModified(const DrDbObject* object,
                                                                    const DrDbObject* subObject)
{
    tell([&](Client* client) { client->subObjModified(object, subObject); });
}

template <class Derived, class HostBase, class Client>
void ObjectReactorFanOut<Derived, HostBase, Client>::modifyUndone(const DrDbObject* object)
{
    tell([&](Client* client) { client->modifyUndone(object); });
}

template <class Derived, class HostBase, class Client>
void ObjectReactorFanOut<Derived, HostBase, Client>::modifiedXData(const DrDbObject* object)
{
    tell([&](Client* client) { client->modifiedXData(object); });
}

template <class Derived, class HostBase, class Client>
void ObjectReactorFanOut<Derived, HostBase, Client>::unappended(const DrDbObject* object)
{
    tell([&](Client* client) { client->unappended(object); });
}

template <class Derived, class HostBase, class Client>
void ObjectReactorFanOut<Derived, HostBase, Client>::reappended(const DrDbObject* object)
{
    tell([&](Client* client) { client->reappended(object); });
}

// Brings an id where the other notifications bring a pointer, so a client that wants the object
// has to open it itself.
template <class Derived, class HostBase, class Client>
void ObjectReactorFanOut<Derived, HostBase, Client>::objectClosed(DrDbObjectId id)
{
    tell([&](Client* client) { client->objectClosed(id); });
}

}  // namespace hostext
