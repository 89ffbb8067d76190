#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// Questions and file choosers, routed like ShowMessage so that window tests
// can answer them instead of blocking in a modal loop.

// A Yes/No box; true for Yes. No is the default button, since every question
// asked here guards something that would be lost.
bool AskQuestion(QWidget* parent, const QString& text);

// With a sink set, AskQuestion hands the text to it and opens no box.
using QuestionSink = std::function<bool(const QString& text)>;
void SetQuestionSink(QuestionSink sink);

enum class FileChoice { Open, Save };

// A file dialog; an empty name when the user cancels. `start` is the folder
// or file the dialog starts at, `filter` as QFileDialog takes it.
QString ChooseFile(QWidget* parent, FileChoice choice, const QString& caption, const QString& start,
                   const QString& filter);

// Several files to open; none when the user cancels. A chooser set below
// answers with the names on lines of their own.
QStringList ChooseFiles(QWidget* parent, const QString& caption, const QString& start, const QString& filter);

// With a chooser set, ChooseFile asks it instead of opening a dialog.
using FileChooser = std::function<QString(FileChoice choice, const QString& caption)>;
void SetFileChooser(FileChooser chooser);

// Asks for a number from low to high, starting at value; nothing when the
// user cancels.
std::optional<double> AskNumber(QWidget* parent, const QString& caption, const QString& label, double value, double low,
                                double high);

// With a sink set, AskNumber hands the label to it and opens no dialog.
using NumberSink = std::function<std::optional<double>(const QString& label)>;
void SetNumberSink(NumberSink sink);
