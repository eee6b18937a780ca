// vx4skype-info: prints where the application keeps its files on this machine
// and which of the project's deliverables are built, so a person can see the
// installation as the application sees it.
#include <cstdio>
#include <string>

#include "app/Folders.h"
#include "platform/shell/Folders.h"
#include "platform/trace/Trace.h"

int main() {
    zo::Trace("vx4skype-info: start");
    std::printf("Folders the application uses:\n");
    std::printf("  program folder          %s\n", zo::ProgramFolder().c_str());
    std::printf("  skin folder             %s\n", zo::SkinFolder().c_str());
    std::printf("  shipped faces           %s\n", zo::ShippedFacesFolder().c_str());
    std::printf("  shipped scripts         %s\n", zo::ShippedScriptsFolder().c_str());
    std::printf("  temporary folder        %s\n", zo::TempFolder().c_str());
    std::printf("  application-data root   %s\n", zo::AppDataFolder().c_str());
    std::printf("  settings (registry)     %s\n", zo::UserConfigFolder().c_str());
    std::printf("Trace: %s\n", zo::TraceEnabled() ? "on (VX4SKYPE_TRACE)"
                                                  : "off (set VX4SKYPE_TRACE=stderr or a file)");
    return 0;
}
