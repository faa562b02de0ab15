// The order form with real widgets: typing quantities, the shipping switch,
// the checks before printing, the "other" edits and page navigation.
#include "tests/test_order_dialog.h"

#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "modal_answer.h"
#include "order/order_calc.h"
#include "order/order_dialog.h"
#include "order/radio_group.h"
#include "platform/application.h"
#include "platform/qt_text.h"
#include "platform/windows.h"
#include "tests/open_windows.h"
#include "tests/pdf_text.h"
#include "tests/test_main.h"
#include "tests/test_support.h"

using volmar::TBestellDialog;
using volmar::testing::AnswerNextBox;

// Drives the order dialog as a user would: widgets are found by object name, get synthetic keys
// and clicks, and their texts are read back. The temporary directory and the CUPS server serve the
// whole run, while init() and cleanup() build and destroy a dialog around each test function and
// each data row, so no entry carries over. Calls to the helpers are wrapped in VOLMAR_CHECK, since
// a failing QVERIFY or QCOMPARE inside a helper returns from that helper alone. Quantities are
// typed on page 0, so a test that needs them types them before it turns to another page.
void TestOrderDialog::initTestCase()
{
    // A failure here makes Qt Test skip all the tests; validation() builds its PDF path from this
    // directory.
    QVERIFY(m_dir.isValid());
    // CUPS requests go to the test's own server, which runs only while the
    // test of a refusing queue needs it.
    m_cups = std::make_unique<volmar::testing::TestCupsServer>();
    m_cups->UseInThisProcess();
}

// Qt Test calls this before each test function and again before each of its data rows, so each row
// starts on page 0 with blank fields.
void TestOrderDialog::init()
{
    m_dialog = std::make_unique<TBestellDialog>();
    volmar::ShowSideWindow(m_dialog.get());
    // A widget's hasFocus() is true only in the active window, so the tests that wait for focus
    // would time out if the dialog were merely visible.
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
}

// Runs after a failed test too. The dialog is destroyed before the check, because it may still be
// open itself and would then count as a window left behind.
void TestOrderDialog::cleanup()
{
    m_dialog.reset();
    VOLMAR_VERIFY_NO_WINDOW_LEFT();
}

// Sets the page without a click. Pages count from 0: order, address, optional details, feedback,
// printing. QTabWidget ignores an index out of range, which the comparison then reports.
void TestOrderDialog::showPage(int page)
{
    notebook()->setCurrentIndex(page);
    QCOMPARE(notebook()->currentIndex(), page);
}

