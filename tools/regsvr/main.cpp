// regsvr [-u] MODULE: registers (or with -u unregisters) an in-process server
// through its own entry points and prints the result code.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com/InprocModule.h"

int main(int argc, char** argv) {
    bool unregister = argc == 3 && std::strcmp(argv[1], "-u") == 0;
    if (argc != 2 + (unregister ? 1 : 0) || (!unregister && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: regsvr [-u] MODULE\n");
        return 2;
    }
    std::string path = argv[argc - 1];
    if (path.find('/') == std::string::npos)
        path = "./" + path;  // a file, not a search
    zo::HRESULT result = zo::S_OK;
    auto module = zo::InprocModule::Load(path, &result);
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    if (module)
        result = unregister ? module->UnregisterServer() : module->RegisterServer();
    std::printf("%s in %s: %s\n", module ? entry : "loading", path.c_str(),
                zo::FormatResult(result).c_str());
    return zo::Succeeded(result) ? 0 : 1;
}
