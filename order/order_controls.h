// Making the order form's controls: buttons with pictures, labels, edits
// and the small layouts its pages repeat. Shared by the files that build the
// form's pages.
#pragma once

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace volmar::order_controls {

// The height of every one-line field of the form.
inline constexpr int FieldHeight = 20;

// A push button with a picture that Enter in an edit field never presses.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                        QStyle::StandardPixmap picture);
// "nächste Seite", its arrow after the caption.
QPushButton* MakeNextButton(QWidget* parent, const char* name);
// "Seite zurück".
QPushButton* MakeBackButton(QWidget* parent, const char* name);
// A plain-text label.
QLabel* MakeLabel(const QString& caption, QWidget* parent, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// A one-line edit of the form's field height.
QLineEdit* MakeEdit(QWidget* parent, const char* name);
// An "other" edit beside the last item of a group, in the fixed-pitch font;
// `maxLength` 0 sets no limit.
QLineEdit* MakeOtherEdit(QWidget* parent, const char* name, int maxLength);
// The navigation row at the bottom of a page: back on the left, next on the right.
QHBoxLayout* NavigationRow(QPushButton* back, QPushButton* next);
// A caption above its field.
QVBoxLayout* Captioned(QWidget* parent, const QString& caption, QWidget* field);

}  // namespace volmar::order_controls
