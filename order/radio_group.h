// A radio group: a framed group box of radio buttons in a given number of
// columns, filled column by column, in which at most one item is selected.
// Unlike a bare button group it may have no selection at all.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QList>
#include <QRadioButton>
#include <QStringList>

class QGridLayout;

namespace volmar {

class RadioGroup final : public QGroupBox {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RadioGroup)
public:
    // The items are named after the group: "<name>_Item0", "<name>_Item1", ...
    RadioGroup(const QString& name, const QString& caption, const QStringList& items, int columns,
               QWidget* parent = nullptr);
    ~RadioGroup() override;

    // The selected item, or -1 when none is selected.
    [[nodiscard]] int ItemIndex() const;
    // Selects item `index`; -1 clears the selection.
    void SetItemIndex(int index);

    [[nodiscard]] int Count() const;
    [[nodiscard]] QRadioButton* Item(int index) const;

    // Places `editor` beside the last item, in the same cell.
    void AttachToLastItem(QWidget* editor);

signals:
    // The selection became `index`, by the user or by the program.
    void ItemSelected(int index);

private:
    QButtonGroup* m_group;
    QList<QRadioButton*> m_items;
    QGridLayout* m_grid;
    int m_rows = 1;
    int m_columns = 1;
};

}  // namespace volmar
