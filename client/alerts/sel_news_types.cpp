#include "sel_news_types.h"

#include "platform/files/profile.h"
#include "vcl/make_control.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kFile[] = "..\\CFG\\NEWSTYPE.INI";

bool Followed(const uint32_t filter[4], int id) { return filter[(id - 1) / 32] >> ((id - 1) % 32) & 1u; }

}  // namespace

TSelNewsTypes::TSelNewsTypes(TComponent* owner) : TForm(owner)
{
    Caption = "选择新闻类型";
    BorderStyle = bsDialog;
    ClientWidth = 360;
    ClientHeight = 260;
    Position = poScreenCenter;
    Label1 = MakeControl<TLabel>(this, "Label1", 10, 8, 140, 16, "已选类型：");
    Label2 = MakeControl<TLabel>(this, "Label2", 210, 8, 140, 16, "可选类型：");
    ChosenList = MakeControl<TListBox>(this, "ChosenList", 10, 28, 140, 190);
    AvailableList = MakeControl<TListBox>(this, "AvailableList", 210, 28, 140, 190);
    AddButton = MakeControl<TButton>(this, "AddButton", 158, 80, 44, 24, "<<");
    RemoveButton = MakeControl<TButton>(this, "RemoveButton", 158, 120, 44, 24, ">>");
    OkButton = MakeControl<TButton>(this, "OkButton", 190, 228, 75, 24, "确定");
    CancelButton = MakeControl<TButton>(this, "CancelButton", 275, 228, 75, 24, "取消");
    AddButton->OnClick = [this](TObject* s) { AddClick(s); };
    RemoveButton->OnClick = [this](TObject* s) { RemoveClick(s); };
    OkButton->OnClick = [this](TObject*) {
        Collect();
        ModalResult = TModalResult(1);
    };
    CancelButton->ModalResult = mrCancel;

    char text[256];
    GetPrivateProfileStringA("NEWSTYPE", "Filter", "0,0,0,0", text, sizeof text, kFile);
    uint32_t filter[4] = {};
    const char* p = text;
    for (int i = 0; i < 4 && p; ++i) {
        filter[i] = uint32_t(std::strtol(p, nullptr, 10));
        p = std::strchr(p, ',');
        if (p) ++p;
    }
    for (const char* section : {"OEMNEWS", "NEWSTYPE"})
        for (int id = 1; id <= 128; ++id) {
            char key[16], name[32];
            std::snprintf(key, sizeof key, "ID%d", id);
            GetPrivateProfileStringA(section, key, "", name, sizeof name, kFile);
            if (!name[0]) continue;
            TListBox* list = Followed(filter, id) ? ChosenList : AvailableList;
            list->Items->AddObject(name, reinterpret_cast<TObject*>(intptr_t(id)));
        }
    Collect();
}

void TSelNewsTypes::Move(TListBox* from, TListBox* to)
{
    const int i = from->ItemIndex;
    if (i < 0) return;
    to->Items->AddObject(from->Items->Strings(i), from->Items->Objects(i));
    from->Items->Delete(i);
    changed = 1;
}

void TSelNewsTypes::AddClick(TObject*) { Move(AvailableList, ChosenList); }
void TSelNewsTypes::RemoveClick(TObject*) { Move(ChosenList, AvailableList); }

void TSelNewsTypes::Collect()
{
    std::memset(chosen, 0, sizeof chosen);
    for (int i = 0; i < ChosenList->Items->Count && i < 128; ++i)
        chosen[i] = uint8_t(reinterpret_cast<intptr_t>(ChosenList->Items->Objects(i)));
}
