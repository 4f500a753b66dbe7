#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "adapters/qt/QtApplication.h"

// The adapter tests need a QApplication; without a display they run offscreen.
int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    qelvo::qt::QtApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
