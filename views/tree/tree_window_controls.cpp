// The controls of the tree window: places, captions, hints, fonts, colours.
#include "views/tree/tree_window.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>

#include "platform/windows.h"
#include "tree/figure_labels.h"
#include "views/tree/elided_label.h"
#include "views/tree/tree_list_model.h"

namespace volmar {

namespace {

void Name(QWidget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
}

QFont HeaderFont()
{
    QFont font = SansPixelFont(12);
    font.setBold(true);
    return font;
}

// The header font for `text` in `width` pixels. The sans-serif family here
// runs a few per cent wider than the one the panels were drawn for, so
// " AKTUELLES VERZEICHNIS" would be cut in its 173-pixel panel. Such a header
// keeps its face and size and sets its letters closer, by at most half a
// pixel each, which the eye hardly sees; the condensed face, which looks
// visibly smaller, is left for a text that not even that fits.
QFont FittedHeaderFont(const QString& text, int width)
{
    QFont font = HeaderFont();
    for (int quarters = 0; quarters <= 2; ++quarters) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.25 * quarters);
        if (QFontMetrics(font).horizontalAdvance(text) <= width)
            return font;
    }
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    font.setStretch(QFont::Condensed);
    return font;
}

void SetColours(QWidget* widget, const QColor& background, const QColor& text)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// A header's text keeps clear of its panel's edges: the blank it begins
// with stands this far in (a raised header's bevel and indent do as much),
// and its right end this far from the edge, so that a long header does not
// look cut beside the short ones.
constexpr int HeaderIndent = 2;
constexpr int HeaderRightRoom = 6;

// A teal header with yellow bold sans-serif text.
QLabel* MakeHeader(QWidget* parent, const char* name, const char* text, const QRect& place,
                   bool raised = false)
{
    auto* header = new QLabel(QString::fromUtf8(text), parent);
    Name(header, name);
    header->setGeometry(place);
    // A raised header indents by itself: its bevel and half an "x".
    const int leading = raised ? 1 + QFontMetrics(HeaderFont()).horizontalAdvance(QLatin1Char('x')) / 2 : HeaderIndent;
    if (!raised)
        header->setIndent(HeaderIndent);
    header->setFont(FittedHeaderFont(header->text(), place.width() - leading - HeaderRightRoom));
    header->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setFrameStyle(raised ? QFrame::Panel | QFrame::Raised : QFrame::NoFrame);
    SetColours(header, TealColour, Qt::yellow);
    return header;
}

// A figure panel: lowered bevel, the caption-text colour behind the window
// font, right-aligned unless told otherwise. A panel for a path shortens it
// visibly where it is too long.
QLabel* MakeFigurePanel(QWidget* parent, const char* name, const QRect& place,
                        Qt::Alignment alignment = Qt::AlignRight, bool path = false)
{
    QLabel* panel = path ? new ElidedLabel(parent) : new QLabel(parent);
    panel->setText(QString::fromLatin1(name));
    Name(panel, name);
    panel->setGeometry(place);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(alignment | Qt::AlignVCenter);
    SetColours(panel, QApplication::palette().color(QPalette::HighlightedText), Qt::black);
    return panel;
}

// A label panel inside a figure frame: black bold sans-serif, no bevel.
QLabel* MakeLabelPanel(QWidget* parent, const char* name, const char* text, const QRect& place)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    Name(label, name);
    label->setGeometry(place);
    label->setFont(HeaderFont());
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}

QFrame* MakeFrame(QWidget* parent, const char* name, const QRect& place)
{
    auto* frame = new QFrame(parent);
    Name(frame, name);
    frame->setGeometry(place);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return frame;
}

QToolButton* MakeSpeedButton(QWidget* parent, const char* name, const QRect& place, const char* hint)
{
    auto* button = new QToolButton(parent);
    Name(button, name);
    button->setGeometry(place);
    button->setToolTip(QString::fromUtf8(hint));
    button->setFocusPolicy(Qt::NoFocus); // speed buttons never take the focus
    return button;
}

// The tree list. While it has the keyboard focus its frame is drawn in the
// highlight colour, so that the focus shows even when no line is current
// (after the opening none is, and a line would draw the focus frame).
class TreeListView final : public QListView {
public:
    using QListView::QListView;

protected:
    bool event(QEvent* event) override
    {
        const bool done = QListView::event(event);
        if (event->type() == QEvent::Paint && hasFocus()) {
            QPainter painter(this);
            painter.setPen(palette().color(QPalette::Highlight));
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
            painter.drawRect(rect().adjusted(1, 1, -2, -2));
        }
        return done;
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QListView::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QListView::focusOutEvent(event);
        update();
    }
};

