#pragma once

#include <string>
#include <vector>

#include "platform/resource/ResourceModule.h"

namespace zo {

// The two places texts and icons come from (see ResourceModule.h): the resource module
// "resdata.so" of a folder, loaded for the life of this object, and the program. A
// missing or unloadable resource module leaves the program alone, with a trace line.
class ResourceModules {
public:
    // Loads `folder` + "resdata.so"; `folder` ends with "/".
    explicit ResourceModules(const std::string& folder);
    ~ResourceModules();
    ResourceModules(const ResourceModules&) = delete;
    ResourceModules& operator=(const ResourceModules&) = delete;

    // The modules of the process: the resource module in the executable's folder.
    static ResourceModules& Default();

    bool HasResourceModule() const { return resource_.handle != nullptr; }

    // Copies string `id` into `buffer` of `capacity` characters, cut to capacity - 1
    // characters and NUL-terminated. Returns 1 when a module has the string, else 0
    // with an empty text. With no room (null buffer or capacity below 1) nothing is
    // written and the result is 0.
    int LoadString(unsigned id, char* buffer, int capacity) const;

    // The PNG bytes of icon `id`, from the first module that has it; empty when none
    // has. Bytes that are not a PNG file count as missing from that module.
    std::vector<unsigned char> LoadIcon(unsigned id) const;

    // The items of menu `id`, from the first module that has it; empty when none has.
    // Items without a text are dropped.
    struct MenuItem {
        unsigned command = 0;
        std::string text;
    };
    std::vector<MenuItem> LoadMenu(unsigned id) const;

private:
    struct Module {
        void* handle = nullptr;
        ResStringFunction string = nullptr;
        ResIconFunction icon = nullptr;
        ResMenuFunction menu = nullptr;
    };
    static Module Bind(void* handle);

    Module resource_;
    Module program_;
};

// LoadString and LoadIcon of ResourceModules::Default().
int LoadResString(unsigned id, char* buffer, int capacity);
std::vector<unsigned char> LoadResIcon(unsigned id);
std::vector<ResourceModules::MenuItem> LoadResMenu(unsigned id);

}  // namespace zo
