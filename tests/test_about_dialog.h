// The information dialog's test program: the fixture that shows the dialog
// beside a main window for every test, and its helpers. The tests of the
// pages, tabs and copying are in test_about_dialog.cpp, those of printing
// in test_about_print.cpp.
#pragma once

#include <memory>

#include <QObject>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWidget>

#include "info/about_dialog.h"
#include "tests/cups_server.h"

class TestAboutDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowAndControls();
    void buttons_data();
    void buttons();
    void tabsInThreeRows();
    void pages_data();
    void pages();
    void pricesLineUpOnScreen();
    void activationBringsBackContactPage();
    void noActivationFromAnotherApplication();
    void copyButtonStates();
    void copyPutsExactSelectionOnClipboard();
    void tabKeysWrapAround();
    void printsPricePage();
    void printsTermsPageAsDisplayed_data();
    void printsTermsPageAsDisplayed();
    void printerThatCannotStart();
    void queueThatRefusesThePage();
    void termsPageReachesQueueWithEveryPage();
    void escapeAndBackButtonHide();

private:
    bool showDialog();
    void activate(QWidget& window);
    void selectPage(int index);
    // Prints the shown page into a new PDF file and gives its text.
    QString printShownPage();

    QTabWidget* notebook() const;
    volmar::AboutMemoEdit* memo() const;
    QPushButton* button(const char* name) const;

    std::unique_ptr<QWidget> m_main;
    std::unique_ptr<volmar::TAboutDialog> m_dialog;
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_printed = 0;
    std::unique_ptr<volmar::testing::TestCupsServer> m_cups;
};
