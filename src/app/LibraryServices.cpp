#include "app/LibraryServices.h"

#include "artwork/ArtworkFetcher.h"
#include "library/LibraryManager.h"
#include "sync/CloudSyncManager.h"

namespace sondrel {

void installLibraryServices()
{
    LibraryManager::setServicesWiring([](LibraryManager& library) {
        // Wired once per library; the services are looked up at each use (tests replace them).
        if (library.property("sondrel.servicesWired").toBool())
            return;
        library.setProperty("sondrel.servicesWired", true);
        QObject::connect(&library, &LibraryManager::saved, &library, [] { CloudSyncManager::shared().scheduleSync(); });
        library.setMetadataLookup([](QString artist, QString title) {
            return ArtworkFetcher::shared().lookupMetadata(std::move(artist), std::move(title));
        });
    });
}

}  // namespace sondrel
