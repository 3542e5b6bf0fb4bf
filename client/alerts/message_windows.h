// The windows that show what the information server and the install folder
// hold for the user: the message window (the current system message as a
// page, or one of the local text files with an optional link) and the
// real-time message pop-up at the main window's lower right.
//
// The server's messages arrive in the user folder's "SYSMSG.TMP" and "RTMSG.TMP" (records
// of WEBMSG_ITEM, written by the network client); the pages live under the
// address of Setting.ini [News] URL.
#pragma once
#include "network/web_message.h"
#include "vcl/comctrls_ext.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"

#include <string>
#include <vector>

class TXPButton;
class TXPRichEdit;

// The address of a message page: [News] URL with "http://" put before a
// base that does not start with "http:" (any case), "/", and the record's
// page (read up to its field's end); empty when the base or the page is
// empty.
std::string MessagePageAddress(const WEBMSG_ITEM& item);

// The link rule of the message texts: a first line starting with "URL:"
// (those letters exactly) is taken out of text; the rest of that line, cut
// to 511 characters, is the link returned. Otherwise text stays and the
// link is empty.
std::string TakeLinkLine(std::string& text);

// The note of a new version the program writes: "update.txt" in the user
// folder.
std::string UpdateNoteFile();

class TSysMsgDlg : public TForm {
public:
    // kind: 'a' the current system message, 'b' ".\rtmsg.txt", 'u'
    // UpdateNoteFile(), 'd' ".\tradead.txt" (these three with the link rule),
    // any other ".\notice.txt" with "确定" in place of "关闭" and no Esc.
    TSysMsgDlg(TComponent* owner, char kind);

    // Shows the first system message of SystemMessageFile() in the browser.
    bool LoadSystemMessage();
    void Button1Click(TObject* sender);
    void XPButton2Click(TObject* sender);
    void FormCloseQuery(TObject* sender, bool& canClose);
    void WndProc(TMessage& message) override;

    // 'a' turns into '0' when the system message cannot be shown.
    char Kind() const { return kind_; }
    const std::string& Link() const { return link_; }

    TXPRichEdit* XPRichEdit1;
    TCppWebBrowser* CppWebBrowser1;
    TButton* Button1;
    TXPButton* XPButton2;

private:
    void LoadText(const char* path, bool linkRule);
    void SetLink(const std::string& link);
    std::string link_;
    char kind_;
};

class TQQMsgDlg : public TForm {
public:
    static constexpr int kBackground = 0xF8F3E7;  // RGB(231, 243, 248)
    static constexpr int kTick = 0x21A121;        // RGB(33, 161, 33)

    explicit TQQMsgDlg(TComponent* owner);

    // 2 the real-time messages, 3 the network-slow notice (with its
    // check box "今日不再提示").
    void SetKind(int kind);
    void ShowCurrent();
    void XPButton1Click(TObject* sender);  // "下一条"
    void XPButton2Click(TObject* sender);  // "上一条"
    // A click on the background picture at the client point (x, y): the
    // close cross, the check box of the network-slow notice.
    void Image1Click(int x, int y);
    void FormCreate(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void WndProc(TMessage& message) override;

    int Index() const { return index_; }
    int Count() const { return int(messages_.size()); }
    bool NotAgainToday() const { return notAgain_; }

    TImage* Image1;
    TCppWebBrowser* CppWebBrowser1;
    TXPButton* XPButton1;
    TXPButton* XPButton2;
    TLabel* Label1;
    TXPRichEdit* XPRichEdit1;

protected:
    void CreateParams(TCreateParams& params) override;

private:
    void DrawBackground();
    void DrawCheckBox();
    std::vector<WEBMSG_ITEM> messages_;
    int index_ = -1;
    int kind_ = 0;
    bool notAgain_ = false;
    int blockedDate_ = 0;
    int pressX_ = -1, pressY_ = -1;
};
