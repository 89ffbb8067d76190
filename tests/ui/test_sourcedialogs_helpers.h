#pragma once
// Driving the source windows as a user would: typing, ticking, clicking, and
// acting on modal dialogs from inside their exec().
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <ostream>

#include "ui/common/messagebox.h"

// Readable failures for texts and lists of texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace uitest {

inline void Type(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

inline void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// On the box itself: the middle of a wide check box may lie past its text.
inline void Tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

inline void ClickRow(QListWidget* list, int row, Qt::KeyboardModifiers mods = {})
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->visualItemRect(list->item(row)).center());
}

inline void ClickRow(QTreeWidget* list, int row, Qt::KeyboardModifiers mods = {})
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->visualItemRect(list->topLevelItem(row)).center());
}

template <class T>
T* Find(QWidget* parent, const QString& text)
{
    for (T* w : parent->findChildren<T*>())
        if (w->text() == text) return w;
    ADD_FAILURE() << "no control reading " << text.toStdString();
    return nullptr;
}

// Runs fn once on the modal dialog titled title as soon as it is up. If it
// never comes, the test fails; whatever fn leaves open is closed after a
// while, so that a fault cannot hang the suite.
inline void WhenModal(const QString& title, std::function<void(QDialog*)> fn)
{
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, title, fn]() {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dlg && dlg->windowTitle() == title) {
            timer->stop();
            timer->deleteLater();
            fn(dlg);
            if (dlg->isVisible()) {
                QTimer::singleShot(3000, dlg, [dlg]() {
                    if (!dlg->isVisible()) return;
                    ADD_FAILURE() << "modal dialog left open: " << dlg->windowTitle().toStdString();
                    dlg->reject();
                });
            }
        } else if (clock->elapsed() > 3000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal dialog " << title.toStdString();
        }
    });
    timer->start();
}

// Every modal dialog that opens while it lives is noted and cancelled.
class ModalSpy {
public:
    ModalSpy()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() {
            if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                m_seen << dlg->windowTitle();
                dlg->reject();
            }
        });
        m_timer.start();
    }
    const QStringList& Seen() const { return m_seen; }

private:
    QTimer m_timer;
    QStringList m_seen;
};

// Collects the texts of the message boxes.
class MessageCapture {
public:
    MessageCapture()
    {
        SetMessageSink([this](const QString& text) { m_texts << text; });
    }
    ~MessageCapture() { SetMessageSink(nullptr); }
    QStringList Take()
    {
        QStringList t = m_texts;
        m_texts.clear();
        return t;
    }

private:
    QStringList m_texts;
};

}  // namespace uitest
