// The login window on the offscreen platform: the status line of every
// progress message, the list texts and the retry queue built from measured
// times, switching servers by hand, and what a login start checks first.
#include "login/login_window.h"

#include "foundation/user_folder.h"
#include "marketdata/market_info.h"
#include "network/server_settings.h"
#include "network/http_get.h"
#include "network/login_downloads.h"
#include "login/login_thread.h"
#include "network/net_messages.h"
#include "network/normal_clnt.h"
#include "login/speed_test_dialog.h"
#include "platform/files/profile.h"
#include "platform/testing.h"
#include "platform/windows/app.h"
#include "platform/windows/keys.h"
#include "platform/windows/msgbox.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

using testing_support::Readable;
using testing_support::TempTree;

namespace {

struct Server {
    const char* name;
    int speed;  // stored [RIGHT] Speed%d; 0 untested
};

class LoginWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitApplication(nullptr, nullptr);
        savedUser = UserFolder;
        SetUserFolder(tree.Path("user").c_str());
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c);
            return IDOK;
        });
        LoginNewsProbe = [] { return 0; };
        ServerSpeedTestDialog = nullptr;
    }
    void TearDown() override
    {
        delete dialog;
        LoginNewsProbe = WebNewsProbe;
        LoginSelectF10Server = nullptr;
        ServerSpeedTestDialog = ShowServerSpeedTest;
        RebuildRetryOnSwitch = true;
        SetUserFolder(savedUser.c_str());
        testing_support::FailOnMessageBox();
    }
    void WriteServers(const std::vector<Server>& list)
    {
        for (size_t i = 0; i < list.size(); ++i) {
            std::string n = std::to_string(i);
            WritePrivateProfileStringA("RIGHT", ("svraddr" + n).c_str(), "127.0.0.1", ".\\Server.ini");
            WritePrivateProfileStringA("RIGHT", ("company" + n).c_str(), list[i].name, ".\\Server.ini");
            WritePrivateProfileStringA("RIGHT", ("Speed" + n).c_str(), std::to_string(list[i].speed).c_str(),
                                       ".\\Server.ini");
        }
    }
    TClientRight* Open(int mode = 0)
    {
        dialog = NewForm<TClientRight>(nullptr, mode);
        (void)dialog->Handle;
        return dialog;
    }
    std::string Status() const { return std::string(AnsiString(dialog->Label6->Caption).c_str()); }
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> out;
        for (const MessageBoxCall& c : boxes) out.push_back(c.text);
        return out;
    }

    TempTree tree;
    std::string savedUser;
    std::vector<MessageBoxCall> boxes;
    TClientRight* dialog = nullptr;
};

char* TextCopy(const char* text)
{
    char* copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    return copy;
}

}  // namespace

