// The order form with real widgets: typing quantities, the shipping switch,
// the checks before printing, the "other" edits, page navigation, and a
// complete print into a PDF file read back with pdftotext.
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QEvent>
#include <QColor>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

#include "modal_answer.h"
#include "order/order_calc.h"
#include "order/order_dialog.h"
#include "order/order_sheet.h"
#include "order/radio_group.h"
#include "platform/application.h"
#include "platform/printing.h"
#include "platform/qt_text.h"
#include "tests/pdf_text.h"
#include "platform/windows.h"
#include "tests/test_main.h"
#include "tests/test_support.h"

using volmar::TBestellDialog;
using volmar::testing::AnswerNextBox;

using volmar::testing::PdfText;
using volmar::testing::PdfWords;

namespace {

// A printed line as it appears on paper: TABs expanded to the next multiple
// of eight columns and trailing blanks dropped.
QString OnPaper(const QString& line)
{
    QString out;
    for (QChar c : line) {
        if (c == QLatin1Char('\t'))
            out += QString(8 - out.size() % 8, QLatin1Char(' '));
        else
            out += c;
    }
    while (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

// The words of a line with the column each begins in: "12:Firma 20:Beispiel".
QString WordsWithColumns(const QString& line)
{
    QStringList words;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i] == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < line.size() && line[i] != QLatin1Char(' '))
            ++i;
        words << QStringLiteral("%1:%2").arg(start).arg(line.mid(start, i - start));
    }
    return words.join(QLatin1Char(' '));
}

// The printed lines of a PDF, each as its line number counted from the
// first printed line, then WordsWithColumns: "7 11:ABSENDER". The places come
// from the words' boxes, in character cells from the left edge of the text
// (which the line "ID: VolmW" in column 0 marks) and in line spacings from
// the first line of a single page.
QStringList PdfLinesWithColumns(const QString& pdf)
{
    struct Word {
        int page;
        double x;
        double y;
        double width;
        QString text;
    };
    QList<Word> words;
    for (const volmar::testing::PdfWord& w : PdfWords(pdf))
        words.append({w.page, w.xMin, w.yMin, w.xMax - w.xMin, w.text});
    double cell = 0;
    double letters = 0;
    double origin = -1;
    for (const Word& w : words) {
        cell += w.width;
        letters += w.text.size();
        if (w.text == QLatin1String("ID:"))
            origin = w.x;
    }
    if (letters == 0 || origin < 0)
        return {};
    cell /= letters;
    // Reading order: page by page, top to bottom, left to right.
    std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
        if (a.page != b.page)
            return a.page < b.page;
        if (a.y != b.y)
            return a.y < b.y;
        return a.x < b.x;
    });
    // The line spacing is the smallest step between two printed lines.
    double spacing = 0;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const double step = words[i].y - words[i - 1].y;
        if (words[i].page == words[i - 1].page && step > cell / 2 && (spacing == 0 || step < spacing))
            spacing = step;
    }
    if (spacing == 0 || words.last().page != words.first().page)
        return {};
    QStringList lines;
    QStringList current;
    double lineY = -1;
    auto flush = [&] {
        if (!current.isEmpty())
            lines << QStringLiteral("%1 ").arg(qRound((lineY - words.first().y) / spacing)) + current.join(QLatin1Char(' '));
        current.clear();
    };
    for (const Word& w : words) {
        if (lineY < 0 || std::abs(w.y - lineY) > cell / 2) {
            flush();
            lineY = w.y;
        }
        current << QStringLiteral("%1:%2").arg(qRound((w.x - origin) / cell)).arg(w.text);
    }
    flush();
    return lines;
}

// Records how a button looks each time it is painted: its caption, its text
// colour and its cursor.
class PaintRecorder final : public QObject {
public:
    explicit PaintRecorder(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    QStringList looks;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* button = static_cast<QPushButton*>(watched);
            looks << QStringLiteral("%1|%2|%3")
                         .arg(button->text(), button->palette().color(QPalette::ButtonText).name())
                         .arg(button->testAttribute(Qt::WA_SetCursor) ? int(button->cursor().shape()) : -1);
        }
        return false;
    }
};

}  // namespace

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

    std::unique_ptr<TBestellDialog> m_dialog;
    QTemporaryDir m_dir;
};

