/*
 * Builds a framed set of radio buttons whose ids in the button group equal their item indexes, so
 * selection, lookup and the ItemSelected signal share one numbering. The selection itself is kept
 * only in the button group. The row count set in the constructor decides each button's cell, and
 * AttachToLastItem uses it again to find the last one.
 */
#include "order/radio_group.h"

#include <QGridLayout>
#include <QHBoxLayout>

namespace volmar {

RadioGroup::RadioGroup(const QString& name, const QString& caption, const QStringList& items,
                       int columns, QWidget* parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this)), m_grid(new QGridLayout(this))
{
    setObjectName(name);
    // At least one column, as the next line divides by it.
    m_columns = columns > 0 ? columns : 1;
    // Rounds up: 7 items in 3 columns give 3 rows, so item 4 lands in row 1, column 1, counted
    // from 0.
    m_rows = (static_cast<int>(items.size()) + m_columns - 1) / m_columns;
    if (m_rows < 1)
        m_rows = 1;
    m_grid->setContentsMargins(6, 2, 6, 2);
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        button->setObjectName(QStringLiteral("%1_Item%2").arg(name).arg(i));
        m_group->addButton(button, i);
        m_items.append(button);
        // Column by column: the first column holds the first items.
        m_grid->addWidget(button, i % m_rows, i / m_rows);
    }
    for (int c = 0; c < m_columns; ++c)
        m_grid->setColumnStretch(c, 1);
    // A change of selection also toggles the old button off; only the newly checked one is
    // reported, and clearing the selection emits nothing.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            emit ItemSelected(id);
    });
}

RadioGroup::~RadioGroup() = default;

int RadioGroup::ItemIndex() const
{
    return m_group->checkedId();
}

void RadioGroup::SetItemIndex(int index)
{
    // An index outside the items clears the selection, just as -1 does.
    if (index >= 0 && index < m_items.size()) {
        m_items[index]->setChecked(true);
        return;
    }
    // An exclusive group refuses to uncheck its last checked button.
    if (QAbstractButton* checked = m_group->checkedButton()) {
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}

int RadioGroup::Count() const
{
    return static_cast<int>(m_items.size());
}

QRadioButton* RadioGroup::Item(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

void RadioGroup::AttachToLastItem(QWidget* editor)
{
    if (m_items.isEmpty())
        return;
    const int last = static_cast<int>(m_items.size()) - 1;
    QRadioButton* button = m_items[last];
    // Frees the cell for the combined layout; the button itself lives on.
    m_grid->removeWidget(button);
    auto* cell = new QHBoxLayout;
    cell->setSpacing(2);
    cell->addWidget(button, 0);
    cell->addWidget(editor, 1);
    m_grid->addLayout(cell, last % m_rows, last / m_rows);
}

}  // namespace volmar
