#include "dorodaz/logger.h"

#include "dorodaz/profile.h"
#include "win32/text.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>

namespace {

const char* levelName(KxLoggerLite::Level level)
{
    switch (level) {
    case KxLoggerLite::Level::Debug:
        return "DEBUG";
    case KxLoggerLite::Level::Info:
        return "INFO";
    case KxLoggerLite::Level::Warning:
        return "WARN";
    case KxLoggerLite::Level::Error:
        return "ERROR";
    }
    return "INFO";
}

QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

} // namespace

QString KxLoggerLite::formatLine(Level level, const QString& module, const QString& text)
{
    return QStringLiteral("%1 %2 [%3] %4")
        .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), QLatin1String(levelName(level)),
             escaped(module), escaped(text));
}

void KxLoggerLite::write(Level level, const QString& module, const QString& text)
{
    const QString path = dorodaz::KProfile::filePath(QStringLiteral("logs/host.log"));
    if (path.isEmpty())
        return;
    static QMutex mutex; // lines may come from the thread pool too
    const QByteArray line = formatLine(level, module, text).toUtf8() + '\n';
    QMutexLocker lock(&mutex);
    dorodaz::KProfile::appendWhole(path, line); // a full disk drops the line, never cuts it
}

void KxLoggerLite::writeInfo(const std::wstring& module, const std::wstring& text)
{
    write(Level::Info, QString::fromStdWString(module), QString::fromStdWString(text));
}
void KxLoggerLite::writeWarning(const std::wstring& module, const std::wstring& text)
{
    write(Level::Warning, QString::fromStdWString(module), QString::fromStdWString(text));
}
void KxLoggerLite::writeError(const std::wstring& module, const std::wstring& text)
{
    write(Level::Error, QString::fromStdWString(module), QString::fromStdWString(text));
}

// The log entry other libraries look up by name at run time: level, module and text.
extern "C" void _tbx_log_msg(const char16_t* level, const char16_t* module, const char16_t* text)
{
    const QString name = win32::toQString(level);
    KxLoggerLite::Level value = KxLoggerLite::Level::Info;
    if (name.compare(QLatin1String("Error"), Qt::CaseInsensitive) == 0)
        value = KxLoggerLite::Level::Error;
    else if (name.startsWith(QLatin1String("Warn"), Qt::CaseInsensitive))
        value = KxLoggerLite::Level::Warning;
    else if (name.compare(QLatin1String("Debug"), Qt::CaseInsensitive) == 0)
        value = KxLoggerLite::Level::Debug;
    KxLoggerLite::write(value, win32::toQString(module), win32::toQString(text));
}
