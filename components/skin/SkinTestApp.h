#pragma once

// For tests: the process's one QApplication, made on first use on the calling
// thread with the platform ChooseQtPlatform picks (offscreen without a
// display, so the tests run anywhere; the harness gives them an Xvfb display).

#include <QApplication>

#include "components/skin/QtPlatform.h"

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

}  // namespace zo