// `field` is the full object name, "Anz" included, and must lie on the page shown, as a hidden
// widget gets no focus. Old digits are not cleared first. The focus stays in the field afterwards,
// so a caller can look at the sums before the field is left.
void TestOrderDialog::typeQuantity(const char* field, const QString& digits)
{
    auto* edit = child<QLineEdit>(field);
    QVERIFY(edit);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // Puts the caret in the first of the three places, wherever taking the focus left it, so "2"
    // is held as "2  " and not behind blanks.
    QTest::keyClick(edit, Qt::Key_Home);
    // A character beyond ASCII has no key of its own: it comes as the text
    // of a key event, as a keyboard layout or input method delivers it.
    for (QChar c : digits) {
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Fills the three fields whose absence validation() shows to stop a print. The dialog is left on
// page 1, so quantities have to be typed before this call or after a return to page 0.
void TestOrderDialog::fillAddress()
{
    VOLMAR_CHECK(showPage(1));
    QTest::keyClicks(child<QLineEdit>("User_Name"), QStringLiteral("Hanna Beispiel"));
    QTest::keyClicks(child<QLineEdit>("User_Strasse"), QStringLiteral("Lindenallee 5"));
    QTest::keyClicks(child<QLineEdit>("User_Ort"), QStringLiteral("12345 Ahornfeld"));
}

// The click is delivered at once and the print handler runs inside it. A message box that the
// handler waits on would block this call, so the answer to it has to be arranged beforehand.
void TestOrderDialog::clickPrint()
{
    VOLMAR_CHECK(showPage(4));
    auto* button = child<QPushButton>("AusdruckBTN");
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Checks the untouched dialog against the catalogue and the fixed captions. It changes nothing, so
// the order of the checks is free.
void TestOrderDialog::initialState()
{
    QCOMPARE(m_dialog->objectName(), QStringLiteral("BestellDialog"));
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Bestellformular-Dialog"));
    QVERIFY(!m_dialog->isModal());
    // size() leaves out the window frame, so the numbers hold under any window manager that does
    // not resize the dialog.
    QCOMPARE(m_dialog->size(), QSize(551, 575));

    QTabWidget* book = notebook();
    QVERIFY(book);
    QCOMPARE(book->currentIndex(), 0);
    const QStringList tabs{"Bestellung", "Adresse", "freiw. Angaben", "Meckerecke", "Drucken"};
    QCOMPARE(book->count(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i)
        QCOMPARE(book->tabText(i), tabs[i]);

    const auto& catalogue = volmar::Catalogue();
    // The four widgets of a line are named by a prefix and the catalogue's stem: stem NORDIXPriv
    // gives AnzNORDIXPriv, BezNORDIXPriv, EinzelDMNORDIXPriv and SummeNORDIXPriv. A new catalogue
    // line needs all four, or the check below fails and prints its stem.
    for (const auto& line : catalogue) {
        const QString stem = volmar::ToQString(line.Stem);
        auto* anz = m_dialog->findChild<QLineEdit*>("Anz" + stem);
        auto* bez = m_dialog->findChild<QLabel*>("Bez" + stem);
        auto* einzel = m_dialog->findChild<QLabel*>("EinzelDM" + stem);
        auto* summe = m_dialog->findChild<QLabel*>("Summe" + stem);
        QVERIFY2(anz && bez && einzel && summe, qPrintable(stem));
        // displayText() gives what the field shows; an empty quantity shows as three blanks, not
        // as an empty string.
        QCOMPARE(anz->displayText(), QStringLiteral("   "));
        QCOMPARE(anz->maxLength(), 3);
        QCOMPARE(bez->text(), volmar::ToQString(line.Description));
        QCOMPARE(einzel->text(), volmar::ToQString(line.UnitPriceCaption));
        QVERIFY(einzel->alignment() & Qt::AlignRight);
        QVERIFY(summe->alignment() & Qt::AlignRight);
        QCOMPARE(summe->text(), QString());
        // The quantity field must be a direct child of its group box. With a container widget
        // between them the cast would give null and title() would be called on it.
        QCOMPARE(qobject_cast<QGroupBox*>(anz->parentWidget())->title(), volmar::ToQString(line.GroupCaption));
    }
    QCOMPARE(child<QLabel>("EndSumme")->text(), QString());
    QCOMPARE(child<QLabel>("EndSumme")->toolTip(), QStringLiteral("Endpreis der bestellten Software"));
    QVERIFY(child<QLabel>("EndSumme")->font().underline());

    const QStringList emptyFields{"User_KDNNummer", "User_Firma", "User_Name", "User_Strasse", "User_Ort",
                                  "User_Tel", "User_Fax", "User_DFUENet", "User_DFUEAdr"};
    for (const QString& name : emptyFields)
        QCOMPARE(m_dialog->findChild<QLineEdit*>(name)->text(), QString());
    // The one address field with a preset, therefore kept out of the list of empty fields above.
    QCOMPARE(child<QLineEdit>("User_Land")->text(), QStringLiteral("Deutschland"));

    for (const char* memo : {"MemoMeckerGOOD", "MemoMeckerBAD", "MemoMeckerIDEE"}) {
        QCOMPARE(child<QPlainTextEdit>(memo)->toPlainText(), QString());
        QCOMPARE(child<QPlainTextEdit>(memo)->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }
    for (const char* box : {"Choice_Drives3", "Choice_Drives5", "Choice_DrivesCDROM", "Choice_Driveselse"})
        QVERIFY(!child<QCheckBox>(box)->isChecked());
    QCOMPARE(child<QCheckBox>("Choice_Drives3")->text(), QStringLiteral("3\u00BD\" Laufwerk"));
    QCOMPARE(child<QCheckBox>("Choice_Drives5")->text(), QStringLiteral("5\u00BC\" Laufwerk"));

    // The "other" edits: empty, in the fixed-pitch font, with their limits.
    const QList<QPair<const char*, int>> edits{{"Choice_PCTypEdit", 15},     {"Choice_SystemEdit", 20},
                                               {"Choice_DriveselseEdit", 32767}, {"Choice_VideocardEdit", 15},
                                               {"Choice_VideoResEdit", 20},  {"Choice_VideoColorsEdit", 20}};
    // 32767 is QLineEdit's own default, so Choice_DriveselseEdit has no limit set for it, while
    // the others take 15 or 20 characters.
    for (const auto& [name, limit] : edits) {
        auto* edit = child<QLineEdit>(name);
        QCOMPARE(edit->text(), QString());
        QCOMPARE(edit->maxLength(), limit);
        // QFontInfo describes the font really in use, where QFont would only repeat what was asked
        // for; a missing font replaced by a proportional one is noticed here.
        QVERIFY(QFontInfo(edit->font()).fixedPitch());
    }

    auto* print = child<QPushButton>("AusdruckBTN");
    // The leading blank belongs to the caption, and the ampersand marks the shortcut letter; both
    // are part of what text() returns.
    QCOMPARE(print->text(), QStringLiteral(" Bestellschein &drucken"));
    QCOMPARE(print->toolTip(), QStringLiteral("Bestellschein sofort ausdrucken"));
    QVERIFY(print->font().bold());
    QCOMPARE(child<QPushButton>("BitBtn1")->text(), QStringLiteral("Drucker wechseln"));
    QCOMPARE(child<QPushButton>("BitBtn1")->toolTip(), QStringLiteral("aktuellen Drucker wechseln"));
    QCOMPARE(child<QPushButton>("AbbruchBeendenBTN")->text(), QStringLiteral("Abbruch"));
    QCOMPARE(child<QPushButton>("AbbruchBeendenBTN")->toolTip(), QStringLiteral("Bestell-Dialog abbrechen/schlie\u00DFen"));
    for (const char* next : {"BitBtn2", "BitBtn3", "BitBtn4", "BitBtn9"}) {
        QCOMPARE(child<QPushButton>(next)->text(), QStringLiteral("&n\u00E4chste Seite"));
        QCOMPARE(child<QPushButton>(next)->toolTip(), QStringLiteral("eine Seite weiterbl\u00E4ttern"));
    }
    for (const char* back : {"BitBtn6", "BitBtn7", "BitBtn10", "BitBtn8"}) {
        QCOMPARE(child<QPushButton>(back)->text(), QStringLiteral("Seite &zur\u00FCck"));
        QCOMPARE(child<QPushButton>(back)->toolTip(), QStringLiteral("eine Seite zur\u00FCckbl\u00E4ttern"));
    }
    QCOMPARE(child<QFrame>("Freiw_Ang_InfoBox")->toolTip(), QStringLiteral("...Bitte lesen und ausf\u00FCllen!"));
}

// One row for each radio group. Captions and items are compared character by character, padding
// blanks included; `selected` is the index from 0, or -1 where nothing is chosen yet.
void TestOrderDialog::radioGroups_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("selected");
    QTest::newRow("Zahlungsart") << "Choice_ZahlungsArt" << " Zahlungsart "
                                 << QStringList{"Verrechnungsscheck liegt bei",
                                                QStringLiteral("Nachnahme (zzgl. Nachnahmegeb\u00FChr)"),
                                                "Bargeld liegt bei"}
                                 << 0;
    QTest::newRow("Versandkostenanteil") << "Choice_Versandkostenanteil" << " Versandkostenanteil "
                                         << QStringList{"plus   6,- DM (EG)", "plus 12,- DM (nicht EG)"} << 0;
    // The empty last item is the one that the group's "other" edit selects, index 5 here; see
    // otherEditsSelectTheirItem_data().
    QTest::newRow("Rechnertyp") << "Choice_PCTyp" << " Rechnertyp "
                                << QStringList{"8086 / 8088 / NEC V20", "80286", "80386", "80486", "Pentium (tm)", ""}
                                << -1;
    QTest::newRow("Betriebssystem") << "Choice_System" << " Betriebssystem "
                                    << QStringList{"MS-Dos / PC-Dos / PTS-Dos", "DR Dos / Novell-DOS", "OS/2 (Warp)",
                                                   QStringLiteral("Window \u00B495 (\u00B496)"), "Windows NT", ""}
                                    << -1;
    QTest::newRow("Videokarte") << "Choice_Videocard" << " Videokarte "
                                << QStringList{"Hercules", "EGA", "VGA", "SVGA", "8514/A", ""} << -1;
    QTest::newRow("Videospeicher") << "Choice_VideoMem" << " Videospeicher "
                                   << QStringList{"kein Ahnung", "256 kB", "512 kB", "   1 MB", "   2 MB",
                                                  QStringLiteral("\u00FCber 2 MB")}
                                   << -1;
    QTest::newRow("Aufloesung") << "Choice_VideoRes" << QStringLiteral(" meistens benutzte Aufl\u00F6sung unter Windows ")
                                << QStringList{"  640 x 400 Pixel", "  800 x 600 Pixel", "1024 x 768 Pixel", "andere"}
                                << -1;
    QTest::newRow("Farbtiefe") << "Choice_VideoColors" << " meistens bennutzte Farbtiefe unter Windows "
                               << QStringList{"       16 Farben", "     256 Farben", "32.000 Farben", "65.000 Farben",
                                              "TrueColor", "andere"}
                               << -1;
}

void TestOrderDialog::radioGroups()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QStringList, items);
    QFETCH(int, selected);
    auto* group = m_dialog->findChild<volmar::RadioGroup*>(name);
    QVERIFY(group);
    QCOMPARE(group->title(), caption);
    // Compared before the loop, so that Item(i) is asked only for items that exist and a surplus
    // item is noticed as well.
    QCOMPARE(group->Count(), items.size());
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(group->Item(i)->text(), items[i]);
    QCOMPARE(group->ItemIndex(), selected);
}

// The columns hold the texts at two moments: with the caret still in the field and after Tab has
// left it. The end price is the line sum plus the 6 DM shipping share that is preselected, for
// example 2 x 34 = 68 and 68 + 6 = 74.
void TestOrderDialog::typingQuantities_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("sumWhileTyping");
    QTest::addColumn<QString>("endWhileTyping");
    QTest::addColumn<QString>("sumAfterLeaving");
    QTest::addColumn<QString>("endAfterLeaving");
    // Lines 1 to 3 follow every keystroke.
    QTest::newRow("NORDIX private, at once") << "NORDIXPriv" << "2" << "2  " << "68,- DM" << "74,- DM" << "68,- DM" << "74,- DM";
    // 12 x 30 = 360, and 366 with shipping.
    QTest::newRow("TAVERO private, at once") << "TAVEROPriv" << "12" << "12 " << "360,- DM" << "366,- DM" << "360,- DM" << "366,- DM";
    // A typed zero gives a line sum of 0 but no end price: the shipping share alone is not shown
    // as a price.
    QTest::newRow("zero orders nothing") << "NORDIXGew" << "0" << "0  " << "0,- DM" << "" << "0,- DM" << "";
    // The other lines follow when their field is left.
    QTest::newRow("TAVERO commercial, on leaving") << "TAVEROGew" << "3" << "3  " << "" << "" << "150,- DM" << "156,- DM";
    // The largest quantity three places can hold: 999 x 140 = 139860, plus 6. The sum is written
    // without a thousands separator.
    QTest::newRow("999 LUMARA WAVs commercial") << "LUMWAGew" << "999" << "999" << "" << "" << "139860,- DM" << "139866,- DM";
    // Refused characters leave no gap: of "a4x" only the 4 arrives, in the first place, and 4 x 34
    // = 136.
    QTest::newRow("letters are refused") << "LUMICO" << "a4x" << "4  " << "" << "" << "136,- DM" << "142,- DM";
    // Only 0 to 9: other scripts' digits and fractions are not entered.
    QTest::newRow("Arabic-Indic digit refused")
        << "NORDIXPriv" << QStringLiteral("\u06634") << "4  " << "136,- DM" << "142,- DM" << "136,- DM" << "142,- DM";
    // The valid 1 before the refused character stays and counts: 34, and 40 with shipping.
    QTest::newRow("full-width digit refused")
        << "NORDIXPriv" << QStringLiteral("1\uFF15") << "1  " << "34,- DM" << "40,- DM" << "34,- DM" << "40,- DM";
    QTest::newRow("fraction refused")
        << "LUMICO" << QStringLiteral("\u00BD2") << "2  " << "" << "" << "68,- DM" << "74,- DM";
}

void TestOrderDialog::typingQuantities()
{
    QFETCH(QString, field);
    QFETCH(QString, digits);
    QFETCH(QString, held);
    QFETCH(QString, sumWhileTyping);
    QFETCH(QString, endWhileTyping);
    QFETCH(QString, sumAfterLeaving);
    QFETCH(QString, endAfterLeaving);
    auto* edit = m_dialog->findChild<QLineEdit*>("Anz" + field);
    auto* sum = m_dialog->findChild<QLabel*>("Summe" + field);
    auto* end = child<QLabel>("EndSumme");
    QVERIFY(edit && sum && end);

    VOLMAR_CHECK(typeQuantity(qPrintable("Anz" + field), digits));
    QCOMPARE(edit->displayText(), held);
    // Always the first catalogue line, whichever field was typed into. So for most rows this shows
    // that an untouched quantity too reaches the order as three characters, padded with blanks.
    QCOMPARE(m_dialog->CurrentOrder().Lines[0].Quantity.size(), std::size_t(3));
    QCOMPARE(sum->text(), sumWhileTyping);
    QCOMPARE(end->text(), endWhileTyping);

    QTest::keyClick(edit, Qt::Key_Tab);
    QVERIFY(!edit->hasFocus());
    QCOMPARE(sum->text(), sumAfterLeaving);
    QCOMPARE(end->text(), endAfterLeaving);
}

// A click normally puts the caret where the mouse is. In an empty field that could be behind
// blanks, yet the digits must still start at the first place: "42" typed after a click at 95 % of
// the width is held as "42 ".
void TestOrderDialog::clickIntoEmptyQuantityField_data()
{
    QTest::addColumn<QString>("before");  // what the field holds before the click
    QTest::addColumn<double>("where");    // the click's place, as a share of the width
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("held");
    QTest::newRow("empty, left") << "" << 0.1 << "7" << "7  ";
    QTest::newRow("empty, centre") << "" << 0.5 << "7" << "7  ";
    QTest::newRow("empty, right") << "" << 0.95 << "42" << "42 ";
    // A field that holds digits keeps the caret where the click put it.
    QTest::newRow("filled, right") << "1" << 0.95 << "5" << "15 ";
}

void TestOrderDialog::clickIntoEmptyQuantityField()
{
    QFETCH(QString, before);
    QFETCH(double, where);
    QFETCH(QString, typed);
    QFETCH(QString, held);
    auto* edit = child<QLineEdit>("AnzTAVEROGew");
    QVERIFY(edit);
    if (!before.isEmpty())
        VOLMAR_CHECK(typeQuantity("AnzTAVEROGew", before));
    // typeQuantity() leaves the focus in the field under test. It has to go elsewhere first, so
    // that the click is what brings it back.
    child<QLineEdit>("AnzNORDIXPriv")->setFocus();
    QTRY_VERIFY(!edit->hasFocus());
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(int(edit->width() * where), edit->height() / 2));
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->displayText(), held);
    QTest::keyClick(edit, Qt::Key_Tab);
    // This line is recalculated only on leaving, hence the Tab before. The expected sum comes from
    // the held text at 50 DM apiece: "42 " gives 42 x 50 = 2100, "15 " gives 750.
    QCOMPARE(child<QLabel>("SummeTAVEROGew")->text(),
             QString::number(QStringView(held).trimmed().toInt() * 50) + QStringLiteral(",- DM"));
}

