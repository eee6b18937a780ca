#pragma once

// For tests: the process's one QApplication, made on first use on the calling
// thread with the platform ChooseQtPlatform picks (offscreen without a
// display, so the tests run anywhere; the harness gives them an Xvfb display).

#include <QApplication>

#include "components/skin/QtPlatform.h"

// The font library under Qt keeps its caches for the life of the process;
// the tests' leak checker is told so (weak: every test file may include this).
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace zo {

inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "vx4skype-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        ChooseQtPlatform();
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A fixture base that makes the application before any member of the
// fixture (a QueueEventLoop needs Qt's dispatcher when it is made).
struct WithTestApplication {
    WithTestApplication() { TestApplication(); }
};

}  // namespace zo
