/*
 * Turns Windows-style library names into local paths, under one search root shared by the process.
 * The name is set first, then the library loaded, then symbols resolved.
 */
#include "qmr/deruz/klibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qmr::deruz {

namespace {
QString g_searchRoot;
}

QString KLibrary::searchRoot()
{
    return g_searchRoot.isEmpty() ? QCoreApplication::applicationDirPath() : g_searchRoot;
}

void KLibrary::setSearchRoot(const QString& folder) { g_searchRoot = folder; }

// "sub\Foo.DLL" becomes "sub/libFoo.so" below the search root; an absolute path keeps its folder.
QString KLibrary::localFileName(const QString& name)
{
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo info(path);
    QString file = info.fileName();
    if (file.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        file = QStringLiteral("lib%1.so").arg(file.left(file.size() - 4));
    // QFileInfo gives "." as the folder of a bare name, which is dropped; a "./" that was written
    // stays.
    const QString folder = info.path() == QLatin1String(".") && !path.startsWith(QLatin1String("./"))
                               ? QString()
                               : info.path() + QLatin1Char('/');
    const QString local = folder + file;
    return QDir::isAbsolutePath(local) ? local : searchRoot() + QLatin1Char('/') + local;
}

void KLibrary::setFileName(const QString& name) { m_library.setFileName(localFileName(name)); }

bool KLibrary::loadFramework() { return m_library.load(); }

QFunctionPointer KLibrary::resolve(const char* symbol)
{
    // Answers null before a successful load.
    return m_library.isLoaded() ? m_library.resolve(symbol) : nullptr;
}

} // namespace qmr::deruz