// insert() puts text in at the caret without any key event, the way a paste does, so a filter on
// keys alone would not pass this test.
void TestOrderDialog::pastedForeignDigitsAreRefused()
{
    auto* edit = child<QLineEdit>("AnzNORDIXPriv");
    QVERIFY(edit);
    VOLMAR_CHECK(typeQuantity("AnzNORDIXPriv", QStringLiteral("2")));
    for (const QString& foreign : {QStringLiteral("\u0663"), QStringLiteral("\uFF15"), QStringLiteral("\u00BD")}) {
        // Set anew for each character: right after the 2, where a blank is free, so that a refusal
        // is due to the character and not to a full field.
        edit->setCursorPosition(1);
        edit->insert(foreign);
        QCOMPARE(edit->displayText(), QStringLiteral("2  "));
    }
    // The counterpart to the loop: an ASCII digit at the same place is taken, so the refusals do
    // not come from insert() having no effect there. 25 x 34 = 850.
    edit->setCursorPosition(1);
    edit->insert(QStringLiteral("5"));
    QCOMPARE(edit->displayText(), QStringLiteral("25 "));
    QCOMPARE(child<QLabel>("SummeNORDIXPriv")->text(), QStringLiteral("850,- DM"));
}

void TestOrderDialog::shippingSwitch()
{
    auto* shipping = m_dialog->findChild<volmar::RadioGroup*>("Choice_Versandkostenanteil");
    auto* end = child<QLabel>("EndSumme");
    QVERIFY(shipping && end);

    // Nothing ordered: only the shipping share, so the end price stays empty.
    QTest::mouseClick(shipping->Item(1), Qt::LeftButton);
    QCOMPARE(shipping->ItemIndex(), 1);
    QCOMPARE(end->text(), QString());
    // Back to the 6 DM share, which the first end price below counts on.
    QTest::mouseClick(shipping->Item(0), Qt::LeftButton);

    VOLMAR_CHECK(typeQuantity("AnzNORDIXPriv", QStringLiteral("2")));
    // 2 x 34 = 68, plus 6. No Tab is needed, since this line follows each keystroke. The other
    // shipping item adds 12 instead, which makes 80, and switching back must restore 74 with no
    // rest of the 12.
    QCOMPARE(end->text(), QStringLiteral("74,- DM"));
    QTest::mouseClick(shipping->Item(1), Qt::LeftButton);
    QCOMPARE(end->text(), QStringLiteral("80,- DM"));
    QTest::mouseClick(shipping->Item(0), Qt::LeftButton);
    QCOMPARE(end->text(), QStringLiteral("74,- DM"));
}

