// The page window's side of page files: opening a page, building its panes
// from a stored page, and saving it in place or under a new name.
#include "foundation/save_notice.h"
#include "multi_view_child.h"
#include "multi_view_main.h"
#include "marketdata/stock_lookup.h"
#include "page_manager.h"
#include "platform/files/fileapi.h"
#include "platform/windows/msgbox.h"
#include "view_defaults.h"
#include "view_host.h"

#include <cstring>

namespace {
bool IsKnownKind(int16_t kind)
{
    switch (kind) {
    case VIEW_KIND_TREND:
    case VIEW_KIND_KLINE:
    case VIEW_KIND_RANKING:
    case VIEW_KIND_QUOTELIST:
    case VIEW_KIND_NEWS:
    case VIEW_KIND_TEXT:
    case VIEW_KIND_OPTIONBOARD: return true;
    default: return false;
    }
}

// The provisional rectangle of a node within its parent; the first full
// layout computes the real one from the shares.
void PlaceInParent(PageNode* n, const PageNode* p)
{
    switch (n->splitKind) {
    case SPLIT_LEFT:
    case SPLIT_RIGHT:
        n->width = RoundHalf(double(p->width) * n->share);
        n->height = p->height;
        n->x = n->splitKind == SPLIT_LEFT ? p->x : p->x + p->width - n->width;
        n->y = p->y;
        break;
    default:
        n->width = p->width;
        n->height = RoundHalf(double(p->height) * n->share);
        n->x = p->x;
        n->y = n->splitKind == SPLIT_TOP ? p->y : p->y + p->height - n->height;
        break;
    }
}

// The 64 name bytes of an existing page file (zeros when it has none).
void StoredName(const char* path, char (&name)[PAGE_NAME_SIZE])
{
    std::memset(name, 0, sizeof name);
    int h = CreateFileA(path, GENERIC_READ, OPEN_EXISTING);
    if (h < 0) return;
    uint8_t head[8 + PAGE_NAME_SIZE];
    DWORD done = 0;
    if (ReadFile(h, head, sizeof head, &done) && done == sizeof head) std::memcpy(name, head + 8, sizeof name);
    CloseHandle(h);
}
}  // namespace

void TMultiViewMain::ShowBuiltInDefault()
{
    pagePath = BUILTIN_DEFAULT_PAGE;
    VIEW_ATTR_15 attr;
    InitViewAttr(VIEW_KIND_QUOTELIST, &attr);
    root->width = ClientWidth + 1;
    root->height = ClientHeight + 1;
    TMultiViewChild* list = NewSubWindow(root, &attr, 1.0f, 1);
    LayoutAll();
    if (list) list->Activate();
}

PageNode* TMultiViewMain::ReadNode(PageNode* parent, PageFileNode& stored)
{
    auto* n = new PageNode;
    n->parent = parent;
    n->splitKind = stored.splitKind;
    n->share = stored.share;
    PlaceInParent(n, parent);
    if (!stored.leaf) {
        if (stored.first) n->first = ReadNode(n, *stored.first);
        if (stored.second) n->second = ReadNode(n, *stored.second);
        return n;
    }
    VIEW_ATTR_15& a = stored.attr;
    if (!GetStockInfo(a.stock)) {
        // A saved instrument that no longer exists: the first of the first
        // market, by position.
        a.stock.market = 0;
        a.stock.type = 0;
        a.stock.index = 0;
    }
    uint8_t newsSource = 1;
    MVCDATA_16* record = nullptr;
    if (IsKnownKind(a.viewKind)) {
        record = new MVCDATA_16();
        std::memcpy(static_cast<void*>(record), static_cast<const void*>(&stored.data), sizeof *record);
        AdoptRecords(nullptr, record);
        switch (a.viewKind) {
        case VIEW_KIND_TREND:
        case VIEW_KIND_KLINE:
        case VIEW_KIND_TEXT: std::memset(a.blocks, 0, sizeof a.blocks); break;
        case VIEW_KIND_QUOTELIST:
            // The tabs come from the attribute record.
            record->blockCount = std::min<uint32_t>(a.blockCount, 64);
            std::memcpy(record->blocks, a.blocks, sizeof(uint16_t) * record->blockCount);
            break;
        case VIEW_KIND_NEWS: newsSource = 0; break;
        default: break;
        }
    }
    TMultiViewChild* view = MakeView(ViewFactory::PageReader, this, IsKnownKind(a.viewKind) ? &a : nullptr, record,
                                     nullptr, n, newsSource);
    n->window = view;
    view->pageNode = n;
    return n;
}