TEST_F(LoginWindow, EveryProgressMessageGivesItsStatusText)
{
    WriteServers({{"主站A", 0}});
    WritePrivateProfileStringA("Option", "LoginTimeout", "1234", ".\\Server.ini");
    Open();
    char savedName[21];
    std::memcpy(savedName, MarketInfoTable[1].name, sizeof savedName);
    std::memset(MarketInfoTable[1].name, 0, sizeof savedName);
    std::memcpy(MarketInfoTable[1].name, "上期所", std::strlen("上期所"));

    struct Case {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        std::string status;
    };
    const std::vector<Case> cases = {
        {WM_LOGIN_FAILED, WPARAM(reinterpret_cast<uintptr_t>(TextCopy("登录失败，密码错误"))), 3, "提示: 登录失败，密码错误"},
        {WM_LOGIN_FAILED, 0, 4, "提示: 出错"},
        {WM_LOGIN_MARKET, 2, 1, "提示: 同步 上期所 信息"},
        {WM_LOGIN_CONNECTING, 0, 0, "尝试连接服务器 主站A"},
        {WM_LOGIN_CONNECTING, 1, 0, "尝试连接服务器 主站A 的缓存IP"},
        {WM_LOGIN_REDIRECTING, 0, 0, "提示: 服务器连接中"},
        {WM_LOGIN_VERSION, 0, 0, "提示: 检查版本信息"},
        {WM_LOGIN_VERSION, 1, 0, "提示: 版本需要升级"},
        {WM_LOGIN_PROGRESS, 0, 0, "提示: 更新市场设置"},
        {WM_LOGIN_PROGRESS, 0, 1, "提示: 更新mkinfo.cfg"},
        {WM_LOGIN_PROGRESS, 0, 8, "提示: 更新沪深300指标权重"},
        {WM_LOGIN_PROGRESS, 0, 13, "提示: 更新债券信息"},
        {WM_LOGIN_PROGRESS, 0, 14, "提示: 更新配置文件 0"},
        {WM_LOGIN_PROGRESS, 0, 20, "提示: 更新配置文件 6"},
        {WM_LOGIN_DATA_CENTRES, 0, 0, "提示: 开始数据初始化"},
        {WM_LOGIN_DATA_CENTRES, 1, 0, "提示: 初始化期权数据"},
        {WM_LOGIN_DATA_CENTRES, 2, 0, "提示: 初始化期权数据"},  // 2 changes nothing
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(PostMessageA(dialog->Handle, c.msg, c.wParam, c.lParam));
        wintest::RunFor(5);
        EXPECT_EQ(Readable(dialog->statusText), Readable(c.status)) << c.msg - WM_USER << " " << c.lParam;
        EXPECT_EQ(Readable(Status()), Readable(c.status));
    }
    std::memcpy(MarketInfoTable[1].name, savedName, sizeof savedName);
    EXPECT_TRUE(boxes.empty());

    // The time-out runs from each connection attempt until the server
    // accepted the login (or the window was told to close the clients).
    for (UINT stop : {WM_LOGIN_ACCEPTED, WM_LOGIN_CLOSE_CLIENTS}) {
        dialog->Timer1->Enabled = false;
        PostMessageA(dialog->Handle, WM_LOGIN_CONNECTING, 0, 0);
        wintest::RunFor(5);
        EXPECT_TRUE(dialog->Timer1->Enabled);
        EXPECT_EQ(dialog->Timer1->Interval, 1234u);
        PostMessageA(dialog->Handle, stop, 0, 0);
        wintest::RunFor(5);
        EXPECT_FALSE(dialog->Timer1->Enabled) << stop - WM_USER;
    }

    // An updater that could not be started is told in a box of the main window.
    PostMessageA(dialog->Handle, WM_LOGIN_VERSION, 2, 0);
    wintest::RunFor(5);
    EXPECT_EQ(Readable(Status()), Readable("提示: 版本需要升级"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Readable(boxes[0].text), Readable("客户端软件已更新，但无法启动自动升级程序。请稍后手动下载更新。  "));
    EXPECT_EQ(boxes[0].caption, "提示");
    EXPECT_EQ(boxes[0].owner, NetNotifyWindow);
    EXPECT_TRUE(boxes[0].flags & MB_TOPMOST);

    // Code 2 moves on to the next server; with none left the window gives up.
    boxes.clear();
    PostMessageA(dialog->Handle, WM_LOGIN_FAILED, 0, 2);
    wintest::RunFor(20);
    EXPECT_EQ(Readable(Status()), Readable("所有服务器的连接尝试均已失败"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Readable(boxes[0].text), Readable("无法连接服务器，请检查网络。如需使用交易系统，请点击“脱机浏览”。  "));
    EXPECT_EQ(boxes[0].caption, "错误");
    EXPECT_TRUE(boxes[0].flags & MB_ICONERROR);
    EXPECT_TRUE(dialog->XPButton1->Enabled);

    PostMessageA(dialog->Handle, WM_LOGIN_DONE, 0, 0);
    wintest::RunFor(5);
    EXPECT_EQ(dialog->ModalResult, TModalResult(1));
}

TEST_F(LoginWindow, StatusDotsRunOneTwoThreeNone)
{
    WriteServers({{"主站A", 0}});
    Open();
    dialog->SetStatus("提示: 更新板块设置");
    std::vector<std::string> shown;
    for (int i = 0; i < 5; ++i) {
        dialog->Timer3Timer(dialog->Timer3);
        shown.push_back(Status().substr(dialog->statusText.size()));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{".", "..", "...", ".", ".."}));
    dialog->EnableControls(false);
    EXPECT_TRUE(dialog->Timer3->Enabled);
    EXPECT_FALSE(dialog->XPButton1->Enabled);
    EXPECT_TRUE(dialog->XPButton5->Enabled);  // quit stays
    EXPECT_TRUE(dialog->Edit1->ReadOnly);
    EXPECT_EQ(Status(), dialog->statusText);
    dialog->EnableControls(true);
    EXPECT_FALSE(dialog->Timer3->Enabled);
    EXPECT_FALSE(dialog->Edit2->ReadOnly);
}

TEST_F(LoginWindow, ListTextsAndTheRetryQueueFollowTheMeasuredTimes)
{
    WriteServers({{"主站", 0}, {"B", 35}, {"C", 2000}, {"D", 2500}});
    Open();
    ASSERT_EQ(dialog->ListBox1->Items->Count, 4);
    // Column 27 less the name's bytes is the width of the time.
    EXPECT_EQ(std::string(dialog->ListBox1->Items->Get(0).c_str()), "主站");
    EXPECT_EQ(Readable(dialog->ListBox1->Items->Get(1).c_str()), Readable("B" + std::string(24, ' ') + "35ms  很快"));
    EXPECT_EQ(Readable(dialog->ListBox1->Items->Get(2).c_str()), Readable("C" + std::string(26, ' ') + "测试失败"));
    dialog->BuildRetryQueue(0);
    EXPECT_EQ(std::vector<int>(dialog->retryQueue.begin(), dialog->retryQueue.end()), (std::vector<int>{1, 2}));
    EXPECT_EQ(dialog->NextRetryServer(), 1);
    EXPECT_EQ(dialog->NextRetryServer(), 2);
    EXPECT_EQ(dialog->NextRetryServer(), -1);

    // Untested servers come first, ties go to the lower index, more than
    // five servers narrow the column to 25.
    struct Grade {
        int t;
        std::string text;
    };
    for (const Grade& g : std::vector<Grade>{{-1, "X" + std::string(24, ' ') + "测试失败"},
                                             {1999, "X" + std::string(20, ' ') + "1999ms  较慢"},
                                             {100, "X" + std::string(21, ' ') + "100ms  较慢"},
                                             {99, "X" + std::string(22, ' ') + "99ms  一般"},
                                             {50, "X" + std::string(22, ' ') + "50ms  一般"},
                                             {49, "X" + std::string(22, ' ') + "49ms  很快"},
                                             {1, "X" + std::string(23, ' ') + "1ms  很快"}})
        EXPECT_EQ(Readable(FormatServerItem("X", g.t, true)), Readable(g.text)) << g.t;
    // A name longer than the column left-aligns the time in the field it leaves.
    EXPECT_EQ(Readable(FormatServerItem(std::string(30, 'N').c_str(), 35, false)),
              Readable(std::string(30, 'N') + "35 ms  很快"));
    dialog->servers[3].speed = 0;
    dialog->servers[1].speed = 0;
    dialog->BuildRetryQueue(2);
    EXPECT_EQ(std::vector<int>(dialog->retryQueue.begin(), dialog->retryQueue.end()), (std::vector<int>{0, 1, 3}));
}

TEST_F(LoginWindow, SwitchingServerVisitsTheOthersBySpeedThenReturns)
{
    WriteServers({{"A", 300}, {"B", 20}, {"C", 0}, {"D", 2000}, {"E", 80}});
    WritePrivateProfileStringA("RIGHT", "lastindex", "0", ".\\Server.ini");
    Open();
    ASSERT_EQ(dialog->ListBox1->ItemIndex, 0);
    std::vector<int> visited;
    for (int i = 0; i < 4; ++i) {
        dialog->LabelOptionClick(dialog->LabelOption);
        visited.push_back(dialog->ListBox1->ItemIndex);
    }
    EXPECT_EQ(visited, (std::vector<int>{2, 1, 4, 3}));
    EXPECT_TRUE(boxes.empty());
    dialog->LabelOptionClick(dialog->LabelOption);
    EXPECT_EQ(dialog->ListBox1->ItemIndex, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Readable(boxes[0].text), Readable("最后一台服务器"));
    EXPECT_EQ(Readable(boxes[0].caption), Readable("信息"));
    // The next switch starts a new cycle from the selected server.
    dialog->ListBox1->ItemIndex = 1;
    dialog->LabelOptionClick(dialog->LabelOption);
    EXPECT_EQ(dialog->ListBox1->ItemIndex, 2);
}

TEST_F(LoginWindow, SelectionCredentialsAndWhatALoginStartChecksFirst)
{
    // No server: nothing selected, and a login start says so.
    Open();
    EXPECT_EQ(dialog->ListBox1->ItemIndex, -1);
    dialog->Button1Click(dialog->Button1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Readable(boxes[0].text), Readable("请先添加并选择服务器。  "));
    EXPECT_EQ(dialog->loginThread, nullptr);
    delete dialog;
    dialog = nullptr;

    // A stored index beyond the list selects the first server; the remembered
    // credentials fill the edits (the password turned back from its
    // protected form).
    WriteServers({{"A", 0}, {"B", 0}});
    WritePrivateProfileStringA("RIGHT", "lastindex", "7", ".\\Server.ini");
    WritePrivateProfileStringA("Server", "UserName", "zhang", UserServerIni().c_str());
    WriteUserPassword("Server", "s3cret");
    Open();
    EXPECT_EQ(dialog->ListBox1->ItemIndex, 0);
    EXPECT_TRUE(dialog->CheckBox1->Checked);
    EXPECT_EQ(std::string(AnsiString(dialog->Edit1->Text).c_str()), "zhang");
    EXPECT_EQ(std::string(AnsiString(dialog->Edit2->Text).c_str()), "s3cret");
    delete dialog;
    dialog = nullptr;

    // Not remembered: the edits stay empty.
    WritePrivateProfileStringA("Server", "SavePass", "0", UserServerIni().c_str());
    Open();
    EXPECT_FALSE(dialog->CheckBox1->Checked);
    EXPECT_EQ(std::string(AnsiString(dialog->Edit1->Text).c_str()), "");
    EXPECT_EQ(std::string(AnsiString(dialog->Edit2->Text).c_str()), "");
}

TEST_F(LoginWindow, OfflineQuitAndTheLoginTimeOut)
{
    WriteServers({{"A", 0}});
    Open(0);
    dialog->LabelOfflineClick(dialog->XPButton2);
    EXPECT_EQ(dialog->ModalResult, TModalResult(3));
    dialog->ModalResult = mrNone;
    dialog->EnableControls(false);  // a login runs: offline quits
    dialog->LabelOfflineClick(dialog->XPButton2);
    EXPECT_EQ(dialog->ModalResult, mrCancel);
    dialog->ModalResult = mrNone;
    dialog->LabelQuitClick(dialog->XPButton5);
    EXPECT_EQ(dialog->ModalResult, mrCancel);
    delete dialog;
    dialog = nullptr;

    Open(1);
    dialog->LabelOfflineClick(dialog->XPButton2);
    EXPECT_EQ(dialog->ModalResult, mrCancel);

    // The time-out only closes the clients; the thread's failure ends the attempt.
    dialog->Timer1->Enabled = true;
    dialog->Timer1Timer(dialog->Timer1);
    EXPECT_FALSE(dialog->Timer1->Enabled);
    EXPECT_EQ(Readable(Status()), Readable("连接服务器超时"));
}

std::vector<int> f10Lines;

TEST_F(LoginWindow, WithoutAMainWindowTheLoginReportsAFailedStart)
{
    WriteServers({{"A", 0}});
    WritePrivateProfileStringA("RIGHT", "Network0", "2", ".\\Server.ini");
    f10Lines.clear();
    LoginSelectF10Server = [](int network) {
        f10Lines.push_back(network);
        return 1;
    };
    Open();
    dialog->Edit1->Text = "li";
    dialog->Edit2->Text = "pw-7Kq!Lz";
    LoginStepStartNormalClient = nullptr;
    LoginStepCreateDataClients = nullptr;
    dialog->Button1Click(dialog->Button1);
    ASSERT_NE(dialog->loginThread, nullptr);
    ASSERT_TRUE(wintest::RunUntil([](void* d) { return static_cast<TClientRight*>(d)->loginThread == nullptr; }, dialog,
                                  5000));
    EXPECT_EQ(Readable(Status()), Readable("提示: 系统初始化失败"));
    EXPECT_TRUE(dialog->XPButton1->Enabled);
    EXPECT_TRUE(boxes.empty());  // code 1: no other server is tried
    // The information-text server is chosen for the server's network line.
    EXPECT_EQ(f10Lines, std::vector<int>{2});
    // What the start wrote: the selection and the credentials, the password
    // only in its protected form.
    EXPECT_EQ(ReadServerStateInt("RIGHT", "lastindex", -1), 0);
    char stored[256] = {};
    GetPrivateProfileStringA("Server", "Password", "", stored, sizeof stored, UserServerIni().c_str());
    EXPECT_TRUE(IsProtectedPassword(stored));
    // (A password of a few letters would show up in random cipher text now and
    // then: this one is long enough never to.)
    EXPECT_EQ(std::string(stored).find("pw-7Kq!Lz"), std::string::npos);
    EXPECT_EQ(ReadUserPassword("Server"), "pw-7Kq!Lz");
}

TEST_F(LoginWindow, MeasuredSpeedsRewriteTheRowsKeepTheChoiceAndShowWholeCharacters)
{
    WriteServers({{"电信主站", 0}, {"联通备用", 0}, {"国际期货", 0}});
    Open();
    dialog->ListBox1->ItemIndex = 2;
    // The speed test stores what it measured and the rows are rewritten.
    WritePrivateProfileStringA("RIGHT", "Speed1", "35", ".\\Server.ini");
    WritePrivateProfileStringA("RIGHT", "Speed2", "120", ".\\Server.ini");
    dialog->ReadSpeeds();
    EXPECT_EQ(dialog->ListBox1->ItemIndex, 2);
    EXPECT_NE(std::string(dialog->ListBox1->Items->Get(2).c_str()).find("120ms"), std::string::npos);

    // The rows are as high as the list's Chinese text needs, and a picture
    // of the list shows the first row's characters whole: their ink is as
    // tall as the same text drawn with room to spare.
    dialog->ListBox1->Visible = true;
    dialog->Show();
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 200, 60);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, dialog->ListBox1->Font->GetHandle());
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    RECT all{0, 0, 200, 60};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, white);
    DeleteObject(white);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 2, 20, "电信主站", 8);
    wintest::Image spare;
    ASSERT_TRUE(wintest::GrabDC(dc, &spare));
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    // Rows of ink in a band of a picture: lines that differ from the
    // background on the left half only (a focus outline runs across).
    auto inkRows = [](const wintest::Image& img, int top, int bottom, COLORREF background) {
        int first = -1, last = -1;
        for (int y = top; y < bottom && y < img.height; ++y) {
            bool across = false;
            for (int x = img.width * 3 / 4; x < img.width - 4; ++x) across = across || img.Colour(x, y) != background;
            if (across) continue;
            for (int x = 0; x < img.width / 2; ++x)
                if (img.Colour(x, y) != background) {
                    if (first < 0) first = y;
                    last = y;
                    break;
                }
        }
        return first < 0 ? 0 : last - first + 1;
    };
    const int whole = inkRows(spare, 0, spare.height, RGB(255, 255, 255));
    ASSERT_GT(whole, 6);

    const TRect row = dialog->ListBox1->ItemRect(0);
    EXPECT_GE(row.Height(), int(tm.tmHeight));
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(dialog->ListBox1->Handle, &img));
    EXPECT_EQ(inkRows(img, row.top, row.bottom, img.Colour(img.width - 30, row.top + 1)), whole);
}

