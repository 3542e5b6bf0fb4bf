/*
 * Carries CF_TEXT between global memory blocks and the desktop clipboard. One process-wide flag
 * marks the clipboard as open; emptying, setting and reading fail until OpenClipboard has set it,
 * while the availability query does not need it. Two static handles remember the block last handed
 * in and the block last handed out, so each is freed when it is replaced or the clipboard is
 * emptied.
 */
#include "platform/windows/clipboard.h"
#include "platform/windows/window_internal.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtCore/QMimeData>

#include <cstring>
#include <string>

namespace {

bool g_open = false;
HGLOBAL g_given = nullptr;  // the memory of the last SetClipboardData
HGLOBAL g_read = nullptr;   // the memory of the last GetClipboardData

void Drop(HGLOBAL& mem)
{
    if (mem) GlobalFree(mem);
    mem = nullptr;
}

}  // namespace

BOOL OpenClipboard(HWND)
{
    if (g_open || !winimpl::EnsureApp() || !winimpl::OnUiThread()) return FALSE;
    g_open = true;
    return TRUE;
}

BOOL CloseClipboard()
{
    if (!g_open) return FALSE;
    g_open = false;
    return TRUE;
}

BOOL EmptyClipboard()
{
    if (!g_open) return FALSE;
    QGuiApplication::clipboard()->clear();
    Drop(g_given);
    Drop(g_read);
    return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL mem)
{
    if (!g_open || format != CF_TEXT || !mem) return nullptr;
    const char* bytes = static_cast<const char*>(GlobalLock(mem));
    size_t size = GlobalSize(mem);
    std::string text(bytes, strnlen(bytes, size));
    GlobalUnlock(mem);
    if (!SetClipboardText(text)) return nullptr;
    // The same block may be handed in twice; freeing it here would leave g_given dangling.
    if (g_given != mem) Drop(g_given);
    g_given = mem;
    return mem;
}

HGLOBAL GetClipboardData(UINT format)
{
    if (!g_open || format != CF_TEXT) return nullptr;
    std::string text;
    if (!GetClipboardText(&text)) return nullptr;
    Drop(g_read);
    // One byte more for the terminating zero, which c_str() supplies.
    g_read = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!g_read) return nullptr;
    std::memcpy(GlobalLock(g_read), text.c_str(), text.size() + 1);
    GlobalUnlock(g_read);
    return g_read;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    if (format != CF_TEXT || !winimpl::EnsureApp()) return FALSE;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime && mime->hasText() ? TRUE : FALSE;
}
