// A resource module for the tests: a few texts and one icon, some of which the test
// program defines as well, to show which module wins.

#include "platform/resource/ResourceModule.h"

namespace {

const unsigned char kIcon102[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 'm', 'o', 'd'};
const unsigned char kNotPng[] = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* ZoResString(unsigned id) {
    switch (id) {
        case 119:
            return "Title from the resource module";
        case 147:
            return "http://banner.example/0123456789";
        case 300:
            return "";
        default:
            return nullptr;
    }
}

extern "C" __attribute__((visibility("default"))) const unsigned char* ZoResIcon(unsigned id,
                                                                                 unsigned* size) {
    switch (id) {
        case 102:
            *size = sizeof kIcon102;
            return kIcon102;
        case 105:
            *size = sizeof kNotPng;
            return kNotPng;
        default:
            return nullptr;
    }
}

namespace {

const zo::ZoResMenuItem kMenu104[] = {{40001, "Open"}, {0, "-"}, {40004, nullptr}, {40004, "Quit"}};

}  // namespace

extern "C" __attribute__((visibility("default"))) const zo::ZoResMenuItem* ZoResMenu(
    unsigned id, unsigned* count) {
    if (id != 104) {
        return nullptr;
    }
    *count = sizeof kMenu104 / sizeof kMenu104[0];
    return kMenu104;
}
