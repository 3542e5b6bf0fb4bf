// The news-type picker: the types named in "..\CFG\NEWSTYPE.INI" ([OEMNEWS]
// names first, then [NEWSTYPE] names, ids 1 to 128) in two lists, chosen
// (their filter bit set) and available; the user moves types between them.
#pragma once
#include "vcl/forms.h"
#include "vcl/stdctrls.h"

#include <cstdint>

class TSelNewsTypes : public TForm {
public:
    explicit TSelNewsTypes(TComponent* owner);

    // Chosen to available (also "删除 ->") and back (also "添加 <-").
    void ListBox1DblClick(TObject* sender);
    void ListBox2DblClick(TObject* sender);

    TLabel* Label1;
    TLabel* Label2;
    TListBox* ListBox1;  // chosen
    TListBox* ListBox2;  // available
    TButton* Button1;    // "添加 <-"
    TButton* Button2;    // "删除 ->"
    TButton* Button3;    // "确定"
    TButton* Button4;    // "取消"

    // Set when a type moved between the lists.
    uint8_t changed = 0;
    // The ids of the lists' items in list order: 0-127 the chosen list,
    // 128-255 the available one; 0 after the end of a list.
    uint8_t ids[256] = {};

private:
    void Move(TListBox* from, uint8_t* fromIds, TListBox* to, uint8_t* toIds);
};