// `page` is the page the dialog must turn to along with the message: 0 for a missing order, 1 for
// a missing address entry. The rows about the address order one piece, so that the check for an
// order is passed.
void TestOrderDialog::validation_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("street");
    QTest::addColumn<QString>("town");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("page");
    const QString noOrder = QStringLiteral("  Sie haben noch keine Bestellung vorgenommen!\n"
                                           "Erst dann kann ein Bestellschein gedruckt werden!");
    // The address is complete here, so the message can come only from the missing order.
    QTest::newRow("nothing ordered") << "" << "N" << "S" << "O" << noOrder << 0;
    // A quantity of 0 counts as no order, although its line sum is shown as "0,- DM".
    QTest::newRow("only zeros ordered") << "0" << "N" << "S" << "O" << noOrder << 0;
    // With all three entries missing only the name is reported: one message per attempt, the name
    // before street and town.
    QTest::newRow("no name, street or town")
        << "1" << "" << "" << "" << QStringLiteral("Ihr Name fehlt auf der Notebookseite ADRESSE !\n") << 1;
    QTest::newRow("no street")
        << "1" << "N" << "" << "O" << QStringLiteral("Ihre Stra\u00DFenangabe fehlt auf der Notebookseite ADRESSE !\n") << 1;
    QTest::newRow("no town")
        << "1" << "N" << "S" << "" << QStringLiteral("Ihre Ortsangabe fehlt auf der Notebookseite ADRESSE !\n") << 1;
}

