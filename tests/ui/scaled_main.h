#pragma once

#include <QApplication>
#include <QtTest>

// QTEST_MAIN for a test written for a screen of scale factor 2, which it then gets when started by hand
// as well as under ctest, unless QT_SCALE_FACTOR is set.
#define MARKOV_TEST_MAIN_AT_SCALE_2(TestObject)                                             \
    int main(int argc, char* argv[]) {                                                      \
        if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "2"); \
        QApplication application(argc, argv);                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                          \
        TestObject test;                                                                    \
        return QTest::qExec(&test, argc, argv);                                             \
    }
