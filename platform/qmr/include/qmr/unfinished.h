#pragma once
// Files that take a while to write beside their targets (copies, downloads, archives and their
// items) are noted in the profile from before each is made until it has taken its name or is gone.
// A host that is killed meanwhile leaves the file and its note; the next start removes both.

#include <QByteArray>

namespace qmr::gate {

// Notes that the file `name` is about to be made in the folder held open as `folder`. False when
// the note could not be written (the file may still be made; it is then not known afterwards).
// Without an open profile nothing is noted.
bool noteUnfinished(int folder, const QByteArray& name);
// The file noted in `folder` took its name or is gone: its note goes.
void clearUnfinished(int folder, const QByteArray& name);

// Removes what hosts that are no longer running left noted: each file only when it is still a
// regular file of this user, in the very folder it was made in (the same device and inode), under
// the name it was made with; then the note. Answers how many files were removed.
int removeUnfinished();

} // namespace qmr::gate
