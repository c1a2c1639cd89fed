#pragma once
// What the managers that sit on drawing objects share: the object notifications, each passed
// on with its arguments to every client in registration order while the manager passes
// anything on (Derived::passesOn).
#include "host/base/dr_array.h"
#include "host/drdb/object.h"
#include "hostext/export.h"

namespace hostext {

template <class Derived, class HostBase, class Client>
class VEXI_IB_API ObjectReactorFanOut : public HostBase {
public:
    void cancelled(const DrDbObject* object) override;
    void copied(const DrDbObject* object, const DrDbObject* copy) override;
    void erased(const DrDbObject* object, bool erasing = true) override;
    void goodbye(const DrDbObject* object) override;
    void openedForModify(const DrDbObject* object) override;
    void modified(const DrDbObject* object) override;
    void subObjModified(const DrDbObject* object, const DrDbObject* subObject) override;
    void modifyUndone(const DrDbObject* object) override;
    void modifiedXData(const DrDbObject* object) override;
    void unappended(const DrDbObject* object) override;
    void reappended(const DrDbObject* object) override;
    void objectClosed(DrDbObjectId id) override;

protected:
    // Not owned: clients are never deleted here.
    DrArray<Client*> m_clients{0, 8};

    template <typename Tell>
    void tell(Tell call) const;
};

}  // namespace hostext
