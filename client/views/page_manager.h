// The page dialog ("页面管理"): in manager mode it deletes pages of the
// page list and changes their order; in name mode it asks for the name of a
// page that is saved under a new name.
#pragma once
#include "page_files.h"
#include "uitoolkit/xpbutton.h"
#include "uitoolkit/xpflat.h"
#include "vcl/vcl.h"

class TPageMngr : public TForm {
public:
    explicit TPageMngr(TComponent* owner);

    TXPListBox* ListBox1;
    TXPButton* Button1;   // "确定" / "删除"
    TXPButton* Button2;   // "取消" / "关闭"
    TLabel* Label1;
    TXPEdit* Edit1;
    TLabel* Label2;
    TXPButton* XPButton1;  // "上移"
    TXPButton* XPButton2;  // "下移"

    // Name mode: the move buttons hidden, OK closes with the name typed.
    void SetNameMode();
    // Manager mode: "删除" keeps the dialog open, "关闭" closes it; the page
    // shown now (never deleted) is handed in.
    void SetManagerMode(const char* currentPagePath);

    void ListBox1Click(TObject* sender);
    void Button1Click(TObject* sender);
    void XPButton1Click(TObject* sender);
    void XPButton2Click(TObject* sender);

    CPageData result;          // the name typed; the path stays empty
    uint32_t resultIndex = 0;
    char currentPath[260];
    uint8_t changed = 0;       // the page list was changed by a delete or a move

private:
    void NameButton();
    void DeleteButton();
    void Move(int32_t from, int32_t to);
};
