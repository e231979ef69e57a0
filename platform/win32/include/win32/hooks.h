#pragma once
// Low-level input hooks. Here they hear the input of this program's own windows, through an
// application-wide event filter; other programs' input is not theirs to hear.

#include "win32/types.h"

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HINSTANCE = void*;
using HMODULE = void*;

struct HHOOK__;
using HHOOK = HHOOK__*;
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

constexpr int WH_KEYBOARD_LL = 13;
constexpr int WH_MOUSE_LL = 14;
constexpr int HC_ACTION = 0;

constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;

constexpr DWORD VK_ESCAPE = 0x1B;

struct POINT
{
    LONG x;
    LONG y;
};

// What a mouse hook's lParam points at.
struct MSLLHOOKSTRUCT
{
    POINT pt; // screen coordinates
    DWORD mouseData;
    DWORD flags;
    DWORD time;
    std::uintptr_t dwExtraInfo;
};

// What a keyboard hook's lParam points at.
struct KBDLLHOOKSTRUCT
{
    DWORD vkCode; // Qt's key code here
    DWORD scanCode;
    DWORD flags;
    DWORD time;
    std::uintptr_t dwExtraInfo;
};

// Installs a hook of WH_MOUSE_LL or WH_KEYBOARD_LL; null for another kind or before the Qt
// application exists. The newest hook is called first.
HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
// Calls the hook after `hook` in its chain; 0 at the end of the chain. A hook that answers
// non-zero swallows the input.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
// The program's own module for a null name; null for any other name.
HMODULE GetModuleHandleA(const char* name);
