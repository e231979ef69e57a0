// Test binaries run with an offscreen host application, so that widgets work without a display.

#include <gtest/gtest.h>

#include "dorodaz/application.h"

int main(int argc, char** argv)
{
    // Offscreen, unless a test runs on a display of its own (tests/views/with-window-manager.sh).
    const QByteArray platform = qgetenv("DZ_TEST_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    KCoreApplication app(argc, argv); // the host's application, so that its services can be hung on it
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
