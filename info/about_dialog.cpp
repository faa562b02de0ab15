// Building the product information dialog and its controls.
#include "info/about_dialog.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QIcon>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QStyle>

#include "info/about_pages.h"
#include "info/tabbed_notebook.h"
#include "platform/windows.h"

namespace volmar {

namespace {

constexpr int ClientWidth = 631;
constexpr int ClientHeight = 452;
constexpr int TabsPerRow = 4;

// The bar behind the buttons.
const QColor PanelGrey{128, 128, 128};

// The style's own icon is the fallback, used when the desktop's icon theme has none called
// `themeName`.
QIcon ButtonIcon(const char* themeName, QStyle::StandardPixmap fallback, const QStyle* style)
{
    return QIcon::fromTheme(QString::fromLatin1(themeName), style->standardIcon(fallback));
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                        const QIcon& icon, const QRect& place)
{
    auto* button = new QPushButton(icon, caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setGeometry(place);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // one of them.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

AboutMemoEdit::AboutMemoEdit(QWidget* parent) : QPlainTextEdit(parent) {}

void AboutMemoEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first because a release can still change the selection, for example when
    // a click inside selected text clears it. AboutMemoMouseUp reads the selection as soon as the
    // signal arrives.
    QPlainTextEdit::mouseReleaseEvent(event);
    emit MouseReleased(event->button(), event->modifiers(), event->position().toPoint());
}

// CustomizeWindowHint drops the default title-bar hints and only the title is asked for again, so
// no close button is requested; BitBtn1 and Esc are the ways out within the dialog.
TAboutDialog::TAboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("...über"));
    setModal(false);
    setFont(SystemFont(13));
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Button));
    setPalette(background);
    setAutoFillBackground(true);
    SetFixedClientSize(this, ClientWidth, ClientHeight);

    BuildControls();

    CenterOnScreen(this);
    // FormActivate uses the notebook, the text area and the copy button, so the watcher that calls
    // it is made only after BuildControls.
    m_activation = new ActivationWatcher(this, [this] { FormActivate(); });
}

TAboutDialog::~TAboutDialog() = default;

void TAboutDialog::BuildControls()
{
    TabbedNotebook1 = new TabbedNotebook(TabsPerRow, this);
    TabbedNotebook1->setObjectName(QStringLiteral("TabbedNotebook1"));
    TabbedNotebook1->setGeometry(8, 4, 613, 385);
    TabbedNotebook1->tabBar()->setFont(SansPixelFont(11));
    // Tabs are added in the order of AboutPages, so a tab's index is also the page index that
    // TabbedNotebook1Change passes to ShowPageText.
    for (int i = 0; i < AboutPageCount; ++i) {
        const AboutPage& page = AboutPages()[static_cast<std::size_t>(i)];
        // The pages hold no controls: the text area lies over all of them.
        auto* sheet = new QWidget;
        sheet->setObjectName(QStringLiteral("Page%1").arg(i));
        sheet->setProperty("helpContext", AboutPageHelpContext(i));
        TabbedNotebook1->addTab(sheet, QString::fromUtf8(page.Caption));
    }
    // Connected only after the tabs are in: adding the first one moves the current index from -1
    // to 0 and emits currentChanged, and the handler would then use AboutMemo and the copy button
    // before they exist.
    connect(TabbedNotebook1, &QTabWidget::currentChanged, this, &TAboutDialog::TabbedNotebook1Change);

    AboutMemo = new AboutMemoEdit(this);
    AboutMemo->setObjectName(QStringLiteral("AboutMemo"));
    // In dialog coordinates, since the area is a child of the dialog and not of a page. It spans
    // 20 to 593 across and 76 to 377 down, inside the notebook's 8 to 621 and 4 to 389, which
    // leaves the tabs above it free.
    AboutMemo->setGeometry(20, 76, 573, 301);
    AboutMemo->setReadOnly(true);
    AboutMemo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    AboutMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    AboutMemo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Lines wrap at the widget's width, and a word too long for a line is broken inside, so
    // nothing is left to scroll to sideways.
    AboutMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AboutMemo->setUndoRedoEnabled(false);
    // Tab stops every eight character widths, as in the printed page, so the
    // price column stands in the same place on screen and on paper.
    AboutMemo->setTabStopDistance(8 * QFontMetricsF(AboutMemo->font()).horizontalAdvance(QLatin1Char(' ')));
    // The design look, before the first page sets its own.
    QPalette design = AboutMemo->palette();
    // ShowPageText replaces both colours and the scroll bar policy set here each time it shows a
    // page.
    design.setColor(QPalette::Text, QColor(255, 255, 0));
    design.setColor(QPalette::Base, TealColour);
    AboutMemo->setPalette(design);
    AboutMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    AboutMemo->raise();
    connect(AboutMemo, &AboutMemoEdit::MouseReleased, this, &TAboutDialog::AboutMemoMouseUp);
    BuildButtonBar();
}

void TAboutDialog::BuildButtonBar()
{
    // The buttons are children of the dialog, not of this panel. Being created after it, they are
    // stacked above it, and their top of 404 is a dialog coordinate, 8 pixels below the panel's
    // own 396.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 396, 617, 49);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QPalette grey = Panel1->palette();
    grey.setColor(QPalette::Window, PanelGrey);
    Panel1->setPalette(grey);
    // Without this the panel would not paint the grey set as its Window colour.
    Panel1->setAutoFillBackground(true);

    const QStyle* look = style();
    BitBtn1 = MakeButton(this, "BitBtn1", QStringLiteral("&zurück zum Programm"),
                         QStringLiteral("Rückkehr zum Programm"),
                         ButtonIcon("go-previous", QStyle::SP_ArrowBack, look), QRect(16, 404, 221, 33));
    BitBtnCopy2Clip = MakeButton(this, "BitBtnCopy2Clip", QStringLiteral("&Ausschneiden"),
                                 QStringLiteral("Kopiert markierten Text in Zwischenablage"),
                                 ButtonIcon("edit-copy", QStyle::SP_FileDialogDetailedView, look),
                                 QRect(336, 404, 137, 33));
    BitBTNPrintPage = MakeButton(this, "BitBTNPrintPage", QStringLiteral("Seite &drucken"),
                                 QStringLiteral("Druckt sofort angezeigte Seite"),
                                 ButtonIcon("document-print", QStyle::SP_FileIcon, look),
                                 QRect(480, 404, 137, 33));
    BitBTNPrintPage->setFont(SystemFont(13));
    // Gives the button its idle caption, colour and cursor through the same routine that restores
    // them after printing; it needs BitBTNPrintPage to exist.
    SetPrintingLook(false);

    // Esc also comes through this connection, because keyPressEvent clicks BitBtn1 instead of
    // closing the dialog itself.
    connect(BitBtn1, &QPushButton::clicked, this, &TAboutDialog::BitBtn1Click);
    connect(BitBtnCopy2Clip, &QPushButton::clicked, this, &TAboutDialog::BitBtnCopy2ClipClick);
    connect(BitBTNPrintPage, &QPushButton::clicked, this, &TAboutDialog::BitBTNPrintPageClick);
}

}  // namespace volmar
