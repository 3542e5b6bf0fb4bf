#include "drag_source.h"

CReportViewDropSource* ReportViewDropSource = nullptr;

uint32_t CReportViewDropSource::Release()
{
    uint32_t left = --refs;
    if (left == 0) delete this;
    return left;
}
