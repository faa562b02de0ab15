// The one main() of the test programs. Programs that test windows link the
// window-system services and are built with VOLMAR_TEST_WINDOWS: they run
// under the application object the program itself uses, so an error that
// escapes a handler shows the error box exactly as in the program. The
// others need no application object, as before.
#include "tests/test_main.h"

#include <QTest>

#include "base/open_file_limit.h"

#ifdef VOLMAR_TEST_WINDOWS
#include "platform/application.h"
#endif

int main(int argc, char** argv)
{
    // As the programs do, whose scans the tests run.
    volmar::RaiseOpenFileLimit();
#ifdef VOLMAR_TEST_WINDOWS
    volmar::VolmarApplication app(argc, argv);
#endif
    const std::unique_ptr<QObject> test = volmar::testing::MakeTestObject();
    return QTest::qExec(test.get(), argc, argv);
}
