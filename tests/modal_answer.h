// Answers the next modal box from a test: a timer waits for the box to open,
// records what it shows and presses one of its buttons.
#pragma once

#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

namespace volmar::testing {

struct SeenBox {
    bool Seen = false;
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> Buttons;
    QMessageBox::StandardButton DefaultButton = QMessageBox::NoButton;
};

// Starts watching for a modal QMessageBox; when it opens, its contents go
// into the returned record and `answer` is pressed.
inline std::shared_ptr<SeenBox> AnswerNextBox(QMessageBox::StandardButton answer = QMessageBox::Ok)
{
    auto seen = std::make_shared<SeenBox>();
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [seen, answer, timer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer->stop();
        timer->deleteLater();
        seen->Seen = true;
        seen->Title = box->windowTitle();
        seen->Text = box->text();
        seen->Icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            seen->Buttons << box->standardButton(b);
        seen->DefaultButton = box->standardButton(box->defaultButton());
        if (QAbstractButton* b = box->button(answer))
            b->click();
        else
            box->reject();
    });
    timer->start();
    return seen;
}

// Watches for a modal message box while it lives: records the first one and
// presses OK. Unlike AnswerNextBox it never answers a box of a later test.
class BoxWatch {
public:
    BoxWatch() : m_seen(std::make_shared<SeenBox>())
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            m_timer.stop();
            m_seen->Seen = true;
            m_seen->Title = box->windowTitle();
            m_seen->Text = box->text();
            m_seen->Icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
        m_timer.start();
    }
    SeenBox* operator->() const { return m_seen.get(); }

private:
    std::shared_ptr<SeenBox> m_seen;
    QTimer m_timer;
};

// Answers every modal box while it lives, in turn with the buttons given
// (OK or No once they are used up), and records what each showed.
class BoxSequence final {
public:
    explicit BoxSequence(QList<QMessageBox::StandardButton> answers = {}) : m_answers(std::move(answers))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            Texts << box->text();
            Defaults << box->standardButton(box->defaultButton());
            const auto answer = m_answers.isEmpty() ? QMessageBox::NoButton : m_answers.takeFirst();
            QAbstractButton* button = box->button(answer);
            if (!button)
                button = box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok) : box->button(QMessageBox::No);
            button->click();
        });
        m_timer.start();
    }
    QStringList Texts;
    QList<QMessageBox::StandardButton> Defaults;

private:
    QList<QMessageBox::StandardButton> m_answers;
    QTimer m_timer;
};

}  // namespace volmar::testing
