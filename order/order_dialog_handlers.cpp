// The order form's handlers: the calculation, page navigation, the "other"
// edits, and printing the order sheet.
#include "order/order_dialog.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDate>
#include <QLayout>
#include <QLocale>
#include <QPalette>
#include <QResizeEvent>

#include "order/order_sheet.h"
#include "order/radio_group.h"
#include "platform/displayed_lines.h"
#include "platform/message_boxes.h"
#include "platform/printing.h"
#include "platform/qt_text.h"

namespace volmar {

namespace {

constexpr int LastPage = 4;

void SetTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// A page of `book` that has never been shown has not been laid out yet. It
// gets the geometry every page of the notebook has, and its controls theirs.
void LayOutLikeShownPage(QTabWidget* book, QWidget* page)
{
    QWidget* shown = book->currentWidget();
    if (!shown || shown == page || !page->testAttribute(Qt::WA_PendingResizeEvent))
        return;
    page->setGeometry(shown->geometry());
    if (QLayout* layout = page->layout()) {
        layout->invalidate();
        layout->activate();
    }
}

// The lines of a memo as it displays them (word wrap applied). A memo on a
// page that was never shown has no width yet; it gets the one it will show
// with first, so that the breaks are the displayed ones.
std::vector<std::string> MemoLines(QTabWidget* book, QPlainTextEdit* memo)
{
    if (memo->testAttribute(Qt::WA_PendingResizeEvent)) {
        LayOutLikeShownPage(book, memo->parentWidget());
        memo->ensurePolished();
        // The memo's own resize places its viewport; the viewport's resize
        // sets the width the text wraps at.
        QResizeEvent resize(memo->size(), QSize());
        QCoreApplication::sendEvent(memo, &resize);
        QResizeEvent viewportResize(memo->viewport()->size(), QSize());
        QCoreApplication::sendEvent(memo->viewport(), &viewportResize);
    }
    std::vector<std::string> lines;
    for (const QString& line : DisplayedLines(*memo))
        lines.push_back(ToUtf8(line));
    return lines;
}

// The print button's look while the sheet is composed and printed: blue
// caption "...drucke Bestellschein" and the hourglass. The look it had
// before comes back when printing fails; Done() gives it the look after a
// successful print.
class BusyPrintButton final {
public:
    explicit BusyPrintButton(QPushButton* button)
        : m_button(button), m_caption(button->text()), m_palette(button->palette()),
          m_hadCursor(button->testAttribute(Qt::WA_SetCursor)), m_cursor(button->cursor())
    {
        SetTextColour(m_button, Qt::blue);
        m_button->setText(QStringLiteral("...drucke Bestellschein"));
        m_button->setCursor(Qt::WaitCursor);
        m_button->repaint();
    }
    ~BusyPrintButton()
    {
        if (m_done)
            return;
        m_button->setPalette(m_palette);
        m_button->setText(m_caption);
        if (m_hadCursor)
            m_button->setCursor(m_cursor);
        else
            m_button->unsetCursor();
        m_button->repaint();
    }
    BusyPrintButton(const BusyPrintButton&) = delete;
    BusyPrintButton& operator=(const BusyPrintButton&) = delete;