void TestOrderDialog::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestOrderDialog::init()
{
    m_dialog = std::make_unique<TBestellDialog>();
    volmar::ShowSideWindow(m_dialog.get());
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
}

void TestOrderDialog::cleanup()
{
    m_dialog.reset();
}

void TestOrderDialog::showPage(int page)
{
    notebook()->setCurrentIndex(page);
    QCOMPARE(notebook()->currentIndex(), page);
}

void TestOrderDialog::typeQuantity(const char* field, const QString& digits)
{
    auto* edit = child<QLineEdit>(field);
    QVERIFY(edit);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClicks(edit, digits);
}

void TestOrderDialog::fillAddress()
{
    VOLMAR_CHECK(showPage(1));
    QTest::keyClicks(child<QLineEdit>("User_Name"), QStringLiteral("Hanna Beispiel"));
    QTest::keyClicks(child<QLineEdit>("User_Strasse"), QStringLiteral("Lindenallee 5"));
    QTest::keyClicks(child<QLineEdit>("User_Ort"), QStringLiteral("12345 Ahornfeld"));
}

void TestOrderDialog::clickPrint()
{
    VOLMAR_CHECK(showPage(4));
    auto* button = child<QPushButton>("AusdruckBTN");
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestOrderDialog::initialState()
{
    QCOMPARE(m_dialog->objectName(), QStringLiteral("BestellDialog"));
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Bestellformular-Dialog"));
    QVERIFY(!m_dialog->isModal());
    QCOMPARE(m_dialog->size(), QSize(551, 575));

    QTabWidget* book = notebook();
    QVERIFY(book);
    QCOMPARE(book->currentIndex(), 0);
    const QStringList tabs{"Bestellung", "Adresse", "freiw. Angaben", "Meckerecke", "Drucken"};
    QCOMPARE(book->count(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i)
        QCOMPARE(book->tabText(i), tabs[i]);

    const auto& catalogue = volmar::Catalogue();
    for (const auto& line : catalogue) {
        const QString stem = volmar::ToQString(line.Stem);
        auto* anz = m_dialog->findChild<QLineEdit*>("Anz" + stem);
        auto* bez = m_dialog->findChild<QLabel*>("Bez" + stem);
        auto* einzel = m_dialog->findChild<QLabel*>("EinzelDM" + stem);
        auto* summe = m_dialog->findChild<QLabel*>("Summe" + stem);
        QVERIFY2(anz && bez && einzel && summe, qPrintable(stem));
        QCOMPARE(anz->displayText(), QStringLiteral("   "));
        QCOMPARE(anz->maxLength(), 3);
        QCOMPARE(bez->text(), volmar::ToQString(line.Description));
        QCOMPARE(einzel->text(), volmar::ToQString(line.UnitPriceCaption));
        QVERIFY(einzel->alignment() & Qt::AlignRight);
        QVERIFY(summe->alignment() & Qt::AlignRight);
        QCOMPARE(summe->text(), QString());
        QCOMPARE(qobject_cast<QGroupBox*>(anz->parentWidget())->title(), volmar::ToQString(line.GroupCaption));
    }
    QCOMPARE(child<QLabel>("EndSumme")->text(), QString());
    QCOMPARE(child<QLabel>("EndSumme")->toolTip(), QStringLiteral("Endpreis der bestellten Software"));
    QVERIFY(child<QLabel>("EndSumme")->font().underline());

    const QStringList emptyFields{"User_KDNNummer", "User_Firma", "User_Name", "User_Strasse", "User_Ort",
                                  "User_Tel", "User_Fax", "User_DFUENet", "User_DFUEAdr"};
    for (const QString& name : emptyFields)
        QCOMPARE(m_dialog->findChild<QLineEdit*>(name)->text(), QString());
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
    for (const auto& [name, limit] : edits) {
        auto* edit = child<QLineEdit>(name);
        QCOMPARE(edit->text(), QString());
        QCOMPARE(edit->maxLength(), limit);
        QVERIFY(QFontInfo(edit->font()).fixedPitch());
    }

    auto* print = child<QPushButton>("AusdruckBTN");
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
    QCOMPARE(group->count(), items.size());
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(group->item(i)->text(), items[i]);
    QCOMPARE(group->itemIndex(), selected);
}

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
    QTest::newRow("TAVERO private, at once") << "TAVEROPriv" << "12" << "12 " << "360,- DM" << "366,- DM" << "360,- DM" << "366,- DM";
    QTest::newRow("zero orders nothing") << "NORDIXGew" << "0" << "0  " << "0,- DM" << "" << "0,- DM" << "";
    // The other lines follow when their field is left.
    QTest::newRow("TAVERO commercial, on leaving") << "TAVEROGew" << "3" << "3  " << "" << "" << "150,- DM" << "156,- DM";
    QTest::newRow("999 LUMARA WAVs commercial") << "LUMWAGew" << "999" << "999" << "" << "" << "139860,- DM" << "139866,- DM";
    QTest::newRow("letters are refused") << "LUMICO" << "a4x" << "4  " << "" << "" << "136,- DM" << "142,- DM";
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
    QCOMPARE(m_dialog->CurrentOrder().Lines[0].Quantity.size(), std::size_t(3));
    QCOMPARE(sum->text(), sumWhileTyping);
    QCOMPARE(end->text(), endWhileTyping);

    QTest::keyClick(edit, Qt::Key_Tab);
    QVERIFY(!edit->hasFocus());
    QCOMPARE(sum->text(), sumAfterLeaving);
    QCOMPARE(end->text(), endAfterLeaving);
}

void TestOrderDialog::shippingSwitch()
{
    auto* shipping = m_dialog->findChild<volmar::RadioGroup*>("Choice_Versandkostenanteil");
    auto* end = child<QLabel>("EndSumme");
    QVERIFY(shipping && end);

    // Nothing ordered: only the shipping share, so the end price stays empty.
    QTest::mouseClick(shipping->item(1), Qt::LeftButton);
    QCOMPARE(shipping->itemIndex(), 1);
    QCOMPARE(end->text(), QString());
    QTest::mouseClick(shipping->item(0), Qt::LeftButton);

    VOLMAR_CHECK(typeQuantity("AnzNORDIXPriv", QStringLiteral("2")));
    QCOMPARE(end->text(), QStringLiteral("74,- DM"));
    QTest::mouseClick(shipping->item(1), Qt::LeftButton);
    QCOMPARE(end->text(), QStringLiteral("80,- DM"));
    QTest::mouseClick(shipping->item(0), Qt::LeftButton);
    QCOMPARE(end->text(), QStringLiteral("74,- DM"));
}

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
    QTest::newRow("nothing ordered") << "" << "N" << "S" << "O" << noOrder << 0;
    QTest::newRow("only zeros ordered") << "0" << "N" << "S" << "O" << noOrder << 0;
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
    if (!quantity.isEmpty())
        VOLMAR_CHECK(typeQuantity("AnzNORDIXGew", quantity));
    child<QLineEdit>("User_Name")->setText(name);
    child<QLineEdit>("User_Strasse")->setText(street);
    child<QLineEdit>("User_Ort")->setText(town);
    const QString pdf = m_dir.filePath(QStringLiteral("never.pdf"));
    volmar::PrintToPdfFile(pdf);

    auto box = AnswerNextBox();
    VOLMAR_CHECK(clickPrint());
    QTRY_VERIFY(box->seen);
    QCOMPARE(box->icon, QMessageBox::Warning);
    QCOMPARE(box->text, message);
    QCOMPARE(box->buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    QCOMPARE(notebook()->currentIndex(), page);
    QVERIFY(!QFile::exists(pdf));
    QCOMPARE(child<QPushButton>("AusdruckBTN")->text(), QStringLiteral(" Bestellschein &drucken"));
    QCOMPARE(child<QPushButton>("AbbruchBeendenBTN")->text(), QStringLiteral("Abbruch"));
}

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
    auto selection = [&] {
        if (auto* radios = m_dialog->findChild<volmar::RadioGroup*>(group))
            return radios->itemIndex();
        return m_dialog->findChild<QCheckBox*>(group)->isChecked() ? 1 : 0;
    };
    const int before = selection();
    QVERIFY(before != item);

    // Entering the edit selects its item even though nothing is typed.
    QTest::mouseClick(field, Qt::LeftButton);
    QTRY_VERIFY(field->hasFocus());
    QCOMPARE(selection(), item);
    QCOMPARE(field->text(), QString());
}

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
    for (QPushButton* button : book->widget(4)->findChildren<QPushButton*>())
        QVERIFY(!button->text().contains(QStringLiteral("n\u00E4chste")));

    // The tabs switch pages too.
    QTabBar* tabs = book->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(3).center());
    QCOMPARE(book->currentIndex(), 3);
}

