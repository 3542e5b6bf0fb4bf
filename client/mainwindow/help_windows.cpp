// The main window's message windows, the help menu's boxes, the screen
// capture and the margin-centre query.
#include "mframe.h"

#include "alerts/about_boxes.h"
#include "alerts/capture_dialog.h"
#include "alerts/message_windows.h"
#include "network/normal_clnt.h"
#include "platform/system/clock.h"

#include <cstring>

void TMFrame::ShowMessageWindow(char kind, const char* caption)
{
    delete SysMsgDlg;
    SysMsgDlg = NewForm<TSysMsgDlg>(this, kind);
    SysMsgDlg->Caption = caption;
    // The system messages window has nothing to show without a message.
    if (kind == 'a' && SysMsgDlg->Kind() == '0') return;
    SysMsgDlg->Show();
    SysMsgDlg->BringToFront();
}

void TMFrame::ShowSystemMessages() { ShowMessageWindow('a', "系统消息"); }

void TMFrame::ShowUpdateNotice(bool upgraded) { ShowMessageWindow('u', upgraded ? "软件更新提示" : "欢迎使用"); }

void TMFrame::ShowRealtimeMessages(int kind)
{
    delete QQMsgDlg;
    QQMsgDlg = new TQQMsgDlg(this);
    QQMsgDlg->SetKind(kind);
    // Made, placed and shown without taking the focus from the page.
    QQMsgDlg->AfterConstruction();
}

void TMFrame::MenuItem170Click(TObject*)
{
    TAboutBox* box = NewForm<TAboutBox>(this);
    box->loggedIn = GetConnectionState() != 0;
    std::memcpy(box->userName, QuoteUser, sizeof box->userName);
    box->expiry = int32_t(LoginInfo.accountEndDate);
    box->LoadInfo();
    SetModalDialogFlags(true);
    box->ShowModal();
    SetModalDialogFlags(false);
    delete box;
}

void TMFrame::N72Click(TObject*)
{
    Trighrbox* box = NewForm<Trighrbox>(this);
    SetModalDialogFlags(true);
    box->ShowModal();
    SetModalDialogFlags(false);
    delete box;
}

void TMFrame::N71Click(TObject*)
{
    // The menu closes and the window paints before the screen is frozen.
    Sleep(500);
    Repaint();
    Application->ProcessMessages();
    TCaptureDlg* dialog = NewForm<TCaptureDlg>(this);
    SetModalDialogFlags(true);
    dialog->ShowModal();
    SetModalDialogFlags(false);
    delete dialog;
}

void TMFrame::ShowMarginCentreQuery(const uint32_t* keyRecord)
{
    TQueryCFMMCForm* form = NewForm<TQueryCFMMCForm>(this, keyRecord);
    SetModalDialogFlags(true);
    form->ShowModal();
    SetModalDialogFlags(false);
    delete form;
}
