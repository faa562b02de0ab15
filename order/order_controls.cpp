#include "order/order_controls.h"

#include <QStyleOptionFrame>

#include "platform/windows.h"

namespace volmar::order_controls {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                        QStyle::StandardPixmap picture)
{
    auto* button = new QPushButton(parent->style()->standardIcon(picture), caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    // Enter in an edit field must not press a button of the form.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QPushButton* MakeNextButton(QWidget* parent, const char* name)
{
    auto* button = MakeButton(parent, name, QStringLiteral("&n\u00E4chste Seite"),
                              QStringLiteral("eine Seite weiterbl\u00E4ttern"), QStyle::SP_ArrowRight);
    button->setLayoutDirection(Qt::RightToLeft);  // the arrow after the caption
    return button;
}

QPushButton* MakeBackButton(QWidget* parent, const char* name)
{
    return MakeButton(parent, name, QStringLiteral("Seite &zur\u00FCck"),
                      QStringLiteral("eine Seite zur\u00FCckbl\u00E4ttern"), QStyle::SP_ArrowLeft);
}

QLabel* MakeLabel(const QString& caption, QWidget* parent, Qt::Alignment alignment)
{
    auto* label = new QLabel(caption, parent);
    label->setAlignment(alignment);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFixedHeight(FieldHeight);
    return edit;
}

// An "other" edit beside the last item of a group, in the fixed-pitch font.
QLineEdit* MakeOtherEdit(QWidget* parent, const char* name, int maxLength)
{
    QLineEdit* edit = MakeEdit(parent, name);
    edit->setFont(SystemFont(12));
    if (maxLength > 0) {
        edit->setMaxLength(maxLength);
        // Wide enough for all the characters it takes, so that a full entry
        // shows whole instead of scrolling.
        const QFontMetrics metrics(edit->font());
        const QMargins margins = edit->textMargins() + edit->contentsMargins();
        // The toolkit keeps two pixels on either side of the text and one
        // for the cursor.
        const int text = metrics.horizontalAdvance(QString(maxLength, QLatin1Char('W'))) + 2 * 2 + 1
                         + margins.left() + margins.right();
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        option.state |= QStyle::State_Sunken;
        const QSize size = edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                           QSize(text, metrics.height()), edit);
        edit->setMinimumWidth(size.width());
    }
    return edit;
}

// The navigation row at the bottom of a page: back on the left, next on the right.
QHBoxLayout* NavigationRow(QPushButton* back, QPushButton* next)
{
    auto* row = new QHBoxLayout;
    if (back)
        row->addWidget(back);
    row->addStretch(1);
    if (next)
        row->addWidget(next);
    return row;
}

// A caption above its field.
QVBoxLayout* Captioned(QWidget* parent, const QString& caption, QWidget* field)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    column->addWidget(MakeLabel(caption, parent));
    column->addWidget(field);
    return column;
}

}  // namespace volmar::order_controls