void TestOrderDialog::closingKeepsEntries()
{
    VOLMAR_CHECK(typeQuantity("AnzTAVEROGew", QStringLiteral("4")));
    QTest::keyClick(child<QLineEdit>("AnzTAVEROGew"), Qt::Key_Tab);
    child<QLineEdit>("User_Firma")->setText(QStringLiteral("Beispiel & Co"));
    child<QPlainTextEdit>("MemoMeckerBAD")->setPlainText(QStringLiteral("Nichts."));
    VOLMAR_CHECK(showPage(4));
    QPointer<TBestellDialog> alive(m_dialog.get());

    QTest::mouseClick(child<QPushButton>("AbbruchBeendenBTN"), Qt::LeftButton);
    QTRY_VERIFY(!m_dialog->isVisible());
    QVERIFY(alive);
    volmar::ShowSideWindow(m_dialog.get());
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    QCOMPARE(notebook()->currentIndex(), 4);
    QCOMPARE(child<QLineEdit>("AnzTAVEROGew")->displayText(), QStringLiteral("4  "));
    QCOMPARE(child<QLabel>("SummeTAVEROGew")->text(), QStringLiteral("200,- DM"));
    QCOMPARE(child<QLabel>("EndSumme")->text(), QStringLiteral("206,- DM"));
    QCOMPARE(child<QLineEdit>("User_Firma")->text(), QStringLiteral("Beispiel & Co"));
    QCOMPARE(child<QPlainTextEdit>("MemoMeckerBAD")->toPlainText(), QStringLiteral("Nichts."));

    // Closing the window itself hides it the same way.
    m_dialog->close();
    QVERIFY(alive);
    QVERIFY(!m_dialog->isVisible());
}

