#include "PageResources.h"

#include <QtGlobal>

// The resource macro declares its function in the enclosing namespace: it must be the global one.
static void initPageResourcesGlobally() {
    Q_INIT_RESOURCE(remote_page);
}

namespace kyrno::remote {

void initPageResources() {
    static const bool done = (initPageResourcesGlobally(), true);
    (void)done;
}

}  // namespace kyrno::remote
