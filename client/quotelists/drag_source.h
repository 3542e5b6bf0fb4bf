// Dragging an instrument out of a quote list: the drag source every list
// uses (one per process, made by the program entry) and the data object of
// one drag, which offers "<market code>,<instrument code>" as plain text
// (CF_TEXT, GBK) in a fixed 64-byte block.
#pragma once
#include "platform/windows/dragdrop.h"

#include <cstdint>

class CReportViewDropSource : public IDropSource {
public:
    CReportViewDropSource() = default;
    HRESULT QueryInterface(IID iid, void** object) override;
    ULONG AddRef() override { return ULONG(++refs); }
    // Frees the object when the last reference goes.
    ULONG Release() override;
    // Escape cancels; the drag goes on while the left button is held and
    // drops when it comes up.
    HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    HRESULT GiveFeedback(DWORD effect) override;

private:
    ~CReportViewDropSource() override = default;
    int32_t refs = 1;
};

extern CReportViewDropSource* ReportViewDropSource;

// Bytes of the text a drag carries, with its terminating zero.
constexpr size_t REPORT_DRAG_TEXT_SIZE = 64;

class CDragDropStringObject : public IDataObject {
public:
    // Copies at most 63 bytes of the text and a zero.
    explicit CDragDropStringObject(const char* text);
    HRESULT QueryInterface(IID iid, void** object) override;
    ULONG AddRef() override { return ULONG(++refs); }
    ULONG Release() override;
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT QueryGetData(FORMATETC* format) override;
    HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT EnumFormatEtc(DWORD direction, void** enumerator) override;
    HRESULT DAdvise(FORMATETC* format, DWORD advf, void* sink, DWORD* connection) override;
    HRESULT DUnadvise(DWORD connection) override;
    HRESULT EnumDAdvise(void** enumerator) override;

private:
    ~CDragDropStringObject() override = default;
    int32_t refs = 1;
    char text[REPORT_DRAG_TEXT_SIZE] = {};
};
