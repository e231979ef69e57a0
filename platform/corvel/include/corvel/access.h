#pragma once
// The process's access manager: asked whether the user grants access to a path. The host
// installs one; without it no access is asked for.

class AccessManager
{
public:
    // Whether access to `path` is granted; may ask the user when `requestIfNoPermission`.
    virtual bool requestAccess(const char16_t* path, bool requestIfNoPermission, int accessType,
                               bool showRequestFailedTip) = 0;
    virtual ~AccessManager() = default;
};

AccessManager* GetAccessManager();
// Installs the manager (the caller keeps it); null removes it.
void SetAccessManager(AccessManager* manager);

// What the host installs here: grants what the file system already grants this user. Access
// type 1 is reading, 2 writing, 3 both.
class KLocalAccessManager : public AccessManager
{
public:
    bool requestAccess(const char16_t* path, bool requestIfNoPermission, int accessType,
                       bool showRequestFailedTip) override;
};
