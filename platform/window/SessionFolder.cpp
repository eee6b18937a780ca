/*
 * Reports the window service's folder, or an empty string when there is no service.
 */
#include "platform/window/SessionFolder.h"

#include "platform/window/WindowService.h"

namespace zo {

std::string SessionFolder() {
    auto* service = window_internal::WindowService::Get();
    return service == nullptr ? std::string() : service->folder();
}

}  // namespace zo
