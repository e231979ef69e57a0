// Test binaries run with an offscreen host application, so that widgets work without a display.

#include <gtest/gtest.h>

#include "dorodaz/application.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    KCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