void TestOrderDialog::memoLinesAsDisplayed()
{
    const QString paragraph = QStringLiteral(
        "Die Belegung der Laufwerke ist auf einen Blick zu sehen, und der Baum der Verzeichnisse "
        "zeigt sofort, wo der Platz geblieben ist, auch auf sehr grossen Platten mit vielen Dateien.");
    auto* memo = child<QPlainTextEdit>("MemoMeckerIDEE");
    // The memo's page was never shown: its lines are those it will display.
    memo->setPlainText(paragraph + "\nZweiter Absatz\n\nnach leerer Zeile\n");
    const std::vector<std::string> hidden = m_dialog->CurrentOrder().MemoMeckerIDEE;

    VOLMAR_CHECK(showPage(3));
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    const std::vector<std::string> shown = m_dialog->CurrentOrder().MemoMeckerIDEE;
    QCOMPARE(shown, hidden);

    // The paragraph wraps into several lines that together are its text; the
    // empty paragraph stays, the final line break adds no line.
    QVERIFY(shown.size() >= 5);
    QCOMPARE(shown[shown.size() - 1], std::string("nach leerer Zeile"));
    QCOMPARE(shown[shown.size() - 2], std::string());
    QCOMPARE(shown[shown.size() - 3], std::string("Zweiter Absatz"));
    QString joined;
    for (std::size_t i = 0; i + 3 < shown.size(); ++i)
        joined += QString::fromStdString(shown[i]);
    QCOMPARE(joined, paragraph);
    QVERIFY(shown.size() - 3 >= 2);
    const QFontMetrics metrics(memo->font());
    for (std::size_t i = 0; i + 3 < shown.size(); ++i)
        QVERIFY(metrics.horizontalAdvance(QString::fromStdString(shown[i]).trimmed()) <= memo->viewport()->width());

    memo->clear();
    QVERIFY(m_dialog->CurrentOrder().MemoMeckerIDEE.empty());
}

