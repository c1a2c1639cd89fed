/*
 * Keeps one sentinel for each drawing asked about, holding lists of its raster images and their
 * definitions. The first getSentinel call for a drawing attaches the database reactor and builds
 * the sentinel; later calls return the same one. The entry goes when the event reactor reports
 * that the database is about to be destroyed, or when the service itself is destroyed.
 * restoreTransColors relies on those lists to reach the drawing's images without walking the
 * drawing itself.
 */
#include "host/app/edit/drawing_services.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "enabler/module/application.h"
#include "host/drdb/event.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"
#include "hostext/framework/app/host_application_services.h"
#include "hostext/framework/reactors/database_reactor_manager.h"
#include "hostext/framework/utils/sentinel.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/raster/objects/color_utils.h"

namespace planoraedit {

namespace {

class DrawingServices final : public VexiHostApplicationServices {
public:
    // m_going only stores the reference to this object, which is not fully built yet; it is
    // registered in the body, once m_watched exists too.
    DrawingServices() : m_going(*this)
    {
        if (DrRxEvent* events = drrxEvent())
            events->addReactor(&m_going);
    }
    ~DrawingServices() override
    {
        // Unregistered first, because m_going is a member and the event source must not keep a
        // pointer to it past this destructor.
        if (DrRxEvent* events = drrxEvent())
            events->removeReactor(&m_going);
        // Each forget erases the entry it is given, which is what ends the loop.
        while (!m_watched.empty())
            forget(m_watched.back().database);
    }

    // Made at the first question about the drawing; the module's database reactor keeps
    // its lists current from then on.
    VexiSentinel* getSentinel(const DrDbDatabase* database) override
    {
        if (!database)
            return nullptr;
        if (Watched* watched = find(database))
            return watched->sentinel.get();
        auto* db = const_cast<DrDbDatabase*>(database);
        if (VexiDatabaseReactorManager* manager = VexiDatabaseReactorManager::instance())
            manager->attach(db);
        auto sentinel = std::make_unique<VexiSentinel>(db);
        sentinel->addObjectList(DrDbRasterImageDef::desc(), nullptr, 0, true);
        sentinel->addObjectList(DrDbRasterImage::desc(), nullptr, 0, true);
        // The sentinel is held by pointer, so the address handed out stays good when the vector
        // grows and moves its entries.
        m_watched.push_back({database, std::move(sentinel)});
        return m_watched.back().sentinel.get();
    }

    // What a new list finds in the drawing.
    bool scanDatabase(DrDbDatabase* database, uint32_t flags, DrRxClass* cls, DrArray<DrDbObjectId>& ids,
                      bool erased) override
    {
        return VexiPixaDefImpApplication::scanDatabase(database, flags, cls, ids, erased ? 1 : 0) != 0;
    }
    void scanBlockTable(DrDbBlockTableRecord* record, DrRxClass* cls, DrArray<DrDbObjectId>& ids,
                        bool erased) override
    {
        VexiPixaDefImpApplication::scanBlockTable(record, cls, ids, erased ? 1 : 0);
    }

private:
    // The sentinel goes with its drawing, while the drawing's objects still open.
    class Going final : public DrRxEventReactor {
    public:
        explicit Going(DrawingServices& services) : m_services(services) {}
        void databaseToBeDestroyed(DrDbDatabase* db) override { m_services.forget(db); }

    private:
        DrawingServices& m_services;
    };

    struct Watched {
        const DrDbDatabase* database;
        std::unique_ptr<VexiSentinel> sentinel;
    };

    // The result points into m_watched: use it at once, since adding or erasing an entry can
    // invalidate it.
    Watched* find(const DrDbDatabase* database)
    {
        auto it = std::find_if(m_watched.begin(), m_watched.end(),
                               [&](const Watched& watched) { return watched.database == database; });
        return it == m_watched.end() ? nullptr : &*it;
    }

    void forget(const DrDbDatabase* database)
    {
        auto it = std::find_if(m_watched.begin(), m_watched.end(),
                               [&](const Watched& watched) { return watched.database == database; });
        // A drawing nobody asked about has no entry, and was not attached here either, so there is
        // nothing to undo.
        if (it == m_watched.end())
            return;
        // Destroyed while its entry is still listed: a getSentinel call for this drawing during
        // the teardown finds the entry and gets null, rather than building a second sentinel.
        it->sentinel.reset();
        if (VexiDatabaseReactorManager* manager = VexiDatabaseReactorManager::instance())
            manager->detach(const_cast<DrDbDatabase*>(database));
        m_watched.erase(it);
    }

    Going m_going;
    std::vector<Watched> m_watched;
};

}  // namespace

void installDrawingServices() { VexiHostApplicationServices::setService(new DrawingServices); }

void removeDrawingServices() { VexiHostApplicationServices::setService(nullptr); }

// Does nothing without a service, a sentinel or the utilities; a null db ends here too, as
// getSentinel returns null for it.
void restoreTransColors(DrDbDatabase* db)
{
    VexiHostApplicationServices* services = VexiHostApplicationServices::service();
    VexiSentinel* sentinel = services ? services->getSentinel(db) : nullptr;
    VexiUtils* utils = VexiUtils::instance();
    if (!sentinel || !utils)
        return;
    const DrArray<DrDbObjectId> images = sentinel->allObjects(DrDbRasterImage::desc(), false);
    // An id that does not open as a raster image is skipped, and each image is closed before the
    // next is opened.
    for (const DrDbObjectId& id : images)
        if (DrDbRasterImage* image = utils->openDrDbRasterImage(id, DrDb::kForRead, false)) {
            VexiColorUtils().convertXRecordToColor(image);
            image->close();
        }
}

}  // namespace planoraedit