void TMultiViewMain::ReadPage(const char* path)
{
    pagePath = path ? path : "";
    PageImage image;
    PageLoad loaded = LoadPageFile(pagePath.c_str(), image);
    // A damaged page of the user's is kept aside for a look later; the
    // delivered pages are never touched.
    if (loaded == PageLoad::Invalid) SetPageAside(pagePath.c_str());
    if (loaded != PageLoad::Read) {
        ShowBuiltInDefault();
        return;
    }
    root->width = 1;
    root->height = 1;
    root->first = ReadNode(root, *image.top);
    LayoutAll();
    if (subWindows.GetCount() > 0) subWindows.GetItems()[0]->Activate();
}

std::unique_ptr<PageFileNode> TMultiViewMain::Snapshot(PageNode* n)
{
    auto out = std::make_unique<PageFileNode>();
    out->splitKind = n->splitKind;
    out->share = n->share;
    if (TMultiViewChild* w = n->window) {
        SaveViewState(w);
        out->leaf = true;
        out->attr = w->attr;
        if (w->record) std::memcpy(static_cast<void*>(&out->data), static_cast<const void*>(w->record), sizeof out->data);
        return out;
    }
    if (n->first) out->first = Snapshot(n->first);
    if (n->second) out->second = Snapshot(n->second);
    return out;
}

bool TMultiViewMain::WritePageFile(const char* path, const char (&name)[PAGE_NAME_SIZE])
{
    if (!root->first) return false;
    std::unique_ptr<PageFileNode> top = Snapshot(root->first);
    // The top node is stored as the whole page.
    top->splitKind = SPLIT_LEFT;
    top->share = 1.0f;
    // Written beside the file and renamed over it: an interrupted save
    // leaves the previous page whole.
    return SavePageFile(path, name, *top);
}

bool TMultiViewMain::AskPageName(CPageData& entry)
{
    ViewHost* host = GetViewHost();
    auto* dialog = new TPageMngr(nullptr);
    dialog->SetNameMode();
    if (host) host->SetModalDialogFlags(true);
    TModalResult r = dialog->ShowModal();
    if (host) host->SetModalDialogFlags(false);
    bool ok = r == mrOk;
    if (ok) entry = dialog->result;
    delete dialog;
    return ok;
}

void TMultiViewMain::SavePage(int32_t mode)
{
    // The page, the list and the last-page file are one save for the user.
    SaveAction action;
    if (mode != 1 && !pagePath.empty()) {
        // Delivered pages, the built-in default and anything outside the
        // user's page files are never written in place.
        if (IsProtectedPagePath(pagePath.c_str()) || ClassifyPagePath(pagePath.c_str()) != PagePlace::User) return;
        char name[PAGE_NAME_SIZE];
        StoredName(pagePath.c_str(), name);
        WritePageFile(pagePath.c_str(), name);
        return;
    }
    if (mode == 2) return;

    CPageData entry;
    std::memset(&entry, 0, sizeof entry);
    if (!AskPageName(entry)) return;
    if (!PageTable) LoadPageList();
    if (!PageTable) return;
    std::string path(entry.path, strnlen(entry.path, sizeof entry.path));
    if (path.empty()) {
        int32_t number = -1;
        if (PageCount < PAGE_LIST_MAX)
            for (int32_t n = 0; n < PAGE_FILE_NUMBERS && number < 0; ++n)
                if (GetFileAttributesA(UserPagePath(n).c_str()) == INVALID_FILE_ATTRIBUTES) number = n;
        if (number < 0) {
            MessageBoxA(Handle, "页面文件的数目已经达到上限，无法创建新页面。  ", "提示", MB_OK | MB_ICONERROR | MB_TOPMOST);
            return;
        }
        path = UserPagePath(number);
        CPageData& added = PageTable[PageCount++];
        std::memset(&added, 0, sizeof added);
        std::memcpy(added.name, entry.name, sizeof added.name - 1);
        std::memcpy(added.path, path.c_str(), std::min(path.size(), sizeof added.path - 1));
        SavePageList();
        WriteLastPage(path.c_str());
    }
    char name[PAGE_NAME_SIZE];
    std::memcpy(name, entry.name, sizeof name);
    if (!WritePageFile(path.c_str(), name)) return;
    pagePath = path;
    LoadPageList();
    if (ViewHost* host = GetViewHost()) host->BuildPageMenu(FindPageEntry(path.c_str()) + 1);
}

void TMultiViewMain::OpenPage(const char* path, int32_t type)
{
    if (type != 1)
        if (ViewHost* host = GetViewHost(); host && host->AutoSavePage()) SavePage(2);
    DestroyTree(root->first);
    root->first = nullptr;
    while (subWindows.GetCount() > 0) delete subWindows.GetItems()[subWindows.GetCount() - 1];
    delete root;
    root = NewRootNode();
    if (type == 2) {
        creationMode = 2;
        pagePath = BUILTIN_DEFAULT_PAGE;
    } else {
        creationMode = 0;
        pagePath = path ? path : "";
    }
    dragging = false;
    drag = SplitterDrag{};
    current = nullptr;
    maximised = nullptr;
    FormCreate(this);
    FormResize(this);
}