void TestOrderDialog::printIntoPdf()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    VOLMAR_CHECK(typeQuantity("AnzNORDIXPriv", QStringLiteral("2")));
    VOLMAR_CHECK(typeQuantity("AnzLUMICO", QStringLiteral("1")));
    QTest::keyClick(child<QLineEdit>("AnzLUMICO"), Qt::Key_Tab);
    QTest::mouseClick(m_dialog->findChild<volmar::RadioGroup*>("Choice_ZahlungsArt")->item(1), Qt::LeftButton);
    VOLMAR_CHECK(fillAddress());
    QTest::keyClicks(child<QLineEdit>("User_Firma"), QStringLiteral("Beispiel & Co"));
    VOLMAR_CHECK(showPage(2));
    QTest::mouseClick(child<QLineEdit>("Choice_VideoResEdit"), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>("Choice_VideoResEdit"), QStringLiteral("1280 x 1024"));
    auto* cdrom = child<QCheckBox>("Choice_DrivesCDROM");
    QTest::mouseClick(cdrom, Qt::LeftButton, {}, QPoint(8, cdrom->height() / 2));
    QVERIFY(cdrom->isChecked());
    VOLMAR_CHECK(showPage(3));
    QTest::keyClicks(child<QPlainTextEdit>("MemoMeckerGOOD"), QStringLiteral("Schnell und klar."));

    const QString pdf = m_dir.filePath(QStringLiteral("bestellschein.pdf"));
    volmar::PrintToPdfFile(pdf);
    VOLMAR_CHECK(showPage(4));
    auto* recorder = new PaintRecorder(child<QPushButton>("AusdruckBTN"));
    auto reminder = AnswerNextBox();
    VOLMAR_CHECK(clickPrint());
    QTRY_VERIFY(reminder->seen);
    // Busy while printing, then the normal look again, each painted at once.
    const QStringList looks = recorder->looks;
    delete recorder;
    const qsizetype busy = looks.indexOf(QStringLiteral("...drucke Bestellschein|#0000ff|%1").arg(int(Qt::WaitCursor)));
    QVERIFY2(busy >= 0, qPrintable(looks.join(QLatin1String(", "))));
    QVERIFY2(looks.indexOf(QStringLiteral(" Bestellschein&drucken|#000000|-1"), busy) > busy,
             qPrintable(looks.join(QLatin1String(", "))));
    QCOMPARE(reminder->icon, QMessageBox::NoIcon);
    QCOMPARE(reminder->title, QStringLiteral("VOLMAR"));
    QCOMPARE(reminder->text, QStringLiteral("Bitte vergessen Sie nicht, den Bestellschein zu unterschreiben!"));

    auto* print = child<QPushButton>("AusdruckBTN");
    QCOMPARE(print->text(), QStringLiteral(" Bestellschein&drucken"));
    QCOMPARE(print->palette().color(QPalette::ButtonText), QColor(Qt::black));
    QVERIFY(!print->testAttribute(Qt::WA_SetCursor));
    auto* cancel = child<QPushButton>("AbbruchBeendenBTN");
    QCOMPARE(cancel->text(), QStringLiteral("Dialog schlie\u00DFen"));
    QCOMPARE(cancel->palette().color(QPalette::ButtonText), QColor(Qt::blue));
    QCOMPARE(notebook()->currentIndex(), 4);
    QVERIFY(m_dialog->isVisible());

    // The paper shows the composed sheet line by line, every word in its column.
    QVERIFY(QFile::exists(pdf));
    const auto sheet = volmar::ComposeOrderSheet(m_dialog->CurrentOrder());
    QStringList paper;
    for (const auto& row : sheet.GridRows)
        paper << WordsWithColumns(OnPaper(QString::fromStdString(row)));
    for (const auto& line : sheet.FeedbackLines)
        paper << WordsWithColumns(OnPaper(QString::fromStdString(line)));
    QStringList expected;
    qsizetype first = -1;
    for (qsizetype i = 0; i < paper.size(); ++i) {
        if (paper[i].isEmpty())
            continue;
        if (first < 0)
            first = i;
        expected << QStringLiteral("%1 ").arg(i - first) + paper[i];
    }
    const QStringList printed = PdfLinesWithColumns(pdf);
    QCOMPARE(printed.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(printed[i], expected[i]);
    QVERIFY(printed.contains(QStringLiteral("14 13:Firma 19:Beispiel 28:& 30:Co")));
    QVERIFY(printed.contains(QStringLiteral("28 13:2 17:x 19:NORDIX, 27:private 35:Nutzung 65:\u00E0 67:34,- 72:DM 82:68,- 87:DM")));
    QVERIFY(printed.contains(QStringLiteral("37 13:CD-ROM 20:vorhanden")));
    QVERIFY(printed.contains(QStringLiteral("38 13:Aufl\u00F6sung: 24:1280 29:x 31:1024")));
    QVERIFY(printed.contains(QStringLiteral("43 14:Schnell 22:und 26:klar.")));
    const QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    QVERIFY(PdfText(pdf).contains(QStringLiteral("Datum: ") + today));

    // Printing again composes the sheet afresh from the same entries.
    QFile::remove(pdf);
    auto again = AnswerNextBox();
    VOLMAR_CHECK(clickPrint());
    QTRY_VERIFY(again->seen);
    QVERIFY(QFile::exists(pdf));
}

