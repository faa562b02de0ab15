// The check every window test makes after each test function: that no
// top-level widget is left but the windows the test keeps for its whole run.
// A window left open by one test changes what the next one sees (focus, the
// active window, what a click reaches) and hides a leak.
#pragma once

#include <algorithm>
#include <initializer_list>

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace volmar::testing {

// The top-level widgets other than `kept`, each as its class and object name
// (and "visible" when it is on the screen); empty when none is left.
inline QStringList WindowsLeftOpen(std::initializer_list<const QWidget*> kept = {})
{
    QStringList left;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (std::find(kept.begin(), kept.end(), widget) != kept.end())
            continue;
        left << QStringLiteral("%1 \"%2\"%3")
                    .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
                         widget->isVisible() ? QStringLiteral(" visible") : QString());
    }
    return left;
}

}  // namespace volmar::testing

// Waits until only the windows given (none, or the ones a test keeps for the
// whole run) are left; fails naming the others. Windows deleted later are
// deleted while it waits. For the end of cleanup().
#define VOLMAR_VERIFY_NO_WINDOW_LEFT(...)                                                \
    QTRY_VERIFY2(volmar::testing::WindowsLeftOpen({__VA_ARGS__}).isEmpty(),              \
                 qPrintable(volmar::testing::WindowsLeftOpen({__VA_ARGS__}).join(", ")))