// The depth scroll bar. The style draws its handle hardly darker than its
// groove; here the handle is drawn again in a clearly darker grey with a dark
// outline, and while the bar has the keyboard focus a frame in the highlight
// colour goes round it.
class DepthScrollBar final : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QScrollBar::paintEvent(event);
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        QPainter painter(this);
        if (handle.isValid()) {
            const QColor fill = isSliderDown() ? HandleColour.darker(115) : HandleColour;
            painter.fillRect(handle.adjusted(1, 1, -1, -1), fill);
            painter.setPen(palette().color(QPalette::Shadow));
            painter.drawRect(handle.adjusted(1, 1, -2, -2));
        }
        if (hasFocus()) {
            painter.setPen(palette().color(QPalette::Highlight));
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
    // The keys step as the bar's arrows do: Right and Up (and Page Up) to
    // the larger depth, Left and Down (Page Down) to the smaller, Home and
    // End to the ends. A scroll bar of its own would turn Right and Page Up
    // the other way; the mouse wheel keeps its direction.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->modifiers() & ~Qt::KeypadModifier) {
            QScrollBar::keyPressEvent(event);
            return;
        }
        switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Up: triggerAction(SliderSingleStepAdd); break;
        case Qt::Key_Left:
        case Qt::Key_Down: triggerAction(SliderSingleStepSub); break;
        case Qt::Key_PageUp: triggerAction(SliderPageStepAdd); break;
        case Qt::Key_PageDown: triggerAction(SliderPageStepSub); break;
        case Qt::Key_Home: triggerAction(SliderToMinimum); break;
        case Qt::Key_End: triggerAction(SliderToMaximum); break;
        default: QScrollBar::keyPressEvent(event); return;
        }
        event->accept();
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QScrollBar::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QScrollBar::focusOutEvent(event);
        update();
    }

private:
    // Mid grey: well apart from the light groove and from the black arrows.
    static constexpr QColor HandleColour{0x8c, 0x8c, 0x8c};
};

}  // namespace

void TForm2::BuildControls()
{
    InfotextPanel1 = MakeHeader(this, "InfotextPanel1", CurrentDirectoryHeading, {8, 8, 405, 17});
    Ausgabe_aktVZ = MakeFigurePanel(this, "Ausgabe_aktVZ", {8, 28, 405, 21}, Qt::AlignLeft, true);

    DynaTreeListBox = new TreeListView(this);
    Name(DynaTreeListBox, "DynaTreeListBox");
    DynaTreeListBox->setGeometry(8, 52, 405, 421);
    QFont listFont = TerminalFont(13);
    listFont.setBold(false); // the regular face, not the window's bold one
    DynaTreeListBox->setFont(listFont);
    {
        QPalette palette = DynaTreeListBox->palette();
        palette.setColor(QPalette::Text, Qt::black);
        DynaTreeListBox->setPalette(palette);
    }
    DynaTreeListBox->setUniformItemSizes(true);
    DynaTreeListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    DynaTreeListBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DynaTreeListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    DynaTreeListBox->setTextElideMode(Qt::ElideNone);
    DynaTreeListBox->setWordWrap(false);
    m_model = new TreeListModel(this);
    DynaTreeListBox->setModel(m_model);
    DynaTreeListBox->setItemDelegate(new TreeLineDelegate(m_model, DynaTreeListBox));
    connect(DynaTreeListBox->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TForm2::SelectionChanged);

    BuildDepthControls();

    InfoTextPanel2 = MakeHeader(this, "InfoTextPanel2", ClusterSizeHeading, {428, 8, 173, 17}, true);
    Ausgabe_ClusterSize = MakeFigurePanel(this, "Ausgabe_ClusterSize", {428, 28, 173, 21});

    BuildFigurePanels();

    RahmenPanel15 = MakeFrame(this, "RahmenPanel15", {8, 508, 593, 41});
    SetColours(RahmenPanel15, SilverColour, Qt::black);
    ZurueckButton = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("zurück"),
                                    RahmenPanel15);
    Name(ZurueckButton, "ZurueckButton");
    ZurueckButton->setGeometry(16, 8, 109, 25);
    ZurueckButton->setToolTip(QStringLiteral("zurück zum Hauptdialog"));
    connect(ZurueckButton, &QPushButton::clicked, this, &TForm2::ZurueckButtonClick);

    BuildUnreadNote();

    // Tab goes through the list, the depth scroll bar, the back button and
    // the note of unread directories (while it is shown).
    setTabOrder(DynaTreeListBox, BaumtiefeScrollBar1);
    setTabOrder(BaumtiefeScrollBar1, ZurueckButton);
    setTabOrder(ZurueckButton, HinweisUnvollstaendig);

    // The back button is the window's cancel button: Esc presses it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, ZurueckButton, &QPushButton::click);
}

