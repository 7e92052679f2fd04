// Shared by the widget test programs: one QApplication per program.
#ifndef VEMLOR_TEST_H
#define VEMLOR_TEST_H

#include <QApplication>
#include "testdata.h"

#include <gtest/gtest.h>

#include <memory>

namespace vemlortest {

// Widgets need an application. It lives for the whole run and ends before
// the libraries' static objects go away (a static QApplication crashes at
// exit under the address sanitizer).
class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char arg0[] = "vemlor_test";
        static char* argv[] = {arg0, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }
    std::unique_ptr<QApplication> app;
};

inline QtAppEnvironment* const qtApp =
    static_cast<QtAppEnvironment*>(::testing::AddGlobalTestEnvironment(new QtAppEnvironment));

inline QApplication& App() { return *qtApp->app; }

} // namespace vemlortest

#endif
