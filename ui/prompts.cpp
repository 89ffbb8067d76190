/*
 * Asks the user a yes/no question or for file names, through Qt's modal dialogs or through a
 * function set in their place. A set function answers instead and no dialog opens; setting an
 * empty one brings the dialogs back. Both functions are shared by the whole process.
 */
#include "prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {

QuestionSink& Questions()
{
    static QuestionSink sink;
    return sink;
}

FileChooser& Chooser()
{
    static FileChooser chooser;
    return chooser;
}

}  // namespace

void SetQuestionSink(QuestionSink sink) { Questions() = std::move(sink); }

bool AskQuestion(QWidget* parent, const QString& text)
{
    if (Questions()) return Questions()(text);
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(QStringLiteral("Tarno"));
    box.setText(text);
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Enter alone answers No, so going ahead takes a deliberate Yes.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void SetFileChooser(FileChooser chooser) { Chooser() = std::move(chooser); }

QString ChooseFile(QWidget* parent, FileChoice choice, const QString& caption, const QString& start,
                   const QString& filter)
{
    if (Chooser()) return Chooser()(choice, caption);
    return choice == FileChoice::Open ? QFileDialog::getOpenFileName(parent, caption, start, filter)
                                      : QFileDialog::getSaveFileName(parent, caption, start, filter);
}

QStringList ChooseFiles(QWidget* parent, const QString& caption, const QString& start, const QString& filter)
{
    // The chooser returns a single string, one file per line: "a\n\nb" gives a and b, and an empty
    // answer gives an empty list.
    if (Chooser()) return Chooser()(FileChoice::Open, caption).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return QFileDialog::getOpenFileNames(parent, caption, start, filter);
}
