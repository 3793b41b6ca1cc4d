// Test entry: the widgets run on the offscreen platform, and the numeric locale is
// set the way the program sets it, whatever LC_ALL the suite runs under.
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/Formats.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("Quarnel");
    platform::UseCNumericLocale();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