TEST_F(LoginWindow, ShownTheUserNameHasTheFocusAndEnterWalksToTheLogin)
{
    WriteServers({{"A", 0}});
    LoginStepStartNormalClient = nullptr;
    LoginStepCreateDataClients = nullptr;
    Open();
    dialog->Edit1->Text = "li";
    dialog->Edit2->Text = "pw";
    dialog->Show();
    EXPECT_EQ(GetFocus(), dialog->Edit1->Handle);
    wintest::RunFor(50);  // the speed-test check's timer and the window system's activation
    ASSERT_EQ(GetFocus(), dialog->Edit1->Handle);

    // Enter in the user name goes on to the password; Enter there logs in.
    wintest::PressKey(GetFocus(), VK_RETURN);
    EXPECT_EQ(GetFocus(), dialog->Edit2->Handle);
    EXPECT_EQ(dialog->loginThread, nullptr);
    EXPECT_EQ(std::string(AnsiString(dialog->Edit1->Text).c_str()), "li");  // no line break typed into it
    wintest::PressKey(GetFocus(), VK_RETURN);
    ASSERT_NE(dialog->loginThread, nullptr);
    EXPECT_FALSE(dialog->XPButton1->Enabled);
    ASSERT_TRUE(wintest::RunUntil([](void* d) { return static_cast<TClientRight*>(d)->loginThread == nullptr; }, dialog,
                                  5000));
    EXPECT_EQ(Readable(Status()), Readable("提示: 系统初始化失败"));
    EXPECT_EQ(std::string(AnsiString(dialog->Edit2->Text).c_str()), "pw");
    // The attempt over, the user name has the focus again.
    EXPECT_EQ(GetFocus(), dialog->Edit1->Handle);
}

