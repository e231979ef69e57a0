#pragma once
// The one form in which the gate judges a path, and the questions it asks of it.

#include "safelaunch/wstring.h"

namespace safelaunch {

WString expandEnvironment(const WString& path);
// Double quotes removed, '/' turned into '\', then "." and ".." resolved: in this order, so that a
// parent step written with '/' cannot climb out of a folder after the folder was matched.
WString canonicalizePath(const WString& path);
WString longPath(const WString& path);
// longPath(canonicalizePath(expandEnvironment(path))): empty unless the file or folder exists.
WString normalizeLaunchPath(const WString& path);
// The extension of the name a path ends in, as Windows reads it: with the dots and blanks at the
// end of the name dropped, "" when there is none.
WString extensionOf(const WString& path);

bool isAbsolutePath(const WString& path);
bool hasExtension(const WString& path, const WString& extension);
bool fileIsReadable(const WString& path);

// Whether the path lies in one of the suite's trusted folders (the folder itself included),
// compared component by component and, as the file system does, with case.
bool isUnderAddonsDir(const WString& path);
bool isUnderVidere6Dir(const WString& path);
bool isUnderUtilityDir(const WString& path);
bool isUnderWtoolexDir(const WString& path);
bool isUnderAppDataMakerDir(const WString& path);

} // namespace safelaunch