void TestOrderDialog::validation()
{
    QFETCH(QString, quantity);
    QFETCH(QString, name);
    QFETCH(QString, street);
    QFETCH(QString, town);
    QFETCH(QString, message);
    QFETCH(int, page);
    // Must come while page 0 is shown, because typing needs the focus. The address is set with
    // setText(), which works on a hidden page.
    if (!quantity.isEmpty())
        VOLMAR_CHECK(typeQuantity("AnzNORDIXGew", quantity));
    child<QLineEdit>("User_Name")->setText(name);
    child<QLineEdit>("User_Strasse")->setText(street);
    child<QLineEdit>("User_Ort")->setText(town);
    const QString pdf = m_dir.filePath(QStringLiteral("never.pdf"));
    // Sends the output to a file, so that a print that should have been refused shows up as that
    // file below instead of going to a printer.
    volmar::testing::PrintToPdfFile(pdf);

    // Set up before the click, because the box may open while the click is still being handled.
    auto box = AnswerNextBox();
    VOLMAR_CHECK(clickPrint());
    QTRY_VERIFY(box->Seen);
    QCOMPARE(box->Icon, QMessageBox::Warning);
    QCOMPARE(box->Text, message);
    QCOMPARE(box->Buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    // clickPrint() turned to page 4, so being on page 0 or 1 now is the work of the refusal
    // itself.
    QCOMPARE(notebook()->currentIndex(), page);
    QVERIFY(!QFile::exists(pdf));
    // A refused attempt leaves both captions as initialState() finds them.
    QCOMPARE(child<QPushButton>("AusdruckBTN")->text(), QStringLiteral(" Bestellschein &drucken"));
    QCOMPARE(child<QPushButton>("AbbruchBeendenBTN")->text(), QStringLiteral("Abbruch"));
}

// `item` counts from 0 and is the last item of each radio group. The drives have a check box in
// place of a group; for it 1 means checked.
void TestOrderDialog::otherEditsSelectTheirItem_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("group");  // a radio group, or the check box
    QTest::addColumn<int>("item");
    QTest::newRow("Rechnertyp") << "Choice_PCTypEdit" << "Choice_PCTyp" << 5;
    QTest::newRow("Betriebssystem") << "Choice_SystemEdit" << "Choice_System" << 5;
    QTest::newRow("Laufwerke") << "Choice_DriveselseEdit" << "Choice_Driveselse" << 1;
    QTest::newRow("Videokarte") << "Choice_VideocardEdit" << "Choice_Videocard" << 5;
    QTest::newRow("Aufloesung") << "Choice_VideoResEdit" << "Choice_VideoRes" << 3;
    QTest::newRow("Farbtiefe") << "Choice_VideoColorsEdit" << "Choice_VideoColors" << 5;
}

