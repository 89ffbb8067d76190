#pragma once
#include <QString>
#include <functional>

class QWidget;

enum class MessageIcon { None, Exclamation, Information };

// Every message box of the program goes through here, so that tests can
// capture the texts instead of blocking in a modal loop.
void ShowMessage(QWidget* parent, const QString& text, MessageIcon icon = MessageIcon::None);

// With a sink set, ShowMessage hands the text to it and opens no box.
using MessageSink = std::function<void(const QString& text)>;
void SetMessageSink(MessageSink sink);
