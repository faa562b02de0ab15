#include "info/doc_viewer.h"

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QTextCursor>
#include <QTimer>

#include "info/doc_file.h"
#include "platform/message_boxes.h"
#include "platform/windows.h"

namespace volmar {

namespace {

constexpr int ClientWidth = 631;
constexpr int ClientHeight = 452;

QString MissingFileText(const QString& path)
{
    return QStringList{
        QStringLiteral("Datei »") + path + QStringLiteral("« wurde im Programmverzeichnis nicht gefunden!"),
        QStringLiteral("  "),
        QStringLiteral("Kein Text verfügbar!"),
    }.join(QLatin1Char('\n'));
}

}  // namespace

TForm4::TForm4(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Programmdokumentation"));
    setFont(SystemFont(13));
    SetFixedClientSize(this, ClientWidth, ClientHeight);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(0, 0, 631, 401);
    Memo1->setReadOnly(true);
    // Read-only, but the user selects text and moves through it with the
    // caret keys.
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Memo1->setUndoRedoEnabled(false);
    // Tab stops every eight character widths, as in the printed text.
    Memo1->setTabStopDistance(8 * QFontMetricsF(Memo1->font()).horizontalAdvance(QLatin1Char(' ')));

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral(" ...zurück"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(191, 408, 249, 37);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm4::BitBtn1Click);

    CenterOnScreen(this);
    m_activation = new ActivationWatcher(this, [this] { FormActivate(); });
}

TForm4::~TForm4() = default;

void TForm4::SetDocumentationFolder(const QString& folder)
{
    m_folder = folder;
}

QString TForm4::DocumentationFolder() const
{
    return m_folder.isEmpty() ? ProgramFolder() : m_folder;
}

QString TForm4::DocumentationPath() const
{
    return DocumentationPathIn(DocumentationFolder());
}

void TForm4::FormActivate()
{
    const QString path = DocumentationPath();
    Memo1->clear();
    const DocumentationFile file = ReadDocumentationFile(path);
    switch (file.Status) {
    case DocumentationStatus::Loaded:
        // A line end ends its line and starts none: a file whose last line
        // ends with a line end shows no empty line after it.
        Memo1->setPlainText(file.Text.endsWith(QLatin1Char('\n')) ? file.Text.chopped(1) : file.Text);
        break;
    case DocumentationStatus::Missing:
        Memo1->setPlainText(MissingFileText(path));
        break;
    case DocumentationStatus::TooLarge:
        ReportLater(QStringLiteral("Text ist größer als 32 KB"));
        break;
    case DocumentationStatus::CannotOpen:
        ReportLater(QStringLiteral("Kann Datei %1 nicht öffnen").arg(path));
        break;
    }
    // The text is shown from its first line.
    Memo1->moveCursor(QTextCursor::Start);
    Memo1->verticalScrollBar()->setValue(0);
}

void TForm4::BitBtn1Click()
{
    close();
}

void TForm4::closeEvent(QCloseEvent* event)
{
    // The viewer lives until the program ends; closing only hides it.
    event->ignore();
    hide();
}

void TForm4::ReportLater(const QString& message)
{
    // Activation runs while the window is being shown; the box follows as
    // soon as the window is on the screen, in front of it.
    QTimer::singleShot(0, this, [this, message] { ShowErrorBox(message, this); });
}

}  // namespace volmar
