#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

enum class MessageIcon { None, Exclamation, Information };

// Every message box of the program goes through here, so that tests can
// capture the texts instead of blocking in a modal loop.
void ShowMessage(QWidget* parent, const QString& text, MessageIcon icon = MessageIcon::None);

// With a sink set, ShowMessage hands the text to it and opens no box.
using MessageSink = std::function<void(const QString& text)>;
void SetMessageSink(MessageSink sink);

// Held around a modal box: the window that was active before it is active
// and on top again once the box has closed, whatever the window manager
// activated meanwhile.
class CActiveWindowKeeper {
public:
    CActiveWindowKeeper();
    ~CActiveWindowKeeper();
    CActiveWindowKeeper(const CActiveWindowKeeper&) = delete;
    CActiveWindowKeeper& operator=(const CActiveWindowKeeper&) = delete;

private:
    QPointer<QWidget> m_before;
};
