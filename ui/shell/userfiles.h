#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <string>

class QSaveFile;
class QWidget;

// A file as the program's messages name it: in double quotes, with the
// platform's separators.
QString QuotedFile(const QString& path);

// Writes through a temporary file that replaces the target only when whole,
// so a failed save never harms the old file. write returns what went wrong,
// or nothing; on failure why says what did.
bool WholeSave(const QString& path, const std::function<QString(QSaveFile&)>& write, QString& why);

// The same, showing "<failure> "path": why." when it fails.
bool WholeSave(QWidget* parent, const QString& path, const std::function<QString(QSaveFile&)>& write,
               const QString& failure);
bool WholeSave(QWidget* parent, const QString& path, const QByteArray& bytes, const QString& failure);
// Text that may have been refused: without it, refusal is shown instead and
// nothing is written.
bool WholeSave(QWidget* parent, const QString& path, const std::optional<std::string>& text, const QString& refusal,
               const QString& failure);

// Reads the whole of a file the user chose, named in messages as `kind`
// ("scenario file"). A folder, a file that cannot be opened or read, or one
// larger than maxBytes (checked while reading, so a device is cut short) is
// nothing, with error one line naming the file; tooLarge ends that line for
// a file over the cap ("is larger than 16 MB, ...").
std::optional<QByteArray> ReadUserFile(const QString& path, const QString& kind, qint64 maxBytes,
                                       const QString& tooLarge, QString& error);
