#include "views/tree/progress_dialog.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QThread>
#include <QWindow>

#include "platform/application.h"
#include "platform/message_boxes.h"
#include "platform/qt_text.h"
#include "platform/windows.h"
#include "views/tree/elided_label.h"

namespace volmar {

namespace {

QLabel* MakePanel(QWidget* parent, const char* name, const QRect& place, Qt::Alignment alignment,
                  const QColor& background, bool path = false)
{
    // A path too long for its panel is shortened visibly, not cut.
    QLabel* panel = path ? new ElidedLabel(parent) : new QLabel(parent);
    panel->setText(QString::fromLatin1(name));
    panel->setObjectName(QString::fromLatin1(name));
    panel->setGeometry(place);
    // A raised inner bevel inside a lowered outer one: the etched box.
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setMidLineWidth(0);
    panel->setAlignment(alignment | Qt::AlignVCenter);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(palette);
    return panel;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Moves a caption to the left where its text would come closer than a few
// pixels to the panel it names: the fixed-pitch font is wider than the one
// the places were laid out for.
void KeepClearOf(QLabel* label, const QWidget* panel)
{
    constexpr int Gap = 5;
    const int textRight = label->x() + label->fontMetrics().horizontalAdvance(label->text());
    const int shift = textRight + Gap - panel->x();
    if (shift > 0)
        label->move(std::max(0, label->x() - shift), label->y());
}

}  // namespace

TForm3::TForm3(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Bearbeite Laufwerk"));
    setModal(false);
    setSizeGripEnabled(false);
    setFont(SystemFont(13));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, PaleBlueColour);
    setPalette(palette);
    SetFixedClientSize(this, 433, 197);
    BuildControls();
}

TForm3::~TForm3() = default;

void TForm3::BuildControls()
{
    const QColor face = QApplication::palette().color(QPalette::Button);
    Panel1 = MakePanel(this, "Panel1", {13, 12, 401, 29}, Qt::AlignHCenter, SilverColour);
    Panel1->setText(QStringLiteral("...scanne Verzeichnisse"));
    Label2 = MakeLabel(this, "Label2", QStringLiteral("Aktuell"), {12, 68, 57, 21});
    Panel2 = MakePanel(this, "Panel2", {68, 64, 345, 21}, Qt::AlignLeft, face, true);
    Label3 = MakeLabel(this, "Label3", QStringLiteral("Pfade"), {15, 104, 54, 16});
    Panel3 = MakePanel(this, "Panel3", {68, 100, 125, 21}, Qt::AlignLeft, face);
    Label1 = MakeLabel(this, "Label1", QStringLiteral("Dateien"), {228, 104, 61, 16});
    Panel4 = MakePanel(this, "Panel4", {288, 100, 125, 21}, Qt::AlignLeft, face);
    KeepClearOf(Label2, Panel2);
    KeepClearOf(Label3, Panel3);
    KeepClearOf(Label1, Panel4);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                              QStringLiteral("Vorgang &abbrechen"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(123, 148, 181, 29);
    BitBtn1->setToolTip(QStringLiteral("bricht Einlesevorgang ab!"));
    BitBtn1->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm3::BitBtn1Click);

    // Until a scan sets them, the path and the counts show nothing.
    Panel2->clear();
    Panel3->clear();
    Panel4->clear();
    m_panels = {Panel1, Panel2, Panel3, Panel4};
    for (std::size_t t = 0; t < TextCount; ++t)
        m_texts[t] = ToUtf8(m_panels[t]->text());
    m_paintLater.setSingleShot(true);
    connect(&m_paintLater, &QTimer::timeout, this, &TForm3::PaintTexts);
}

void TForm3::SetProgressTitle(const std::string& title)
{
    setWindowTitle(ToQString(title));
}

void TForm3::ShowProgress()
{
    if (isVisible())
        FormShow(); // already shown: showing again still starts with a clear flag
    CenterOnScreen(this);
    ShowSideWindow(this);
    WaitUntilOnScreen();
}

void TForm3::WaitUntilOnScreen()
{
    // The window system maps a new window in its own time, and until it is
    // exposed nothing painted reaches the screen: the scanner would read on
    // behind the main window's old pixels. Wait for the exposure, delivering
    // no input meanwhile (the user cannot have seen the dialog yet), then
    // paint the dialog whole.
    const QPointer<QWindow> window = windowHandle(); // events may destroy it
    QElapsedTimer waited;
    waited.start();
    while (window && !window->isExposed() && waited.elapsed() < ExposeTimeout) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!window->isExposed())
            QThread::msleep(1);
    }
    PaintTexts();
    repaint();
}

void TForm3::CloseProgress()
{
    PaintTexts(); // what the scan set last stays in the panels for the next showing
    hide();
}

void TForm3::ShowText(Text which, const std::string& text)
{
    if (m_texts[which] == text)
        return;
    m_texts[which] = text;
    m_unpainted[which] = true;
    m_anyUnpainted = true;
    if (!m_sincePaint.isValid() || m_sincePaint.elapsed() >= FrameInterval)
        PaintTexts();
    else if (!m_paintLater.isActive())
        m_paintLater.start(static_cast<int>(FrameInterval - m_sincePaint.elapsed()));
}

void TForm3::PaintBeforeReading(bool now)
{
    if (!m_anyUnpainted)
        return;
    if (now || !m_sincePaint.isValid() || m_sincePaint.elapsed() >= FrameInterval)
        PaintTexts();
}

void TForm3::PaintTexts()
{
    // The panels take their texts only here: a text set at once would be
    // painted at every yield of the scanner, as often as ever.
    m_paintLater.stop();
    for (std::size_t t = 0; t < TextCount; ++t) {
        if (!m_unpainted[t])
            continue;
        m_unpainted[t] = false;
        m_panels[t]->setText(ToQString(m_texts[t]));
        m_panels[t]->repaint();
    }
    m_anyUnpainted = false;
    m_sincePaint.start();
}

void TForm3::ShowCurrentPath(const std::string& path)
{
    ShowText(CurrentPath, path);
}

void TForm3::ShowHeadline(const std::string& headline)
{
    ShowText(Headline, headline);
}

void TForm3::ShowDirectoryCount(const std::string& count)
{
    ShowText(DirectoryCount, count);
}

void TForm3::ShowFileCount(const std::string& count)
{
    ShowText(FileCount, count);
}

// The dialog is being shown for a scan the user started.
void TForm3::FormShow()
{
    ScanAborted() = false;
}

// The user pressed the cancel button (or Esc).
void TForm3::BitBtn1Click()
{
    if (m_asking)
        return;
    m_asking = true;
    ScanAborted() = AskConfirmation(QStringLiteral("Einlesevorgang abbrechen?"), this);
    m_asking = false;
}

void TForm3::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm3::closeEvent(QCloseEvent* event)
{
    // The title bar offers no close, and the window system's own close (a
    // shortcut of the desktop) is refused too; only the ending program may.
    if (ProgramEnding())
        event->accept();
    else
        event->ignore();
}

void TForm3::reject()
{
    if (isVisible())
        BitBtn1Click();
}

}  // namespace volmar
