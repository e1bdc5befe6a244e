// gtest entry for tests that need Qt: one application, offscreen.
#include "PrivateState.h"
#include "platform/Application.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No test needs a sound device, whoever runs it: SDL's silent driver
    // unless a test run asks for another.
    if (!qEnvironmentVariableIsSet("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    UsePrivateStateHome();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication qt(argc, argv);
    TApplication application;
    return RUN_ALL_TESTS();
}