// The default skin's button pictures: each is its own colour with its text in
// white, centred, and nothing of the picture drawn before it; pictures of one
// text carry the same letters.
TEST_F(LoginWindow, DefaultButtonPicturesEachHoldTheirOwnColourAndText)
{
    WriteServers({{"A", 0}});
    Open();
    struct Look {
        TImageList* list;
        std::vector<TColor> colours;
        std::vector<int> texts;  // pictures of equal number carry the same text
    };
    const TColor bar = TColor(RGB(38, 102, 138)), barHot = TColor(RGB(58, 132, 172)), barDown = TColor(RGB(28, 82, 118));
    const Look looks[] = {
        {dialog->ImageList1, {TColor(RGB(22, 120, 196)), TColor(RGB(40, 140, 216)), TColor(RGB(16, 96, 160))}, {0, 0, 0}},
        {dialog->ImageList2, {bar, barHot, barDown, bar, barHot, barDown}, {0, 0, 0, 1, 1, 1}},
        {dialog->ImageList3, {bar, barHot, barDown}, {0, 0, 0}},
        {dialog->ImageList4, {bar, TColor(RGB(200, 60, 60)), TColor(RGB(160, 40, 40))}, {0, 0, 0}},
    };
    for (const Look& look : looks) {
        ASSERT_EQ(look.list->Count, int(look.colours.size()));
        std::vector<std::vector<bool>> inks;
        for (int i = 0; i < look.list->Count; ++i) {
            SCOPED_TRACE(std::string(AnsiString(look.list->Name).c_str()) + " " + std::to_string(i));
            TBitmap picture;
            look.list->GetBitmap(i, &picture);
            ASSERT_EQ(picture.Width, look.list->Width);
            ASSERT_EQ(picture.Height, look.list->Height);
            const COLORREF fill = ColorToRGB(look.colours[size_t(i)]);
            std::vector<bool> ink;
            int left = picture.Width, right = -1, others = 0;
            for (int y = 0; y < picture.Height; ++y)
                for (int x = 0; x < picture.Width; ++x) {
                    const COLORREF c = GetPixel(picture.Canvas->Handle, x, y);
                    ink.push_back(c == RGB(255, 255, 255));
                    if (c == RGB(255, 255, 255)) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    } else if (c != fill) {
                        ++others;
                    }
                }
            EXPECT_EQ(others, 0);
            ASSERT_GE(right, left);
            EXPECT_LE(std::abs((left + right + 1) - picture.Width), 3);  // centred
            inks.push_back(std::move(ink));
        }
        for (size_t i = 1; i < inks.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                EXPECT_EQ(inks[i] == inks[j], look.texts[i] == look.texts[j])
                    << AnsiString(look.list->Name).c_str() << " " << i << " " << j;
    }
}

