#include "win32/shlwapi.h"

#include "kernel_internal.h"

#include <QFileInfo>
#include <QStringList>

using namespace win32::kernel;

namespace {

bool isSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

QStringList components(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return p.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

} // namespace

BOOL PathCanonicalizeW(LPWSTR destination, LPCWSTR source)
{
    if (!destination || !source) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const QString in = toQString(source);
    const bool rooted = in.startsWith(QLatin1Char('\\'));
    const bool trailing = in.size() > 1 && in.endsWith(QLatin1Char('\\'));
    QStringList out;
    for (const QString& part : in.split(QLatin1Char('\\'))) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!out.isEmpty() && !(out.size() == 1 && out.front().isEmpty()))
                out.removeLast();
            continue;
        }
        if (part.isEmpty() && !out.isEmpty())
            continue;
        out.append(part);
    }
    QString result = out.join(QLatin1Char('\\'));
    if (rooted && !result.startsWith(QLatin1Char('\\')))
        result.prepend(QLatin1Char('\\'));
    if (trailing && !result.endsWith(QLatin1Char('\\')))
        result.append(QLatin1Char('\\'));
    if (result.isEmpty())
        result = rooted ? QStringLiteral("\\") : QString();
    const std::u16string text = toU16(result);
    if (text.size() + 1 > MAX_PATH) {
        destination[0] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    copyOut(text, destination, MAX_PATH);
    return TRUE;
}

BOOL PathIsRelativeW(LPCWSTR path) { return !path || !isSeparator(path[0]); }

void PathUnquoteSpacesW(LPWSTR path)
{
    if (!path)
        return;
    const std::size_t n = wcslen16(path);
    if (n >= 2 && path[0] == u'"' && path[n - 1] == u'"') {
        std::copy(path + 1, path + n - 1, path);
        path[n - 2] = 0;
    }
}

WCHAR* PathFindFileNameW(const WCHAR* path)
{
    const WCHAR* name = path;
    for (const WCHAR* p = path; p && *p; ++p) {
        if (isSeparator(*p) && p[1])
            name = p + 1;
    }
    return const_cast<WCHAR*>(name);
}

WCHAR* PathFindExtensionW(const WCHAR* path)
{
    if (!path)
        return nullptr;
    const WCHAR* dot = nullptr;
    const WCHAR* p = path;
    for (; *p; ++p) {
        if (isSeparator(*p) || *p == u' ')
            dot = nullptr;
        else if (*p == u'.')
            dot = p;
    }
    return const_cast<WCHAR*>(dot ? dot : p);
}

BOOL PathIsPrefixW(LPCWSTR prefix, LPCWSTR path)
{
    if (!prefix || !path || !*prefix || !*path)
        return FALSE;
    if (isSeparator(prefix[0]) != isSeparator(path[0]))
        return FALSE;
    const QStringList head = components(toQString(prefix));
    const QStringList whole = components(toQString(path));
    if (head.size() > whole.size())
        return FALSE;
    for (int i = 0; i < head.size(); ++i) {
        if (head[i] != whole[i])
            return FALSE;
    }
    return TRUE;
}

BOOL PathFileExistsW(LPCWSTR path)
{
    const QString p = fileSystemPath(path);
    return !p.isEmpty() && !hasForbiddenCharacter(p) && QFileInfo::exists(p);
}
