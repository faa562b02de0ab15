// The entry of every test program. A test file ends with
// VOLMAR_TEST_MAIN(TestClass) instead of QTEST_MAIN; the one main() in
// test_main.cpp creates the application as the program does (for tests of
// windows: VolmarApplication with its error box for errors that escape a
// handler), then runs the test object with the command-line arguments.
#pragma once

#include <memory>

#include <QObject>

namespace volmar::testing {

// The test object of this program, made once main() has set up the
// application. Defined by VOLMAR_TEST_MAIN.
std::unique_ptr<QObject> MakeTestObject();

}  // namespace volmar::testing

#define VOLMAR_TEST_MAIN(TestClass)                                   \
    std::unique_ptr<QObject> volmar::testing::MakeTestObject()        \
    {                                                                 \
        return std::make_unique<TestClass>();                         \
    }
