/*
 * Relays drawing notifications to many clients through one reactor. attach() puts the manager on a
 * drawing, the drawing then calls the overrides here, and each override hands its arguments on to
 * m_clients through tellClients. One list serves all attached drawings, so a client hears every
 * one of them and tells them apart by the db argument. Registering clients and attaching drawings
 * are independent and may come in either order.
 */
#include "hostext/framework/reactors/database_reactor_manager.h"

#include "hostext/framework/app/replaceable_p.h"
#include "hostext/framework/app/rx_class_p.h"
#include "hostext/framework/reactors/client_list_p.h"

// instance() returns this pointer as it stands and makes nothing, so a caller gets null as long as
// create() has not run.
VexiDatabaseReactorManager* VexiDatabaseReactorManager::mpThis = nullptr;

VEXI_DEFINE_RX_MEMBERS(VexiDatabaseReactorManager, "DrDbDatabaseReactor")

VexiDatabaseReactorManager::VexiDatabaseReactorManager() = default;
VexiDatabaseReactorManager::~VexiDatabaseReactorManager() = default;

void VexiDatabaseReactorManager::objectAppended(const DrDbDatabase* db, const DrDbObject* object)
{
    // Capturing by reference is enough in these overrides, because tellClients makes its calls
    // before it returns and keeps no copy of the lambda.
    hostext::tellClients(m_clients, [&](DrDbDatabaseReactor* client) { client->objectAppended(db, object); });
}

void VexiDatabaseReactorManager::objectUnAppended(const DrDbDatabase* db, const DrDbObject* object)
{
    hostext::tellClients(m_clients, [&](DrDbDatabaseReactor* client) { client->objectUnAppended(db, object); });
}

void VexiDatabaseReactorManager::objectReAppended(const DrDbDatabase* db, const DrDbObject* object)
{
    hostext::tellClients(m_clients, [&](DrDbDatabaseReactor* client) { client->objectReAppended(db, object); });
}

void VexiDatabaseReactorManager::objectOpenedForModify(const DrDbDatabase* db, const DrDbObject* object)
{
    hostext::tellClients(m_clients,
                         [&](DrDbDatabaseReactor* client) { client->objectOpenedForModify(db, object); });
}

void VexiDatabaseReactorManager::objectModified(const DrDbDatabase* db, const DrDbObject* object)
{
    hostext::tellClients(m_clients, [&](DrDbDatabaseReactor* client) { client->objectModified(db, object); });
}

// A false erased is passed on just like a true one, so a client must test the flag and not take
// the call itself as an erase.
void VexiDatabaseReactorManager::objectErased(const DrDbDatabase* db, const DrDbObject* object, bool erased)
{
    hostext::tellClients(m_clients, [&](DrDbDatabaseReactor* client) { client->objectErased(db, object, erased); });
}

void VexiDatabaseReactorManager::headerSysVarWillChange(const DrDbDatabase* db, const char* name)
{
    hostext::tellClients(m_clients, [&](DrDbDatabaseReactor* client) { client->headerSysVarWillChange(db, name); });
}

// Passed on whatever success says; a client has to test it before it takes the change as made.
void VexiDatabaseReactorManager::headerSysVarChanged(const DrDbDatabase* db, const char* name, bool success)
{
    hostext::tellClients(m_clients,
                         [&](DrDbDatabaseReactor* client) { client->headerSysVarChanged(db, name, success); });
}

void VexiDatabaseReactorManager::registerReactor(DrDbDatabaseReactor* client)
{
    // addClient itself would accept null, so it is kept out here. A second registration adds
    // nothing, which means one unregisterReactor() is enough however often the client was
    // registered.
    if (client)
        hostext::addClient(m_clients, client);
}

// Must run before the client is destroyed: the list holds bare pointers, and the next notification
// would call through a stale one.
void VexiDatabaseReactorManager::unregisterReactor(DrDbDatabaseReactor* client) { m_clients.remove(client); }

void VexiDatabaseReactorManager::attach(DrDbDatabase* db)
{
    if (!db)
        return;
    // Moves with each call that gets a drawing, so two attaches and one detach leave it at 1.
    ++m_attachCount;
    db->addReactor(this);
}

// Leaves m_clients alone; the clients go on hearing the other attached drawings.
void VexiDatabaseReactorManager::detach(DrDbDatabase* db)
{
    if (!db)
        return;
    --m_attachCount;
    db->removeReactor(this);
}

void VexiDatabaseReactorManager::create() { hostext::createDefault(mpThis); }
void VexiDatabaseReactorManager::destroy() { hostext::destroyCurrent(mpThis); }
VexiDatabaseReactorManager* VexiDatabaseReactorManager::instance() { return mpThis; }
