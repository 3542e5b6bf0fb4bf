// The drag source for instruments dragged out of quote lists: one per
// process, reference-counted.
#pragma once
#include <cstdint>

class CReportViewDropSource {
public:
    CReportViewDropSource() = default;
    uint32_t AddRef() { return ++refs; }
    // Frees the object when the last reference goes.
    uint32_t Release();

private:
    ~CReportViewDropSource() = default;
    uint32_t refs = 1;
};

extern CReportViewDropSource* ReportViewDropSource;