void TForm2::BuildDepthControls()
{
    BaumKleinerSpeedBut1 = MakeSpeedButton(this, "BaumKleinerSpeedBut1", {8, 480, 49, 21},
                                           "Baumtiefe verkleinern");
    BaumKleinerSpeedBut1->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    connect(BaumKleinerSpeedBut1, &QToolButton::clicked, this, &TForm2::BaumKleinerSpeedBut1Click);

    BaumtiefeScrollBar1 = new DepthScrollBar(Qt::Horizontal, this);
    Name(BaumtiefeScrollBar1, "BaumtiefeScrollBar1");
    BaumtiefeScrollBar1->setGeometry(60, 480, 205, 21);
    BaumtiefeScrollBar1->setRange(1, 100);
    BaumtiefeScrollBar1->setValue(1);
    BaumtiefeScrollBar1->setSingleStep(1);
    BaumtiefeScrollBar1->setPageStep(3);
    // It takes the focus (Tab or a click) and then follows the arrow keys,
    // Page Up and Page Down, Home and End.
    BaumtiefeScrollBar1->setFocusPolicy(Qt::StrongFocus);
    connect(BaumtiefeScrollBar1, &QScrollBar::valueChanged, this, &TForm2::BaumtiefeScrollBar1Change);

    BaumGroesserSpeedBut2 = MakeSpeedButton(this, "BaumGroesserSpeedBut2", {268, 480, 49, 21},
                                            "Baumtiefe vergrößern");
    BaumGroesserSpeedBut2->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    connect(BaumGroesserSpeedBut2, &QToolButton::clicked, this, &TForm2::BaumGroesserSpeedBut2Click);

    BaumSTDSpeedBut3 = MakeSpeedButton(this, "BaumSTDSpeedBut3", {324, 480, 89, 21}, "Standard-Baumtiefe");
    BaumSTDSpeedBut3->setText(QStringLiteral("Standard"));
    connect(BaumSTDSpeedBut3, &QToolButton::clicked, this, &TForm2::BaumSTDSpeedBut3Click);
}

void TForm2::BuildFigurePanels()
{
    RahmenPanel4 = MakeFrame(this, "RahmenPanel4", {428, 60, 173, 185});
    InfoTextPanel5 = MakeHeader(this, "InfoTextPanel5", CurrentDirectoryHeading, {428, 60, 173, 17});
    InfoTextPanel6 = MakeLabelPanel(RahmenPanel4, "InfoTextPanel6", FigureLabel(Figure::FilesAkt), {8, 28, 157, 17});
    Ausgabe_FilesAkt = MakeFigurePanel(RahmenPanel4, "Ausgabe_FilesAkt", {8, 44, 157, 21});
    InfotextPanel7 = MakeLabelPanel(RahmenPanel4, "InfotextPanel7", FigureLabel(Figure::BytesAkt), {8, 80, 157, 21});
    Ausgabe_BytesAkt = MakeFigurePanel(RahmenPanel4, "Ausgabe_BytesAkt", {8, 100, 157, 21});
    InfoTextPanel8 = MakeLabelPanel(RahmenPanel4, "InfoTextPanel8", FigureLabel(Figure::TatsBytesAkt),
                                    {8, 136, 157, 21});
    Ausgabe_tatsBytesAkt = MakeFigurePanel(RahmenPanel4, "Ausgabe_tatsBytesAkt", {8, 156, 157, 21});

    RahmenPanel10 = MakeFrame(this, "RahmenPanel10", {428, 256, 173, 245});
    InfotextPanel9 = MakeHeader(this, "InfotextPanel9", AllDirectoriesHeading, {428, 256, 173, 17});
    InfoTextPanel11 = MakeLabelPanel(RahmenPanel10, "InfoTextPanel11", FigureLabel(Figure::AnhAeste),
                                     {8, 28, 157, 17});
    Ausgabe_anhAeste = MakeFigurePanel(RahmenPanel10, "Ausgabe_anhAeste", {8, 44, 157, 21});
    InfotextPanel12 = MakeLabelPanel(RahmenPanel10, "InfotextPanel12", FigureLabel(Figure::FilesGes),
                                     {8, 80, 157, 21});
    Ausgabe_Filesges = MakeFigurePanel(RahmenPanel10, "Ausgabe_Filesges", {8, 100, 157, 21});
    InfoTextPanel13 = MakeLabelPanel(RahmenPanel10, "InfoTextPanel13", FigureLabel(Figure::BytesGes),
                                     {8, 140, 157, 17});
    Ausgabe_Bytesges = MakeFigurePanel(RahmenPanel10, "Ausgabe_Bytesges", {8, 156, 157, 21});
    InfoTextPanel14 = MakeLabelPanel(RahmenPanel10, "InfoTextPanel14", FigureLabel(Figure::TatsBytesGes),
                                     {8, 192, 157, 21});
    Ausgabe_tatsBytesges = MakeFigurePanel(RahmenPanel10, "Ausgabe_tatsBytesges", {8, 212, 157, 21});

    m_figurePanels[0] = Ausgabe_FilesAkt;
    m_figurePanels[1] = Ausgabe_BytesAkt;
    m_figurePanels[2] = Ausgabe_tatsBytesAkt;
    m_figurePanels[3] = Ausgabe_anhAeste;
    m_figurePanels[4] = Ausgabe_Filesges;
    m_figurePanels[5] = Ausgabe_Bytesges;
    m_figurePanels[6] = Ausgabe_tatsBytesges;
}

}  // namespace volmar
