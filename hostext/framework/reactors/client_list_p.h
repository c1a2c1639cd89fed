#pragma once
// The client lists of the module's reactor managers and of its notification bus. A
// delivery runs over a copy of the list taken when it starts, so a client that registers or
// unregisters clients while it is told cannot make the walk run past the list; a client
// unregistered meanwhile is not told any more, one registered meanwhile first hears the
// next notification.
#include "host/base/dr_array.h"

namespace hostext {

// Appends the client unless it is listed; false when it was.
template <typename Client>
bool addClient(DrArray<Client*>& clients, Client* client)
{
    if (clients.contains(client))
        return false;
    clients.append(client);
    return true;
}

// Tells each listed client in order; null entries are passed over.
template <typename Client, typename Tell>
void tellClients(const DrArray<Client*>& clients, Tell tell)
{
    const DrArray<Client*> snapshot = clients;
    for (Client* client : snapshot)
        if (client && clients.contains(client))
            tell(client);
}

// Asks each listed client in order until one answers true; whether one did.
template <typename Client, typename Ask>
bool askClientsUntil(const DrArray<Client*>& clients, Ask ask)
{
    const DrArray<Client*> snapshot = clients;
    for (Client* client : snapshot)
        if (client && clients.contains(client) && ask(client))
            return true;
    return false;
}

}  // namespace hostext