void TestOrderDialog::otherEditsSelectTheirItem()
{
    QFETCH(QString, edit);
    QFETCH(QString, group);
    QFETCH(int, item);
    VOLMAR_CHECK(showPage(2));
    auto* field = m_dialog->findChild<QLineEdit*>(edit);
    QVERIFY(field);
    // One reading for both kinds: `group` is looked up as a radio group first, and where there is
    // none of that name the check box counts as 0 or 1.
    auto selection = [&] {
        if (auto* radios = m_dialog->findChild<volmar::RadioGroup*>(group))
            return radios->ItemIndex();
        return m_dialog->findChild<QCheckBox*>(group)->isChecked() ? 1 : 0;
    };
    const int before = selection();
    // If the item were selected already, the click below would prove nothing.
    QVERIFY(before != item);

    // Entering the edit selects its item even though nothing is typed.
    QTest::mouseClick(field, Qt::LeftButton);
    QTRY_VERIFY(field->hasFocus());
    QCOMPARE(selection(), item);
    QCOMPARE(field->text(), QString());

    // An entry as long as the edit takes shows whole: with the cursor after
    // it the text has not scrolled, so the cursor stands beyond the text's
    // width (the edit works out its scrolling when it paints).
    if (field->maxLength() > 100)
        return;
    // The font has a fixed pitch, so a run of W is as wide as any other entry of that length.
    const QString full(field->maxLength(), QLatin1Char('W'));
    QTest::keyClicks(field, full);
    QCOMPARE(field->text(), full);
    QTest::keyClick(field, Qt::Key_End);
    // repaint() paints at once, where update() would only ask for it later; the cursor rectangle
    // read next would still belong to the old scrolling.
    field->repaint();
    const int textWidth = QFontMetrics(field->font()).horizontalAdvance(full);
    // The rectangle is in the edit's own coordinates. Had the text scrolled to the left, the
    // cursor would stand at less than the full text's width.
    const int cursor = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    QVERIFY2(cursor >= textWidth, qPrintable(QStringLiteral("%1 < %2").arg(cursor).arg(textWidth)));
    // Nor is the edit cut off by its group.
    QCOMPARE(field->visibleRegion().boundingRect(), field->rect());
}

