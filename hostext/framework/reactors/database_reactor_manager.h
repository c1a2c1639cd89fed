#pragma once
// The one reactor the module attaches to drawings: it passes every drawing notification on
// to the client reactors registered with it, so that the product's modules hear drawings
// without each attaching reactors of its own. One per process.
#include "host/base/dr_array.h"
#include "host/drdb/database.h"
#include "hostext/export.h"
#include "hostext/framework/app/rx_class.h"

class VEXI_IB_API VexiDatabaseReactorManager : public DrDbDatabaseReactor {
public:
    VexiDatabaseReactorManager();
    ~VexiDatabaseReactorManager() override;
    VexiDatabaseReactorManager(const VexiDatabaseReactorManager&) = delete;
    VexiDatabaseReactorManager& operator=(const VexiDatabaseReactorManager&) = delete;
    VEXI_DECLARE_RX_MEMBERS(VexiDatabaseReactorManager);

    void objectAppended(const DrDbDatabase* db, const DrDbObject* object) override;
    void objectUnAppended(const DrDbDatabase* db, const DrDbObject* object) override;
    void objectReAppended(const DrDbDatabase* db, const DrDbObject* object) override;
    void objectOpenedForModify(const DrDbDatabase* db, const DrDbObject* object) override;
    void objectModified(const DrDbDatabase* db, const DrDbObject* object) override;
    void objectErased(const DrDbDatabase* db, const DrDbObject* object, bool erased = true) override;
    void headerSysVarWillChange(const DrDbDatabase* db, const char* name) override;
    void headerSysVarChanged(const DrDbDatabase* db, const char* name, bool success) override;

    // Appends the client unless it is registered; null is ignored. Clients are not owned.
    void registerReactor(DrDbDatabaseReactor* client);
    // Removes the client's entry; one not registered is ignored.
    void unregisterReactor(DrDbDatabaseReactor* client);
    // Adds (removes) the manager as a reactor of the drawing and counts it; null does
    // nothing. The caller detaches before the drawing or the manager goes.
    void attach(DrDbDatabase* db);
    void detach(DrDbDatabase* db);

    static void create();
    static void destroy();
    static VexiDatabaseReactorManager* instance();
    static VexiDatabaseReactorManager* mpThis;

private:
    DrArray<DrDbDatabaseReactor*> m_clients{0, 8};
    int m_attachCount = 0;
};