void TestOrderDialog::printWithoutPrinterKeepsEverything()
{
    VOLMAR_CHECK(typeQuantity("AnzNORDIXPriv", QStringLiteral("3")));
    VOLMAR_CHECK(fillAddress());
    child<QPlainTextEdit>("MemoMeckerGOOD")->setPlainText(QStringLiteral("gut"));
    // No printer and no PDF file chosen: the job cannot start.
    volmar::PrintToPdfFile(QString());

    VOLMAR_CHECK(showPage(4));
    auto* recorder = new PaintRecorder(child<QPushButton>("AusdruckBTN"));
    auto error = AnswerNextBox();
    VOLMAR_CHECK(clickPrint());
    QTRY_VERIFY(error->seen);
    // The busy look was on the screen before the job failed.
    QVERIFY2(recorder->looks.contains(QStringLiteral("...drucke Bestellschein|#0000ff|%1").arg(int(Qt::WaitCursor))),
             qPrintable(recorder->looks.join(QLatin1String(", "))));
    delete recorder;
    QCOMPARE(error->icon, QMessageBox::Critical);
    QCOMPARE(error->title, QStringLiteral("VOLMAR"));
    QVERIFY(!error->text.isEmpty());
    // No reminder follows the error box.
    QTest::qWait(50);
    QVERIFY(!QApplication::activeModalWidget());

    auto* print = child<QPushButton>("AusdruckBTN");
    QCOMPARE(print->text(), QStringLiteral(" Bestellschein &drucken"));
    QVERIFY(print->palette().color(QPalette::ButtonText) != QColor(Qt::blue));
    QVERIFY(!print->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(child<QPushButton>("AbbruchBeendenBTN")->text(), QStringLiteral("Abbruch"));
    QCOMPARE(child<QLineEdit>("AnzNORDIXPriv")->displayText(), QStringLiteral("3  "));
    QCOMPARE(child<QLabel>("EndSumme")->text(), QStringLiteral("108,- DM"));
    QCOMPARE(child<QLineEdit>("User_Name")->text(), QStringLiteral("Hanna Beispiel"));
    QCOMPARE(child<QPlainTextEdit>("MemoMeckerGOOD")->toPlainText(), QStringLiteral("gut"));
    QCOMPARE(notebook()->currentIndex(), 4);

    // Once a PDF file is chosen the same entries print.
    const QString pdf = m_dir.filePath(QStringLiteral("nach_fehler.pdf"));
    volmar::PrintToPdfFile(pdf);
    auto reminder = AnswerNextBox();
    VOLMAR_CHECK(clickPrint());
    QTRY_VERIFY(reminder->seen);
    QCOMPARE(reminder->text, QStringLiteral("Nicht vergessen den Verrechnungsscheck beizulegen\n"
                                            "und den Bestellschein zu unterschreiben!"));
    QVERIFY(QFile::exists(pdf));
}

void TestOrderDialog::changePrinterOpensSetupDialog()
{
    VOLMAR_CHECK(showPage(4));
    QString seen;
    QTimer::singleShot(50, this, [&seen] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            seen = dialog->objectName();
            dialog->close();
        }
    });
    QTest::mouseClick(child<QPushButton>("BitBtn1"), Qt::LeftButton);
    QCOMPARE(seen, QStringLiteral("PrinterSetupDialog1"));
    QVERIFY(!QApplication::activeModalWidget());
}

VOLMAR_TEST_MAIN(TestOrderDialog)

#include "test_order_dialog.moc"
