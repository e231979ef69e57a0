#include "corvel/access.h"

#include <atomic>
#include <string>
#include <unistd.h>

namespace {
std::atomic<AccessManager*> g_manager{nullptr};

std::string utf8(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text) {
        char32_t c = *text;
        if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (*++text - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}
} // namespace

AccessManager* GetAccessManager() { return g_manager.load(); }
void SetAccessManager(AccessManager* manager) { g_manager.store(manager); }

bool KLocalAccessManager::requestAccess(const char16_t* path, bool, int accessType, bool)
{
    const std::string p = utf8(path);
    if (p.empty())
        return false;
    int mode = 0;
    if (accessType & 1)
        mode |= R_OK;
    if (accessType & 2)
        mode |= W_OK;
    return ::access(p.c_str(), mode ? mode : F_OK) == 0;
}
