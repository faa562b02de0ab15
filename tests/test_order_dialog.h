// The order form's test program: the fixture that shows a fresh form for
// every test and the helpers that type and click as a user does. The tests
// of the entries are in test_order_dialog.cpp, those of printing in
// test_order_print.cpp.
#pragma once

#include <memory>

#include <QLineEdit>
#include <QObject>
#include <QTabWidget>
#include <QTemporaryDir>

#include "order/order_dialog.h"
#include "tests/cups_server.h"

class TestOrderDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void initialState();
    void radioGroups_data();
    void radioGroups();
    void typingQuantities_data();
    void typingQuantities();
    void clickIntoEmptyQuantityField_data();
    void clickIntoEmptyQuantityField();
    void pastedForeignDigitsAreRefused();
    void shippingSwitch();
    void validation_data();
    void validation();
    void otherEditsSelectTheirItem_data();
    void otherEditsSelectTheirItem();
    void pageNavigation();
    void closingKeepsEntries();
    void memoLinesAsDisplayed();
    void printIntoPdf();
    void printWithoutPrinterKeepsEverything();
    void changePrinterOpensSetupDialog();
    void queueThatRefusesTheJob();
    void queueGetsEveryPageOfTheSheet();

private:
    template <typename T>
    T* child(const char* name) const
    {
        T* found = m_dialog->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qWarning("no control %s", name);
        return found;
    }
    QTabWidget* notebook() const { return child<QTabWidget>("BestNoteBook"); }
    void showPage(int page);
    void typeQuantity(const char* field, const QString& digits);
    void fillAddress();
    // Clicks the print button as the user does, through the application's
    // event delivery, so an escaping error ends in the standard error box.
    void clickPrint();

    std::unique_ptr<volmar::TBestellDialog> m_dialog;
    QTemporaryDir m_dir;
    std::unique_ptr<volmar::testing::TestCupsServer> m_cups;
};
