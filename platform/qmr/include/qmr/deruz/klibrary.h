#pragma once
// The runtime's library loader. A name is given as the suite writes it, "dir/NAME.dll", and loads
// "dir/libNAME.so"; a relative name is found under the search root, the program's folder unless
// the host set another.

#include <QLibrary>
#include <QString>

namespace qmr::deruz {

class KLibrary
{
public:
    KLibrary() = default;
    KLibrary(const KLibrary&) = delete;
    KLibrary& operator=(const KLibrary&) = delete;

    static QString searchRoot();
    static void setSearchRoot(const QString& folder);
    // The file a name stands for on this machine.
    static QString localFileName(const QString& name);

    void setFileName(const QString& name);
    QString fileName() const { return m_library.fileName(); }
    bool isLoaded() const { return m_library.isLoaded(); }
    bool loadFramework();
    // The export's address, or null while the library is not loaded or lacks it.
    QFunctionPointer resolve(const char* symbol);

private:
    QLibrary m_library;
};

} // namespace qmr::deruz
