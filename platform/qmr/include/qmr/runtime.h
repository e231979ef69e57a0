#pragma once
// Small runtime services: library file names, the application's name and the explorer reveal.

#include <QString>

namespace qmr {

// The platform file name of a library base name: "brenwick" gives "libbrenwick.so".
QString getLibFileName(const QString& name);
QString appName();
// The interface scale of the primary screen: 1 at 96 dots per inch; 1 without a screen.
double dpiScaled();

namespace deruz {
// Shows `path` in the file manager: the folder itself, or (with `select`) the folder that holds
// the item. Starts "xdg-open" from the PATH with the folder as its one argument.
bool exploreTo(const QString& path, bool select);
} // namespace deruz

} // namespace qmr
