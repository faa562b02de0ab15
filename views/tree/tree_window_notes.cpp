// The tree window's note about directories it could not read whole: a line
// beside the back button that says how many there are, with their names and
// reasons in its tooltip, which the user opens with the mouse or from the
// keyboard. The figures stay those of what was read.
#include "views/tree/tree_window.h"

#include <cstddef>
#include <functional>
#include <utility>

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QToolTip>

#include "drives/format.h"
#include "platform/qt_text.h"
#include "tree/unread_names.h"

namespace volmar {

namespace {

// At most this many directories are named in the tooltip; the rest are
// counted in its last line, so that a tooltip still fits on the screen.
constexpr std::size_t NamedUnread = 20;

QString UnreadCountText(std::size_t count)
{
    return ToQString(FormatThousands(static_cast<std::int64_t>(count)))
           + (count == 1 ? QStringLiteral(" Verzeichnis nicht vollständig lesbar")
                         : QStringLiteral(" Verzeichnisse nicht vollständig lesbar"));
}

// The tooltip: what the figures are, then one line per directory, as the
// report names them. Rich text, so that long lines are not wrapped; every
// name is escaped.
QString UnreadDetails(const DirectoryTable& table, const std::vector<UnreadDirectory>& unread)
{
    QString text = QStringLiteral("<p style='white-space:pre'>Die Zahlen zählen nur, was gelesen wurde:");
    const std::size_t named = unread.size() <= NamedUnread + 1 ? unread.size() : NamedUnread;
    for (std::size_t i = 0; i < named; ++i) {
        const UnreadDirectory& directory = unread[i];
        const std::string line = UnreadPathText(ReadPathOf(table, directory.Index), directory.Error, directory.Opened);
        text += QStringLiteral("<br>") + ToQString(line).toHtmlEscaped();
    }
    if (named < unread.size())
        text += QStringLiteral("<br>… und %1 weitere")
                    .arg(ToQString(FormatThousands(static_cast<std::int64_t>(unread.size() - named))));
    return text + QStringLiteral("</p>");
}

// A link label for the keyboard: it opens as soon as it has the focus, by
// Return, Enter or Space, without first moving onto its link with another
// Tab, and it shows the focus by a frame round it.
class KeyboardLink final : public QObject {
public:
    KeyboardLink(QLabel* label, std::function<void()> open)
        : QObject(label), m_label(label), m_open(std::move(open))
    {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            m_label->setFrameStyle(event->type() == QEvent::FocusIn ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)
            return false;
        m_open();
        return true;
    }

private:
    QLabel* m_label;
    std::function<void()> m_open;
};

}  // namespace

void TForm2::BuildUnreadNote()
{
    HinweisUnvollstaendig = new QLabel(RahmenPanel15);
    HinweisUnvollstaendig->setObjectName(QStringLiteral("HinweisUnvollstaendig"));
    HinweisUnvollstaendig->setGeometry(136, 8, 449, 25);
    HinweisUnvollstaendig->setTextFormat(Qt::RichText);
    HinweisUnvollstaendig->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    HinweisUnvollstaendig->setFocusPolicy(Qt::TabFocus);
    HinweisUnvollstaendig->hide();
    connect(HinweisUnvollstaendig, &QLabel::linkActivated, this, &TForm2::HinweisUnvollstaendigLinkActivated);
    new KeyboardLink(HinweisUnvollstaendig, [this] { HinweisUnvollstaendigLinkActivated(); });
}

void TForm2::NoteUnread(const std::vector<UnreadDirectory>& unread)
{
    AddUnread(m_unread, unread);
    // Where the root itself could not be read the path panel says why, and
    // there is nothing more to name.
    if (m_unread.empty() || !m_rootProblem.isEmpty() || !m_table) {
        HinweisUnvollstaendig->hide();
        HinweisUnvollstaendig->clear();
        HinweisUnvollstaendig->setToolTip(QString());
        return;
    }
    HinweisUnvollstaendig->setText(QStringLiteral("<a href=\"#\" style=\"color:#8b0000\">%1</a>")
                                       .arg(UnreadCountText(m_unread.size())));
    HinweisUnvollstaendig->setToolTip(UnreadDetails(*m_table, m_unread));
    HinweisUnvollstaendig->show();
}

// The user opened the note (click, or Return on it with the focus there).
void TForm2::HinweisUnvollstaendigLinkActivated()
{
    QToolTip::showText(HinweisUnvollstaendig->mapToGlobal(QPoint(0, HinweisUnvollstaendig->height())),
                       HinweisUnvollstaendig->toolTip(), HinweisUnvollstaendig);
}

}  // namespace volmar
