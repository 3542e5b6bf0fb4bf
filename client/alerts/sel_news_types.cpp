/*
 * Reads named types and a 128-bit filter from a settings file and sorts the types into two lists,
 * between which the user moves them by double click or button. The ids array runs parallel to the
 * lists, so every step that changes a list changes its half of the array too. The filter is only
 * read here; the user's choice stays in ids and changed.
 */
#include "sel_news_types.h"

#include "platform/files/profile.h"
#include "vcl/make_control.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kFile[] = "..\\CFG\\NEWSTYPE.INI";

// Ids start at 1 and bits at 0, so id 33 is bit 0 of filter[1]. An id of 0 would give a negative
// shift.
bool Followed(const uint32_t filter[4], int id) { return filter[(id - 1) / 32] >> ((id - 1) % 32) & 1u; }

}  // namespace

TSelNewsTypes::TSelNewsTypes(TComponent* owner) : TForm(owner)
{
    Caption = "选择新闻类型";
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    ClientWidth = 380;
    ClientHeight = 260;
    Label1 = MakeControl<TLabel>(this, "Label1", 10, 8, 140, 16, "已选择的类型:");
    Label2 = MakeControl<TLabel>(this, "Label2", 230, 8, 140, 16, "可供选择的类型:");
    ListBox1 = MakeControl<TListBox>(this, "ListBox1", 10, 28, 140, 190);
    ListBox2 = MakeControl<TListBox>(this, "ListBox2", 230, 28, 140, 190);
    Button1 = MakeControl<TButton>(this, "Button1", 158, 80, 64, 24, "添加 <-");
    Button2 = MakeControl<TButton>(this, "Button2", 158, 120, 64, 24, "删除 ->");
    Button3 = MakeControl<TButton>(this, "Button3", 210, 228, 75, 24, "确定");
    Button4 = MakeControl<TButton>(this, "Button4", 295, 228, 75, 24, "取消");
    Button3->Default = true;
    Button3->ModalResult = mrOk;
    Button4->Cancel = true;
    Button4->ModalResult = mrCancel;
    ListBox1->OnDblClick = [this](TObject* s) { ListBox1DblClick(s); };
    ListBox2->OnDblClick = [this](TObject* s) { ListBox2DblClick(s); };
    Button2->OnClick = [this](TObject* s) { ListBox1DblClick(s); };
    Button1->OnClick = [this](TObject* s) { ListBox2DblClick(s); };

    char text[256];
    GetPrivateProfileStringA("NEWSTYPE", "Filter", "0,0,0,0", text, sizeof text, kFile);
    uint32_t filter[4] = {};
    const char* p = text;
    for (int i = 0; i < 4 && p; ++i) {
        // Parsing stops at the comma, and words missing from a short text stay 0. "5,1" chooses
        // ids 1, 3 and 33.
        filter[i] = uint32_t(std::strtol(p, nullptr, 10));
        p = std::strchr(p, ',');
        if (p) ++p;
    }
    for (const char* section : {"OEMNEWS", "NEWSTYPE"})
        for (int id = 1; id <= 128; ++id) {
            char key[16], name[256];
            std::snprintf(key, sizeof key, "ID%d", id);
            GetPrivateProfileStringA(section, key, "", name, sizeof name, kFile);
            if (!name[0]) continue;
            const bool chosenType = Followed(filter, id);
            TListBox* list = chosenType ? ListBox1 : ListBox2;
            // Both halves hold 128 places: a list never grows beyond them.
            if (list->Items->Count >= 128) continue;
            // Must come before the Add: the count is still the index the new item will get. The
            // third available type goes to ids[130].
            ids[(chosenType ? 0 : 128) + list->Items->Count] = uint8_t(id);
            list->Items->Add(name);
        }
    if (ListBox1->Items->Count) ListBox1->ItemIndex = 0;
    if (ListBox2->Items->Count) ListBox2->ItemIndex = 0;
}

void TSelNewsTypes::Move(TListBox* from, uint8_t* fromIds, TListBox* to, uint8_t* toIds)
{
    const int i = from->ItemIndex;
    const int n = from->Items->Count, m = to->Items->Count;
    // With nothing selected or the target full, both lists and changed stay as they are.
    if (n == 0 || i < 0 || i >= n || m >= 128) return;
    toIds[m] = fromIds[i];
    to->Items->Add(from->Items->Strings(i));
    from->Items->Delete(i);
    // Closes the gap over the 127 - i ids behind the moved one; for i = 127 nothing is copied. The
    // last place would otherwise keep its old id.
    std::memmove(fromIds + i, fromIds + i + 1, size_t(127 - i));
    fromIds[127] = 0;
    // Selects the entry above, or the new first one, so that repeated clicks keep moving types.
    from->ItemIndex = from->Items->Count ? (i > 0 ? i - 1 : 0) : -1;
    changed = 1;
}

void TSelNewsTypes::ListBox1DblClick(TObject*) { Move(ListBox1, ids, ListBox2, ids + 128); }
void TSelNewsTypes::ListBox2DblClick(TObject*) { Move(ListBox2, ids + 128, ListBox1, ids); }
