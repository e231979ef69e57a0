#pragma once
// The shell's path functions. Canonicalising resolves "." and ".." between '\' separators only,
// as Windows does; prefixes compare as the file system does, case counting.

#include "win32/kernel.h"

BOOL PathCanonicalizeW(LPWSTR destination, LPCWSTR source);
BOOL PathIsRelativeW(LPCWSTR path);
void PathUnquoteSpacesW(LPWSTR path);
// Points into `path`: at the extension's dot, or at the terminating NUL.
WCHAR* PathFindExtensionW(const WCHAR* path);
// Points into `path`: at the last component.
WCHAR* PathFindFileNameW(const WCHAR* path);
BOOL PathIsPrefixW(LPCWSTR prefix, LPCWSTR path);
BOOL PathFileExistsW(LPCWSTR path);
