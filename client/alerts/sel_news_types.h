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

    // Moves the selected type of one list to the other.
    void AddClick(TObject* sender);
    void RemoveClick(TObject* sender);

    TLabel* Label1;
    TLabel* Label2;
    TListBox* ChosenList;
    TListBox* AvailableList;
    TButton* AddButton;
    TButton* RemoveButton;
    TButton* OkButton;
    TButton* CancelButton;

    // Set when a type moved between the lists.
    uint8_t changed = 0;
    // The chosen type ids in list order; 0 after the end of the list.
    uint8_t chosen[128] = {};

private:
    void Move(TListBox* from, TListBox* to);
    void Collect();
};
