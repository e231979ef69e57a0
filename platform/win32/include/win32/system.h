#pragma once
// Where this layer keeps what Windows keeps for itself: the registry and the trusted roots live
// in the host's profile folder, set when the profile opens.

#include <string>

namespace win32 {

// "<folder>/registry.json" holds the registry, "<folder>/trust/roots" the trusted root
// certificates. Without a folder the registry is empty and nothing is trusted.
void setStateFolder(const std::u16string& folder);
std::u16string stateFolder();

} // namespace win32
