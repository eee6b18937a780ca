/*
 * Answers string, icon and menu lookups from two shared objects, the resource module of a folder
 * and the running program, asking the resource module first. Bind resolves each entry point
 * through OwnSymbol, so a module only counts for a function it defines itself; a null function
 * pointer skips that module for that kind of lookup. Both handles stay open until the destructor,
 * and Default builds one instance on first use.
 */
#include "platform/resource/ResourceModules.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>

#include "platform/shell/Folders.h"
#include "platform/trace/Trace.h"

namespace zo {
namespace {

constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The address of `name` when the object behind `handle` defines it itself. A plain
// dlsym would also find a definition in any library the object depends on, and for
// the program in every library loaded with global symbols.
void* OwnSymbol(void* handle, const char* name) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        return nullptr;
    }
    // dlinfo gives the link map of the object behind the handle, dladdr1 that of the object
    // holding the found address; the symbol is kept only when both are the same entry.
    link_map* owner = nullptr;
    link_map* defining = nullptr;
    Dl_info info{};
    if (dlinfo(handle, RTLD_DI_LINKMAP, &owner) != 0 ||
        dladdr1(symbol, &info, reinterpret_cast<void**>(&defining), RTLD_DL_LINKMAP) == 0) {
        return nullptr;
    }
    return owner == defining ? symbol : nullptr;
}

}  // namespace

ResourceModules::Module ResourceModules::Bind(void* handle) {
    Module module;
    module.handle = handle;
    if (handle != nullptr) {
        module.string = reinterpret_cast<ResStringFunction>(OwnSymbol(handle, kResStringSymbol));
        module.icon = reinterpret_cast<ResIconFunction>(OwnSymbol(handle, kResIconSymbol));
        module.menu = reinterpret_cast<ResMenuFunction>(OwnSymbol(handle, kResMenuSymbol));
    }
    return module;
}

ResourceModules::ResourceModules(const std::string& folder) {
    std::string path = folder + kResourceModuleFileName;
    // RTLD_LOCAL keeps the module's symbols out of the global scope, so lookups in the program and
    // other libraries do not see its definitions.
    void* resource = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (resource == nullptr) {
        const char* error = dlerror();
        Trace("ResourceModules: no resource module " + path + ": " +
              (error != nullptr ? error : "unknown error"));
    }
    // A null handle binds to a Module with every function null, so every lookup then falls through
    // to the program.
    resource_ = Bind(resource);
    // A null path gives a handle for the executable itself, whose own definitions OwnSymbol then
    // accepts.
    program_ = Bind(dlopen(nullptr, RTLD_NOW));
}

ResourceModules::~ResourceModules() {
    for (void* handle : {resource_.handle, program_.handle}) {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
}

ResourceModules& ResourceModules::Default() {
    static ResourceModules modules([] {
        std::string executable = ExecutablePath();
        // For "/opt/app/bin/tool" this gives "/opt/app/bin/", keeping the trailing slash the
        // constructor needs.
        return executable.substr(0, executable.rfind('/') + 1);
    }());
    return modules;
}

int ResourceModules::LoadString(unsigned id, char* buffer, int capacity) const {
    if (buffer == nullptr || capacity < 1) {
        return 0;
    }
    for (const Module* module : {&resource_, &program_}) {
        const char* text = module->string != nullptr ? module->string(id) : nullptr;
        if (text != nullptr) {
            // Copying at most capacity - 1 bytes leaves room for the NUL: a 32-character text
            // keeps 31 characters in capacity 32 and none in capacity 1, and the result is still
            // 1.
            size_t length = strnlen(text, static_cast<size_t>(capacity) - 1);
            std::memcpy(buffer, text, length);
            buffer[length] = '\0';
            return 1;
        }
    }
    buffer[0] = '\0';
    return 0;
}

std::vector<unsigned char> ResourceModules::LoadIcon(unsigned id) const {
    for (const Module* module : {&resource_, &program_}) {
        unsigned size = 0;
        const unsigned char* bytes = module->icon != nullptr ? module->icon(id, &size) : nullptr;
        if (bytes == nullptr) {
            continue;
        }
        // Bytes that fail the signature test are passed over with a trace line, so the next module
        // may still supply that id.
        if (size < sizeof kPngSignature ||
            !std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes)) {
            Trace("ResourceModules: icon " + std::to_string(id) + " is not a PNG file");
            continue;
        }
        // The bytes are copied, so the result does not depend on the module staying loaded.
        return std::vector<unsigned char>(bytes, bytes + size);
    }
    return {};
}

std::vector<ResourceModules::MenuItem> ResourceModules::LoadMenu(unsigned id) const {
    // A menu is a handful of lines; more than this is a broken module.
    constexpr unsigned kMaxItems = 64;
    for (const Module* module : {&resource_, &program_}) {
        unsigned count = 0;
        const ZoResMenuItem* items = module->menu != nullptr ? module->menu(id, &count) : nullptr;
        if (items == nullptr) {
            continue;
        }
        std::vector<MenuItem> menu;
        // The count comes from the module and is capped, so a module reporting 1000 items yields
        // at most its first 64.
        for (unsigned i = 0; i < std::min(count, kMaxItems); ++i) {
            if (items[i].text != nullptr) {
                menu.push_back({items[i].command, items[i].text});
            }
        }
        // The first module that returns a menu answers, even when all its items were dropped and
        // the result is empty.
        return menu;
    }
    return {};
}

int LoadResString(unsigned id, char* buffer, int capacity) {
    return ResourceModules::Default().LoadString(id, buffer, capacity);
}

std::vector<unsigned char> LoadResIcon(unsigned id) {
    return ResourceModules::Default().LoadIcon(id);
}

std::vector<ResourceModules::MenuItem> LoadResMenu(unsigned id) {
    return ResourceModules::Default().LoadMenu(id);
}

}  // namespace zo