    void Done()
    {
        m_done = true;
        SetTextColour(m_button, Qt::black);
        m_button->setText(QStringLiteral(" Bestellschein&drucken"));
        m_button->unsetCursor();
        m_button->repaint();
    }

private:
    QPushButton* m_button;
    QString m_caption;
    QPalette m_palette;
    bool m_hadCursor;
    QCursor m_cursor;
    bool m_done = false;
};

}  // namespace

void TBestellDialog::FormCreate()
{
    BestNoteBook->setCurrentIndex(0);
    for (QLineEdit* edit : {Choice_PCTypEdit, Choice_SystemEdit, Choice_DriveselseEdit, Choice_VideocardEdit,
                            Choice_VideoResEdit, Choice_VideoColorsEdit})
        edit->clear();
    for (QPlainTextEdit* memo : {MemoMeckerGOOD, MemoMeckerBAD, MemoMeckerIDEE})
        memo->clear();
    for (const LineControls& line : m_lines)
        line.Anz->setText(QString::fromLatin1(EmptyQuantity.data(), EmptyQuantity.size()));
    Choice_ZahlungsArt->SetItemIndex(0);
    Choice_Versandkostenanteil->SetItemIndex(0);
    EndSumme->clear();
}

void TBestellDialog::BERECHNE_BESTELLZETTEL()
{
    QuantityTexts quantities;
    for (std::size_t i = 0; i < CatalogueLineCount; ++i)
        quantities[i] = ToUtf8(m_lines[i].Anz->displayText());
    const OrderFigures figures = RecalculateOrder(quantities, Choice_Versandkostenanteil->ItemIndex());
    for (std::size_t i = 0; i < CatalogueLineCount; ++i) {
        m_lines[i].Summe->setText(ToQString(figures.LineSums[i]));
        m_lines[i].Summe->repaint();
    }
    EndSumme->setText(ToQString(figures.EndSumme));
    EndSumme->repaint();
}

void TBestellDialog::ShowNextPage()
{
    if (BestNoteBook->currentIndex() < LastPage)
        BestNoteBook->setCurrentIndex(BestNoteBook->currentIndex() + 1);
}

void TBestellDialog::ShowPreviousPage()
{
    if (BestNoteBook->currentIndex() > 0)
        BestNoteBook->setCurrentIndex(BestNoteBook->currentIndex() - 1);
}

void TBestellDialog::BitBtn2Click()
{
    ShowNextPage();
}

void TBestellDialog::BitBtn3Click()
{
    ShowNextPage();
}

void TBestellDialog::BitBtn4Click()
{
    ShowNextPage();
}

void TBestellDialog::BitBtn9Click()
{
    ShowNextPage();
}

void TBestellDialog::BitBtn6Click()
{
    ShowPreviousPage();
}

void TBestellDialog::BitBtn10Click()
{
    ShowPreviousPage();
}

void TBestellDialog::BitBtn1Click()
{
    RunPrinterSetupDialog(this);
}

void TBestellDialog::AbbruchBeendenBTNClick()
{
    close();
}

void TBestellDialog::SelectAndRepaint(RadioGroup* group, int item)
{
    group->SetItemIndex(item);
    group->repaint();
}

void TBestellDialog::Choice_PCTypEditEnter()
{
    SelectAndRepaint(Choice_PCTyp, 5);
}

void TBestellDialog::Choice_SystemEditEnter()
{
    SelectAndRepaint(Choice_System, 5);
}

void TBestellDialog::Choice_DriveselseEditEnter()
{
    Choice_Driveselse->setChecked(true);
    Choice_Driveselse->repaint();
}

void TBestellDialog::Choice_VideocardEditEnter()
{
    SelectAndRepaint(Choice_Videocard, 5);
}

void TBestellDialog::Choice_VideoResEditEnter()
{
    SelectAndRepaint(Choice_VideoRes, 3);
}

void TBestellDialog::Choice_VideoColorsEditEnter()
{
    SelectAndRepaint(Choice_VideoColors, 5);
}

OrderValue TBestellDialog::CurrentOrder() const
{
    OrderValue order;
    order.EndSumme = ToUtf8(EndSumme->text());
    for (std::size_t i = 0; i < CatalogueLineCount; ++i) {
        const LineControls& c = m_lines[i];
        OrderLineEntry& line = order.Lines[i];
        line.Quantity = ToUtf8(c.Anz->displayText());
        line.Description = ToUtf8(c.Bez->text());
        line.UnitPrice = ToUtf8(c.EinzelDM->text());
        line.LineSum = ToUtf8(c.Summe->text());
    }
    order.Versandkostenanteil = Choice_Versandkostenanteil->ItemIndex();
    order.ZahlungsArt = Choice_ZahlungsArt->ItemIndex();

    SenderAddress& s = order.Sender;
    s.KDNNummer = ToUtf8(User_KDNNummer->text());
    s.Firma = ToUtf8(User_Firma->text());
    s.Name = ToUtf8(User_Name->text());
    s.Strasse = ToUtf8(User_Strasse->text());
    s.Ort = ToUtf8(User_Ort->text());
    s.Land = ToUtf8(User_Land->text());
    s.Tel = ToUtf8(User_Tel->text());
    s.Fax = ToUtf8(User_Fax->text());
    s.DFUENet = ToUtf8(User_DFUENet->text());
    s.DFUEAdr = ToUtf8(User_DFUEAdr->text());

    OptionalDetails& d = order.Details;
    d.PCTyp = Choice_PCTyp->ItemIndex();
    d.PCTypEdit = ToUtf8(Choice_PCTypEdit->text());
    d.System = Choice_System->ItemIndex();
    d.SystemEdit = ToUtf8(Choice_SystemEdit->text());
    d.Drives3 = Choice_Drives3->isChecked();
    d.Drives5 = Choice_Drives5->isChecked();
    d.DrivesCDROM = Choice_DrivesCDROM->isChecked();
    d.Driveselse = Choice_Driveselse->isChecked();
    d.DriveselseEdit = ToUtf8(Choice_DriveselseEdit->text());
    d.Videocard = Choice_Videocard->ItemIndex();
    d.VideocardEdit = ToUtf8(Choice_VideocardEdit->text());
    d.VideoMem = Choice_VideoMem->ItemIndex();
    d.VideoRes = Choice_VideoRes->ItemIndex();
    d.VideoResEdit = ToUtf8(Choice_VideoResEdit->text());
    d.VideoColors = Choice_VideoColors->ItemIndex();
    d.VideoColorsEdit = ToUtf8(Choice_VideoColorsEdit->text());

    order.MemoMeckerGOOD = MemoLines(BestNoteBook, MemoMeckerGOOD);
    order.MemoMeckerBAD = MemoLines(BestNoteBook, MemoMeckerBAD);
    order.MemoMeckerIDEE = MemoLines(BestNoteBook, MemoMeckerIDEE);
    order.Date = ToUtf8(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    return order;
}

void TBestellDialog::AusdruckBTNClick()
{
    const OrderValue order = CurrentOrder();
    const OrderCheck check = CheckOrder(order);
    if (check != OrderCheck::Ready) {
        ShowWarning(ToQString(CheckMessage(check)), this);
        BestNoteBook->setCurrentIndex(CheckPage(check));
        return;
    }

    BusyPrintButton busy(AusdruckBTN);
    const ComposedOrderSheet sheet = ComposeOrderSheet(order);
    // A job that cannot start or fails throws PrinterError: it ends this
    // handler in the standard error box, the button gets its look back and
    // the form keeps every entry.
    TextPrinterChannel channel;
    channel.Open();
    // Each grid row goes out whole, trailing blanks included; the channel
    // prints nothing for them.
    for (const std::string& row : sheet.GridRows)
        channel.WriteLine(ToQString(row));
    for (const std::string& line : sheet.FeedbackLines)
        channel.WriteLine(ToQString(line));
    channel.Close();
    busy.Done();

    const std::string reminder = ReminderText(order.ZahlungsArt);
    if (!reminder.empty())
        ShowPlainMessage(ToQString(reminder), this);

    AbbruchBeendenBTN->setText(QStringLiteral("Dialog schlie\u00DFen"));
    SetTextColour(AbbruchBeendenBTN, Qt::blue);
    AbbruchBeendenBTN->repaint();
}

}  // namespace volmar
