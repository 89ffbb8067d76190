/*
 * Saves and reads whole user files and words the messages that go with them. The three WholeSave
 * overloads that take a parent window narrow down to one another: optional text becomes bytes,
 * bytes become a write callback, and the callback goes to the overload without a window, the one
 * place that touches the disk. ReadUserFile shows nothing itself and hands its error line back to
 * the caller.
 */
#include "ui/shell/userfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "ui/common/messagebox.h"

QString QuotedFile(const QString& path) { return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"'); }

bool WholeSave(const QString& path, const std::function<QString(QSaveFile&)>& write, QString& why)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        why = file.errorString();
        return false;
    }
    // Replaces any text the caller had in why, so an empty why means success from here on.
    why = write(file);
    // Commits only after a clean write, so the callback's own reason is never overwritten by a
    // later one.
    if (why.isEmpty() && !file.commit()) why = file.errorString();
    if (why.isEmpty()) return true;
    file.cancelWriting();
    return false;
}

bool WholeSave(QWidget* parent, const QString& path, const std::function<QString(QSaveFile&)>& write,
               const QString& failure)
{
    QString why;
    if (WholeSave(path, write, why)) return true;
    // The multi-argument arg() fills all places in one pass, so a "%1" inside a path is shown as
    // it stands.
    ShowMessage(parent, QStringLiteral("%1 %2: %3.").arg(failure, QuotedFile(path), why), MessageIcon::Exclamation);
    return false;
}

bool WholeSave(QWidget* parent, const QString& path, const QByteArray& bytes, const QString& failure)
{
    const auto write = [&](QSaveFile& f) {
        if (f.write(bytes) == bytes.size()) return QString();
        // A short write with no error named must still not count as whole.
        return f.errorString().isEmpty() ? QStringLiteral("it could not be written") : f.errorString();
    };
    return WholeSave(parent, path, write, failure);
}

bool WholeSave(QWidget* parent, const QString& path, const std::optional<std::string>& text, const QString& refusal,
               const QString& failure)
{
    // Only a missing value is refused: an empty string is still saved, as an empty file.
    if (!text) {
        ShowMessage(parent, refusal, MessageIcon::Exclamation);
        return false;
    }
    return WholeSave(parent, path, QByteArray::fromStdString(*text), failure);
}

std::optional<QByteArray> ReadUserFile(const QString& path, const QString& kind, qint64 maxBytes,
                                       const QString& tooLarge, QString& error)
{
    if (QFileInfo(path).isDir()) {
        error = QStringLiteral("%1 is a folder, not a %2.").arg(QuotedFile(path), kind);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open the %1 %2: %3.").arg(kind, QuotedFile(path), file.errorString());
        return std::nullopt;
    }
    QByteArray bytes;
    for (;;) {
        const QByteArray chunk = file.read(256 * 1024);
        // An empty chunk means either the end or a read error, so file.error() is asked after the
        // loop.
        if (chunk.isEmpty()) break;
        bytes += chunk;
        // A file of exactly maxBytes passes. With a cap of 16777216, 64 full chunks are accepted
        // and one further byte is refused.
        if (bytes.size() > maxBytes) {
            error = QuotedFile(path) + QLatin1Char(' ') + tooLarge;
            return std::nullopt;
        }
    }
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("Cannot read the %1 %2: %3.").arg(kind, QuotedFile(path), file.errorString());
        return std::nullopt;
    }
    return bytes;
}
