#pragma once
// What the desktop's opener may be handed: a document, known by the system's type database both
// from its name and from its content. Everything else, a type the table does not list included,
// is refused: a list of what runs code is never complete, a list of documents can be.

#include <QByteArray>
#include <QString>

namespace win32 {

// Whether a file called `name` that begins with `head` is a document the desktop may open. The
// name is read as Windows reads it (dots and blanks at its end dropped), and every type the
// database gives that name must be a listed document; the content's type must be listed too and
// agree with the name's: the same type, one the name's type is stored in (a ZIP for a text
// document of an office suite), or one of the same family of pictures or of sound and video.
// An empty file has no content to judge and goes by its name.
bool isDocument(const QString& name, const QByteArray& head);

// Reaches the file `path` names as the kernel does, through every link, opens it once without
// following a link at its last name, and judges that file's own name and first bytes. On true
// `reached` is the file's own path, which is what the opener is to be handed: a link's name says
// nothing of what it leads to.
bool reachDocument(const QString& path, QString& reached);

} // namespace win32