// The skin the program ships (resources/bin/images/login): the window shows
// its picture, and a check box shows whether it is checked.
TEST_F(LoginWindow, TheShippedSkinShowsItsPictureAndEachCheckBoxItsState)
{
    namespace fs = std::filesystem;
    fs::create_directories(tree.Path("bin/images"));
    fs::copy(std::string(CL_SOURCE_DIR) + "/resources/bin/images", tree.Path("bin/images"), fs::copy_options::recursive);
    WriteServers({{"A", 0}});
    Open();
    dialog->Show();

    TBitmap shipped;
    shipped.LoadFromFile(".\\images\\login\\Img1.bmp");
    ASSERT_EQ(shipped.Width, 730);
    ASSERT_EQ(shipped.Height, 410);
    wintest::Image window;
    ASSERT_TRUE(wintest::GrabWindow(dialog->Handle, &window));
    // The left half, clear of the status line: the picture, not a white page.
    int same = 0, white = 0, points = 0;
    for (int y = 50; y < 360; y += 31)
        for (int x = 10; x < 400; x += 39) {
            ++points;
            COLORREF c = window.Colour(x, y);
            same += c == GetPixel(shipped.Canvas->Handle, x, y);
            white += c == RGB(255, 255, 255);
        }
    EXPECT_EQ(same, points);
    EXPECT_LT(white, points / 10);  // the product name's strokes at most

    // Checked, the box is the picture's blue field with its tick; unchecked,
    // a white box with a frame.
    auto blue = [](TXPCheckBox* box) {
        wintest::Image img;
        EXPECT_TRUE(wintest::GrabWindow(box->Handle, &img));
        int n = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                COLORREF c = img.Colour(x, y);
                n += c == RGB(22, 120, 196) || c == RGB(40, 140, 216);
            }
        return n;
    };
    for (TXPCheckBox* box : {dialog->CheckBox1, dialog->CheckBox4}) {
        box->Checked = true;
        int checked = blue(box);
        box->Checked = false;
        int unchecked = blue(box);
        EXPECT_GT(checked, 14 * 14 / 2) << AnsiString(box->Name).c_str();
        EXPECT_LE(unchecked, 4 * 13) << AnsiString(box->Name).c_str();  // at most a frame
    }
}