// Each pair names a button and the page it must lead to. The order matters: a button lies on the
// page that the step before has reached, and a hidden one could not be clicked.
void TestOrderDialog::pageNavigation()
{
    QTabWidget* book = notebook();
    const QList<QPair<const char*, int>> forward{{"BitBtn2", 1}, {"BitBtn3", 2}, {"BitBtn4", 3}, {"BitBtn9", 4}};
    for (const auto& [button, page] : forward) {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
        QCOMPARE(book->currentIndex(), page);
    }
    // No next on the last page: the handler leaves it there.
    m_dialog->BitBtn9Click();
    // The handler is called directly because page 4 has no next button to click. The same goes for
    // the back handler on page 0 further down.
    QCOMPARE(book->currentIndex(), 4);
    const QList<QPair<const char*, int>> back{{"BitBtn8", 3}, {"BitBtn10", 2}, {"BitBtn7", 1}, {"BitBtn6", 0}};
    for (const auto& [button, page] : back) {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
        QCOMPARE(book->currentIndex(), page);
    }
    m_dialog->BitBtn6Click();
    QCOMPARE(book->currentIndex(), 0);

    // Page 0 has no back button, page 4 no next button.
    for (QPushButton* button : book->widget(0)->findChildren<QPushButton*>())
        QVERIFY(!button->text().contains(QStringLiteral("zur\u00FCck")));
    // Finds the caption despite its shortcut mark, because the ampersand stands before the
    // searched word and not inside it.
    for (QPushButton* button : book->widget(4)->findChildren<QPushButton*>())
        QVERIFY(!button->text().contains(QStringLiteral("n\u00E4chste")));

    // The tabs switch pages too.
    QTabBar* tabs = book->tabBar();
    // tabRect() is in the tab bar's coordinates, so the click has to go to the bar and not to the
    // tab widget.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(3).center());
    QCOMPARE(book->currentIndex(), 3);
}

