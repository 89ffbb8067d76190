/*
 * Asks the user for a yes or no, a file, several files or a number. Each function first looks for
 * its replaceable callback and returns that answer without opening a dialog; otherwise it runs a
 * modal dialog with a CActiveWindowKeeper held around it. Both file functions share one chooser.
 */
#include "ui/common/prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "ui/common/messagebox.h"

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

NumberSink& Numbers()
{
    static NumberSink sink;
    return sink;
}

}  // namespace

void SetQuestionSink(QuestionSink sink) { Questions() = std::move(sink); }

bool AskQuestion(QWidget* parent, const QString& text)
{
    if (Questions()) return Questions()(text);
    const CActiveWindowKeeper keep;
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(QStringLiteral("Tarno"));
    box.setText(text);
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    // Dismissing the box counts as No.
    return box.exec() == QMessageBox::Yes;
}

void SetFileChooser(FileChooser chooser) { Chooser() = std::move(chooser); }

QString ChooseFile(QWidget* parent, FileChoice choice, const QString& caption, const QString& start,
                   const QString& filter)
{
    // The chooser gets neither the start folder nor the filter.
    if (Chooser()) return Chooser()(choice, caption);
    const CActiveWindowKeeper keep;
    return choice == FileChoice::Open ? QFileDialog::getOpenFileName(parent, caption, start, filter)
                                      : QFileDialog::getSaveFileName(parent, caption, start, filter);
}

void SetNumberSink(NumberSink sink) { Numbers() = std::move(sink); }

std::optional<double> AskNumber(QWidget* parent, const QString& caption, const QString& label, double value, double low,
                                double high)
{
    if (Numbers()) return Numbers()(label);
    const CActiveWindowKeeper keep;
    bool ok = false;
    // Accepts three decimals. On cancel getDouble returns the starting value, so ok alone tells a
    // cancel from an unchanged number.
    const double v = QInputDialog::getDouble(parent, caption, label, value, low, high, 3, &ok);
    if (!ok) return std::nullopt;
    return v;
}

QStringList ChooseFiles(QWidget* parent, const QString& caption, const QString& start, const QString& filter)
{
    // Skipping empty parts turns an empty answer into an empty list, the same result as a
    // cancelled dialog; without it the list would hold one empty name.
    if (Chooser()) return Chooser()(FileChoice::Open, caption).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const CActiveWindowKeeper keep;
    return QFileDialog::getOpenFileNames(parent, caption, start, filter);
}
