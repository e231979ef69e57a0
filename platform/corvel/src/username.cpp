#include "corvel/username.h"

#include <QString>

#include <pwd.h>
#include <unistd.h>

extern "C" const WCHAR* _XGetOSUserName()
{
    // Asked anew each time, as the system's answer can change; the last one stays readable.
    thread_local std::u16string name;
    const passwd* entry = getpwuid(geteuid());
    name = entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name).toStdU16String() : std::u16string();
    return name.c_str();
}
