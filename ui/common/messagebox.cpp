/*
 * Shows modal message boxes, or passes their text to a sink when one is set.
 */
#include "ui/common/messagebox.h"

#include <QApplication>
#include <QMessageBox>

#include "ui/shell/windowplaces.h"

namespace {
MessageSink& Sink()
{
    // Built on first use, so setting a sink does not depend on the order of static initialization.
    static MessageSink sink;
    return sink;
}
}  // namespace

void SetMessageSink(MessageSink sink) { Sink() = std::move(sink); }

void ShowMessage(QWidget* parent, const QString& text, MessageIcon icon)
{
    if (Sink()) {
        Sink()(text);
        return;
    }
    // Declared before the box, so it is destroyed after it and raises the earlier window once the
    // box is gone.
    const CActiveWindowKeeper keep;
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(QStringLiteral("Tarno"));
    box.setText(text);
    box.setIcon(icon == MessageIcon::Exclamation   ? QMessageBox::Warning
                : icon == MessageIcon::Information ? QMessageBox::Information
                                                   : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

CActiveWindowKeeper::CActiveWindowKeeper()
    : m_before(QApplication::activeWindow())
{}

CActiveWindowKeeper::~CActiveWindowKeeper()
{
    // Null if that window was deleted meanwhile.
    QWidget* w = m_before;
    if (!w || !w->isVisible()) return;
    RaiseWindow(w);
    if (!w->isActiveWindow()) w->activateWindow();
}
