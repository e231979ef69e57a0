#include "dorodaz/logger.h"

#include "dorodaz/profile.h"
#include "win32/text.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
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

// Whether a reader of lines could take `c` for a break or a control of its terminal.
bool isControl(char16_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029; }

// The field as written: see formatLine. `module` escapes the brackets that delimit it as well.
QString escaped(const QString& text, bool module)
{
    QString out;
    out.reserve(text.size());
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out += text.at(i);
            out += text.at(++i);
        } else if (c == u'\\' || (module && (c == u'[' || c == u']'))) {
            out += QLatin1Char('\\');
            out += QChar(c);
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c == u'\t') {
            out += QLatin1String("\\t");
        } else if (isControl(c) || QChar::isSurrogate(c)) {
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        } else {
            out += QChar(c);
        }
    }
    return out;
}

// Moves a full log aside: host.log.2 to .3 and so on, the oldest dropped, the log itself to .1.
void rotate(const QString& path)
{
    QFile::remove(QStringLiteral("%1.%2").arg(path).arg(KxLoggerLite::kKeptFiles));
    for (int i = KxLoggerLite::kKeptFiles - 1; i >= 1; --i)
        QFile::rename(QStringLiteral("%1.%2").arg(path).arg(i), QStringLiteral("%1.%2").arg(path).arg(i + 1));
    QFile::rename(path, path + QStringLiteral(".1"));
}

} // namespace

QString KxLoggerLite::bounded(const QString& text)
{
    if (text.size() <= kMostField)
        return text;
    // Room for the note, so that a bounded text is within the bound and stays as it is.
    constexpr int kNote = 48;
    int head = kMostField - kNote;
    if (QChar::isHighSurrogate(text.at(head - 1).unicode()))
        --head;
    return text.left(head) + QStringLiteral("\u2026 (%1 characters in all)").arg(text.size());
}

QString KxLoggerLite::formatLine(Level level, const QString& module, const QString& text)
{
    return QStringLiteral("%1 %2 [%3] %4")
        .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), QLatin1String(levelName(level)),
             escaped(bounded(module), true), escaped(bounded(text), false));
}

void KxLoggerLite::write(Level level, const QString& module, const QString& text)
{
    const QString path = dorodaz::KProfile::filePath(QStringLiteral("logs/host.log"));
    if (path.isEmpty())
        return;
    static QMutex mutex; // lines may come from the thread pool too
    const QByteArray line = formatLine(level, module, text).toUtf8() + '\n';
    QMutexLocker lock(&mutex);
    const qint64 size = QFileInfo(path).size();
    if (size > 0 && size + line.size() > kMostFile)
        rotate(path);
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