// Closing only hides the dialog: the same object is shown again with its page, entries and sums.
// The test fills one field of each kind, namely a quantity, a line edit and a memo.
void TestOrderDialog::closingKeepsEntries()
{
    VOLMAR_CHECK(typeQuantity("AnzTAVEROGew", QStringLiteral("4")));
    // TAVEROGew is summed only when the field is left; without the Tab the sums compared at the
    // end would be missing.
    QTest::keyClick(child<QLineEdit>("AnzTAVEROGew"), Qt::Key_Tab);
    child<QLineEdit>("User_Firma")->setText(QStringLiteral("Beispiel & Co"));
    child<QPlainTextEdit>("MemoMeckerBAD")->setPlainText(QStringLiteral("Nichts."));
    VOLMAR_CHECK(showPage(4));
    // Becomes null if closing destroys the dialog. m_dialog would not notice that, and cleanup()
    // would then delete the object a second time.
    QPointer<TBestellDialog> alive(m_dialog.get());

    QTest::mouseClick(child<QPushButton>("AbbruchBeendenBTN"), Qt::LeftButton);
    QTRY_VERIFY(!m_dialog->isVisible());
    QVERIFY(alive);
    volmar::ShowSideWindow(m_dialog.get());
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    // The dialog comes back on the page it was closed from, not on the first one.
    QCOMPARE(notebook()->currentIndex(), 4);
    QCOMPARE(child<QLineEdit>("AnzTAVEROGew")->displayText(), QStringLiteral("4  "));
    QCOMPARE(child<QLabel>("SummeTAVEROGew")->text(), QStringLiteral("200,- DM"));
    // 4 x 50 = 200, plus 6 DM shipping; both sums survive the hiding without a new calculation
    // being triggered by the test.
    QCOMPARE(child<QLabel>("EndSumme")->text(), QStringLiteral("206,- DM"));
    QCOMPARE(child<QLineEdit>("User_Firma")->text(), QStringLiteral("Beispiel & Co"));
    QCOMPARE(child<QPlainTextEdit>("MemoMeckerBAD")->toPlainText(), QStringLiteral("Nichts."));

    // Closing the window itself hides it the same way.
    m_dialog->close();
    QVERIFY(alive);
    QVERIFY(!m_dialog->isVisible());
}

VOLMAR_TEST_MAIN(TestOrderDialog)
