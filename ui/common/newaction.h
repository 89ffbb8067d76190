#pragma once
#include <QAction>
#include <QString>

// A menu command: its text, the prompt the status bar shows for it, and the
// slot of owner it triggers; owner owns it.
template <class Owner, class Slot>
QAction* NewAction(Owner* owner, const QString& text, const QString& prompt, Slot slot)
{
    auto* a = new QAction(text, owner);
    a->setStatusTip(prompt);
    QObject::connect(a, &QAction::triggered, owner, slot);
    return a;
}
