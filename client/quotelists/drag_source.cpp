/*
 * Implements the two OLE objects of a drag: the source, which decides when the drag ends, and the
 * data object, which hands its text to the drop target. Both count their own references from 1 and
 * delete themselves at zero, so they must be made with new. The text is copied once at
 * construction, and GetData gives out a fresh copy of it for each successful request.
 */
#include "drag_source.h"


#include <cstring>

CReportViewDropSource* ReportViewDropSource = nullptr;

namespace {

// The one format offered: plain text in a memory block, for the screen.
bool IsOfferedFormat(const FORMATETC* f)
{
    // The medium is compared as a whole, so a request that combines TYMED_HGLOBAL with other media
    // is refused.
    return f->cfFormat == CF_TEXT && f->ptd == nullptr && f->dwAspect == DVASPECT_CONTENT && f->lindex == -1 &&
           f->tymed == TYMED_HGLOBAL;
}

}  // namespace

HRESULT CReportViewDropSource::QueryInterface(IID iid, void** object)
{
    if (!object) return E_INVALIDARG;
    if (iid == IID_IUnknown || iid == IID_IDropSource) {
        *object = static_cast<IDropSource*>(this);
        // The pointer handed out carries a reference of its own, which the receiver must release.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CReportViewDropSource::Release()
{
    const int32_t left = --refs;
    if (left <= 0) {
        // The destructor is private, so this is the way the object ends; no member may be touched
        // afterwards.
        delete this;
        return 0;
    }
    return ULONG(left);
}

HRESULT CReportViewDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState)
{
    // Escape is tested first, so it cancels even if the button came up at the same moment.
    if (escapePressed) return DRAGDROP_S_CANCEL;
    return (keyState & DWORD(MK_LBUTTON)) ? S_OK : DRAGDROP_S_DROP;
}

HRESULT CReportViewDropSource::GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }

CDragDropStringObject::CDragDropStringObject(const char* source)
{
    // The array starts zeroed and its last byte is never written, so a 70-byte source leaves 63
    // bytes and a zero. A null source leaves the text empty.
    if (source) std::memcpy(text, source, strnlen(source, sizeof text - 1));
}

HRESULT CDragDropStringObject::QueryInterface(IID iid, void** object)
{
    if (!object) return E_INVALIDARG;
    if (iid == IID_IUnknown || iid == IID_IDataObject) {
        *object = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CDragDropStringObject::Release()
{
    const int32_t left = --refs;
    if (left <= 0) {
        delete this;
        return 0;
    }
    return ULONG(left);
}

HRESULT CDragDropStringObject::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    if (!format || !medium) return E_INVALIDARG;
    *medium = STGMEDIUM{};
    // The medium is already cleared here, so a refused request leaves nothing for the caller to
    // release.
    if (!IsOfferedFormat(format)) return DV_E_FORMATETC;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof text);
    if (!block) return E_OUTOFMEMORY;
    void* bytes = GlobalLock(block);
    if (!bytes) {
        GlobalFree(block);
        return E_OUTOFMEMORY;
    }
    std::memcpy(bytes, text, sizeof text);
    GlobalUnlock(block);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    // With no release object named, the receiver owns the block and frees it through
    // ReleaseStgMedium.
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

HRESULT CDragDropStringObject::GetDataHere(FORMATETC* format, STGMEDIUM* medium)
{
    return format && medium ? E_NOTIMPL : E_INVALIDARG;
}

HRESULT CDragDropStringObject::QueryGetData(FORMATETC* format)
{
    if (!format) return E_INVALIDARG;
    return IsOfferedFormat(format) ? S_OK : DV_E_FORMATETC;
}

HRESULT CDragDropStringObject::GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out)
{
    if (!in || !out) return E_INVALIDARG;
    *out = *in;
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

HRESULT CDragDropStringObject::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

HRESULT CDragDropStringObject::EnumFormatEtc(DWORD, void** enumerator) { return enumerator ? E_NOTIMPL : E_INVALIDARG; }

// The text does not change after construction, so there is nothing to notify a sink about.
HRESULT CDragDropStringObject::DAdvise(FORMATETC*, DWORD, void*, DWORD*) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT CDragDropStringObject::DUnadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT CDragDropStringObject::EnumDAdvise(void**) { return OLE_E_ADVISENOTSUPPORTED; }
