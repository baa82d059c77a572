#include "Resources.h"

#include <QtGlobal>

// The resource macro declares its function in the enclosing namespace: it must be the global one.
static void initResourcesGlobally() {
    Q_INIT_RESOURCE(resources);
}

namespace kyrno {

void initResources() {
    initResourcesGlobally();
}

}  // namespace kyrno
