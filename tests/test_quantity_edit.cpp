// The quantity field with a real clipboard: of what is pasted it keeps the
// digits 0 to 9 and drops the rest, whatever script the rest is in.
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "order/quantity_edit.h"
#include "tests/test_main.h"

using volmar::QuantityEdit;

class TestQuantityEdit : public QObject {
    Q_OBJECT
private slots:
    void pasteKeepsAsciiDigits_data();
    void pasteKeepsAsciiDigits();
};

void TestQuantityEdit::pasteKeepsAsciiDigits_data()
{
    QTest::addColumn<QString>("held"); // before the paste, the caret after it
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");
    QTest::newRow("4 and an Arabic-Indic 5") << "" << QStringLiteral("4\u0665") << "4  ";
    QTest::newRow("letters around a digit") << "" << "a1b" << "1  ";
    QTest::newRow("only foreign digits") << "" << QStringLiteral("\u0663\uFF15\u00BD") << "   ";
    QTest::newRow("a fraction before a digit") << "" << QStringLiteral("\u00BD7") << "7  ";
    QTest::newRow("full-width digit between") << "" << QStringLiteral("1\uFF152") << "12 ";
    QTest::newRow("more digits than places") << "" << "12345" << "123";
    QTest::newRow("after a digit held") << "2" << QStringLiteral("\u06655") << "25 ";
    QTest::newRow("a line break") << "" << "8\n" << "8  ";
}

void TestQuantityEdit::pasteKeepsAsciiDigits()
{
    QFETCH(QString, held);
    QFETCH(QString, pasted);
    QFETCH(QString, shown);
    // Ctrl+V and the paste of the context menu take the same way in.
    for (const bool byKeys : {true, false}) {
        QuantityEdit edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setFocus();
        edit.setCursorPosition(0);
        QTest::keyClicks(&edit, held);
        QApplication::clipboard()->setText(pasted);
        if (byKeys)
            QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        else
            edit.paste();
        QCOMPARE(edit.displayText(), shown);
    }
}

VOLMAR_TEST_MAIN(TestQuantityEdit)
#include "test_quantity_edit.moc"
