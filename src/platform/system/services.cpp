/*
 * Holds one set of services, built at the first call.
 */
#include "platform/system/services.h"

namespace korax::platform {

Services& Installed() {
    static Services services;
    return services;
}

}  // namespace korax::platform
