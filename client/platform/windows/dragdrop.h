// Text on the clipboard, and drag and drop of text between windows and
// programs. The drop-target, drop-source and data-object interfaces are
// plain C++ classes with the reference-counting operations first; texts are
// GBK inside the program and Unicode text (text/plain) outside it.
#pragma once
#include "platform/windows/window.h"

#include <string>

typedef LONG HRESULT;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT DV_E_FORMATETC = HRESULT(0x80040064u);
constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = HRESULT(0x80040003u);
constexpr HRESULT DATA_S_SAMEFORMATETC = 0x00040130;
constexpr HRESULT DRAGDROP_E_NOTREGISTERED = HRESULT(0x80040100u);
constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = HRESULT(0x80040101u);
constexpr HRESULT DRAGDROP_E_INVALIDHWND = HRESULT(0x80040102u);
constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;
inline bool SUCCEEDED(HRESULT r) { return r >= 0; }

constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;

constexpr UINT CF_TEXT = 1;
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD TYMED_HGLOBAL = 1;

// Movable memory blocks, as the clipboard and data objects hand them over.
struct HGLOBAL__;
typedef HGLOBAL__* HGLOBAL;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
size_t GlobalSize(HGLOBAL mem);
HGLOBAL GlobalFree(HGLOBAL mem);  // null when freed

struct POINTL {
    LONG x;
    LONG y;
};
struct FORMATETC {
    WORD cfFormat = 0;
    void* ptd = nullptr;
    DWORD dwAspect = 0;
    LONG lindex = -1;
    DWORD tymed = 0;
};
struct STGMEDIUM {
    DWORD tymed = 0;
    HGLOBAL hGlobal = nullptr;
    void* pUnkForRelease = nullptr;
};
// Frees the medium's memory (an HGLOBAL medium).
void ReleaseStgMedium(STGMEDIUM* medium);

enum class IID { IUnknown, IDropSource, IDataObject, IDropTarget, IEnumFORMATETC };
constexpr IID IID_IUnknown = IID::IUnknown;
constexpr IID IID_IDropSource = IID::IDropSource;
constexpr IID IID_IDataObject = IID::IDataObject;
constexpr IID IID_IDropTarget = IID::IDropTarget;

class IUnknown {
public:
    virtual HRESULT QueryInterface(IID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

class IDropSource : public IUnknown {
public:
    virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
    virtual HRESULT GiveFeedback(DWORD effect) = 0;
};

class IDataObject : public IUnknown {
public:
    virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT QueryGetData(FORMATETC* format) = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
    virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
    virtual HRESULT EnumFormatEtc(DWORD direction, void** enumerator) = 0;
    virtual HRESULT DAdvise(FORMATETC* format, DWORD advf, void* sink, DWORD* connection) = 0;
    virtual HRESULT DUnadvise(DWORD connection) = 0;
    virtual HRESULT EnumDAdvise(void** enumerator) = 0;
};

class IDropTarget : public IUnknown {
public:
    virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) = 0;
    virtual HRESULT DragOver(DWORD keyState, POINTL pt, DWORD* effect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) = 0;
};

// Nothing to start; kept for the program entry's order of calls.
HRESULT OleInitialize(void* reserved);
void OleUninitialize();

// Drops onto the window (and its children that register nothing of their
// own) go to the target, which is held (AddRef) until revoked or the window
// is destroyed. Points are in screen coordinates; key state as MK_ flags.
HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target);
HRESULT RevokeDragDrop(HWND hwnd);

// Drags the data object's CF_TEXT (GBK) as text and returns when it is
// dropped (DRAGDROP_S_DROP, *effect the action taken) or cancelled
// (DRAGDROP_S_CANCEL, *effect none). The window system's drag loop runs it:
// Escape cancels and releasing the button drops, as the source's
// QueryContinueDrag would say; the system's cursors are used.
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect);

// Clipboard text (GBK). Setting replaces what the clipboard holds.
bool SetClipboardText(const std::string& gbk);
// False when the clipboard holds no text.
bool GetClipboardText(std::string* gbk);
