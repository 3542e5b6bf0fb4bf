// The alert list dialog ("预警设置"): every alert with its limits and state;
// adds, modifies, deletes and clears alerts and holds the sound switch.
// Made on first use, only hidden when closed, freed by the main window at
// shut-down. The class library has no action lists: the menu items call the
// handlers themselves.
#pragma once
#include "vcl/forms.h"
#include "vcl/grids.h"

class TPanel;
class TCheckBox;
class TToolBar;
class TToolButton;
class TImageList;
class TMainMenu;
class TMenuItem;

class TAlartfm : public TForm {
public:
    explicit TAlartfm(TComponent* owner);

    void FormCreate();
    // The grid from the engine's list: one row per alert, one empty data
    // row without any.
    void RefreshList();

    void CBSoundClick(TObject* Sender);
    void CBPopWinClick(TObject* Sender);
    void BAddClick(TObject* Sender);
    void BModifyClick(TObject* Sender);
    void BEraiseClick(TObject* Sender);
    void BRemoveAllClick(TObject* Sender);
    void tbToolBar1Click(TObject* Sender);
    void N8Click(TObject* Sender);
    void ExitAction1Execute(TObject* Sender);
    void BaseGridDrawCell(TObject* Sender, int col, int row, const TRect& rect, TGridDrawState state);

    TStringGrid* BaseGrid;
    TPanel* Panel1;
    TCheckBox* CBPopWin;
    TCheckBox* CBSound;
    TToolBar* ToolBar1;
    TToolButton* BAdd;
    TToolButton* BModify;
    TToolButton* BEraise;
    TToolButton* ToolButton4;  // separator
    TToolButton* BRemoveAll;
    TToolButton* tbToolBar1;
    TImageList* ImageList1;
    TMainMenu* MainMenu1;
    TMenuItem* C1;   // 控制(&C)
    TMenuItem* W1;   // 报警记录(&W)
    TMenuItem* A1;   // 添加行(&A)
    TMenuItem* D1;   // 删除行(&D)
    TMenuItem* E1;   // 清空列表(&E)
    TMenuItem* C2;   // 关闭(&C)
    TMenuItem* V1;   // 显示(&V)
    TMenuItem* N8;   // 工具栏(&T)
};

// The menu command "预警设置(&S)" after its question: makes the dialog on
// first use, shows it modelessly and refreshes it.
void ShowAlertListDialog();

// The dialog once made.
extern TAlartfm* AlartForm;
