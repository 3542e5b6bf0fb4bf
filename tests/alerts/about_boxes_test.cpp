// The user information and About boxes in a temporary program tree, and the
// margin-centre query against a stand-in web service on the loopback
// address.
#include "alerts/about_boxes.h"
#include "alerts/capture_dialog.h"

#include "foundation/configure_mgr.h"
#include "foundation/startup_env.h"
#include "foundation/user_folder.h"
#include "platform/files/profile.h"
#include "platform/net/https_post.h"
#include "platform/system/shell.h"
#include "platform/testing.h"
#include "platform/windows/msgbox.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using testing_support::Readable;
using testing_support::TempTree;

namespace {

// The caption goes through the same Readable conversion as the expected literals, so both sides of
// a comparison have one encoding.
std::string Caption(TLabel* l) { return Readable(AnsiString(l->Caption).c_str()); }

// Each test runs in its own temporary tree with program-wide settings replaced: user folder,
// version, URL opener and message box answerer. SetUp keeps the old folder and version and
// TearDown puts them back, so later tests in the process don't inherit them.
class Boxes : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->Initialize();
        savedUser = UserFolder;
        SetUserFolder("..\\user\\");
        savedVersion = ProgramVersion;
        // The tests below expect this number in two forms: 5.0.22 as display text and 50000022
        // appended to the update log address.
        ProgramVersion = 50000022;
        // Targets are recorded instead of opened, and true reports success to the caller, so no
        // browser starts during a test.
        SetUrlOpener([this](const std::string& target) {
            opened.push_back(target);
            return true;
        });
        // Answering with IDOK keeps a message box from waiting for a user; its text is kept for
        // the tests to compare.
        SetMessageBoxAnswerer([this](const MessageBoxCall& call) {
            boxes.push_back(Readable(call.text));
            return IDOK;
        });
    }
    void TearDown() override
    {
        // Both handlers capture this fixture, so they must be removed before it is destroyed; a
        // later call would otherwise reach a dead object.
        SetMessageBoxAnswerer({});
        SetUrlOpener({});
        ProgramVersion = savedVersion;
        SetUserFolder(savedUser.c_str());
    }
    TempTree tree;
    std::string savedUser;
    uint32_t savedVersion = 0;
    std::vector<std::string> opened, boxes;
};

TEST_F(Boxes, UserInformationBeforeAndAfterLogin)
{
    ConfigureMgr::Instance()->SetString(7, "UserInfo", "company", "某某期货");
    {
        std::unique_ptr<TAboutBox> box(NewForm<TAboutBox>(nullptr));
        box->LoadInfo();
        EXPECT_EQ(Caption(box->Label9), Readable("未登录"));
        EXPECT_EQ(Caption(box->Label7), Readable("－"));
        EXPECT_EQ(Caption(box->Label8), Readable("－"));
        for (TLabel* l : {box->Label7, box->Label8, box->Label9}) EXPECT_FALSE(l->Enabled);
        EXPECT_EQ(Caption(box->Label3), Readable("某某期货"));
        EXPECT_EQ(Caption(box->Label1), Readable("澄岚智析"));
    }
    // The server name is written before the second LoadInfo, which is expected to show it in
    // Label9 once loggedIn is set.
    WritePrivateProfileStringA("Server", "dsActual", "行情主站", ".\\server.ini");
    std::unique_ptr<TAboutBox> box(NewForm<TAboutBox>(nullptr));
    box->loggedIn = 1;
    // The date is packed as year, month, day in decimal digits: 20260305 must appear as
    // 2026年03月05日, with the leading zeros kept.
    box->expiry = 20260305;
    // The name fills 16 bytes exactly, so LoadInfo has to stop at the field's width and must not
    // search for a zero.
    std::memcpy(box->userName, "sixteen-letters!", 16);  // no terminator
    box->LoadInfo();
    EXPECT_EQ(Caption(box->Label8), Readable("2026年03月05日"));
    EXPECT_EQ(Caption(box->Label7), "sixteen-letters!");
    EXPECT_EQ(Caption(box->Label9), Readable("行情主站"));
    for (TLabel* l : {box->Label7, box->Label8, box->Label9}) EXPECT_TRUE(l->Enabled);

    // The white band and its line.
    box->Show();
    wintest::Image image;
    ASSERT_TRUE(wintest::GrabWindow(box->Handle, &image));
    // Row 52 is left out because it holds the line; row 53 is white again and row 54 is the first
    // one below the band. The mask drops the top byte, so just the colour is compared.
    for (int y : {0, 30, 51, 53}) EXPECT_EQ((image.Colour(300, y) & 0xFFFFFF), RGB(255, 255, 255)) << y;
    EXPECT_EQ((image.Colour(0, 52) & 0xFFFFFF), RGB(172, 168, 153));
    EXPECT_EQ((image.Colour(320, 52) & 0xFFFFFF), RGB(172, 168, 153));
    EXPECT_NE((image.Colour(300, 54) & 0xFFFFFF), RGB(255, 255, 255));
    // The title is drawn in the band, in the label's blue.
    int blue = 0;
    for (int y = 10; y < 40; ++y)
        for (int x = 10; x < 120; ++x) {
            const COLORREF c = (image.Colour(x, y) & 0xFFFFFF);
            // White pixels also have a high blue value, so red and green must be low for a pixel
            // to count as title text.
            blue += GetBValue(c) > 200 && GetRValue(c) < 100 && GetGValue(c) < 100;
        }
    EXPECT_GT(blue, 10);
}

TEST_F(Boxes, AboutShowsTheVersionItsLogAndAnOwnBanner)
{
    {
        std::unique_ptr<Trighrbox> box(NewForm<Trighrbox>(nullptr));
        EXPECT_EQ(Caption(box->Label10), "5.0.22");
        box->Label10Click(nullptr);
        ASSERT_EQ(opened.size(), 1u);
        // The last ten characters are compared, which leaves the built-in address free to change
        // as long as it ends in "#v" and the version.
        EXPECT_EQ(opened[0].substr(opened[0].size() - 10), "#v50000022") << opened[0];
        box->Label8Click(nullptr);
        ASSERT_EQ(opened.size(), 2u);
        EXPECT_EQ(opened[1].rfind("http://", 0), 0u);
        // No about.bmp has been written yet, so this is the built-in banner. TColor holds blue in
        // the high byte: 0x8A4A1E is red 0x1E, green 0x4A, blue 0x8A.
        EXPECT_EQ(box->Image1->Picture->Bitmap->Canvas->Pixel(3, 3), TColor(0x8A4A1E));
    }
    // The log address of the settings file; only web addresses open.
    WritePrivateProfileStringA("UserInfo", "UpdateLog", "https://log.example/v=", "..\\cfg\\UserSetting.ini");
    // These pixels have red in the high byte, the reverse of TColor: 0x0A, 0xC8, 0x1E are 10, 200,
    // 30.
    const std::vector<uint32_t> banner(300 * 60, 0x0AC81E);  // RGB(10, 200, 30)
    // The file must exist before the form is created, since the picture is checked straight after
    // creation.
    testing_support::WriteBytes(tree.Path("bin/about.bmp"), EncodeBmp(banner.data(), 300, 60, 24));
    std::unique_ptr<Trighrbox> box(NewForm<Trighrbox>(nullptr));
    EXPECT_EQ(box->Image1->Picture->Bitmap->Width, 300);
    EXPECT_EQ(box->Image1->Picture->Bitmap->Canvas->Pixel(3, 3), TColor(RGB(10, 200, 30)));
    opened.clear();
    box->Label10Click(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://log.example/v=50000022"}));
    // The same box is clicked again after the setting changes, so the address has to be read at
    // each click and not cached at creation.
    WritePrivateProfileStringA("UserInfo", "UpdateLog", "file:///etc/passwd#", "..\\cfg\\UserSetting.ini");
    opened.clear();
    box->Label10Click(nullptr);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(boxes, (std::vector<std::string>{Readable("无法启动浏览器。  ")}));
}

// A web service on the loopback address that answers one request with a
// page and keeps what it was sent.
class StandIn {
public:
    StandIn()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        // The port stays 0 from the initialisation, so the system picks a free one at bind and
        // getsockname reads it back below.
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        ::listen(listener, 4);
        // The thread starts last, when the socket is already listening, so a client can connect as
        // soon as the constructor returns.
        server = std::thread([this] { Serve(); });
    }
    ~StandIn()
    {
        // The order matters: the flag ends the loop, the join waits for it, and the listener is
        // closed last so that Serve never polls a closed descriptor.
        stop = true;
        server.join();
        ::close(listener);
    }
    std::string Request()
    {
        // The server thread writes the string, so it is copied out under the lock.
        std::lock_guard<std::mutex> g(lock);
        return request;
    }
    int Connections() const { return connections; }
    int port = 0;

private:
    void Serve()
    {
        while (!stop) {
            pollfd p{listener, POLLIN, 0};
            // The 20 ms timeout brings the loop back to the stop flag when nobody connects.
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept(listener, nullptr, nullptr);
            if (c < 0) continue;
            ++connections;
            std::string got;
            char buffer[4096];
            // One recv may deliver part of a request, so reading goes on until the header and the
            // announced body are complete.
            for (;;) {
                const size_t head = got.find("\r\n\r\n");
                if (head != std::string::npos) {
                    const size_t at = got.find("Content-Length: ");
                    // 16 is the length of "Content-Length: ", and stoul stops at the line end.
                    // Without that header the body counts as empty.
                    const size_t length = at == std::string::npos ? 0 : std::stoul(got.substr(at + 16));
                    if (got.size() >= head + 4 + length) break;
                }
                const ssize_t r = ::recv(c, buffer, sizeof buffer, 0);
                if (r <= 0) break;
                got.append(buffer, size_t(r));
            }
            {
                std::lock_guard<std::mutex> g(lock);
                // The request is stored before the reply goes out, so a client that already has
                // the page can rely on finding it here.
                request = got;
            }
            const std::string page = "<html><body>investor page</body></html>";
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                      std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
            ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }
    int listener = -1;
    std::thread server;
    std::atomic<bool> stop{false};
    std::atomic<int> connections{0};
    std::mutex lock;
    std::string request;
};

std::vector<uint32_t> KeyRecord(const char* company, const char* user, int32_t keyId, const char* key)
{
    CfmmcKey k{};
    std::strncpy(k.companyId, company, sizeof k.companyId);
    std::strncpy(k.userId, user, sizeof k.userId);
    k.keyId = keyId;
    std::strncpy(k.key, key, sizeof k.key);
    // The form takes the record as 32-bit words. 13 words are 52 bytes, and the record must not be
    // larger than that or the copy overruns the vector.
    std::vector<uint32_t> words(13);
    std::memcpy(words.data(), &k, sizeof k);
    return words;
}

TEST_F(Boxes, TheMarginCentreGetsAnEncodedFormOverItsOwnAddressOnly)
{
    StandIn service;
    AdmitLoopbackHttpForTests(true);
    const std::string address = "http://127.0.0.1:" + std::to_string(service.port) + "/loginByKey.do";
    ConfigureMgr::Instance()->SetString(4, "CFMMC", "URL", address.c_str());
    // The user and key contain characters that would break a form body. "k&y=2 %+" must arrive as
    // k%26y%3D2%20%25%2B, with the blank as %20 and not as a plus sign.
    const std::vector<uint32_t> key = KeyRecord("0001", "8800&x=1", 42, "k&y=2 %+");
    std::unique_ptr<TQueryCFMMCForm> form(NewForm<TQueryCFMMCForm>(nullptr, key.data()));
    form->Show();
    struct Wait {
        static bool Shown(void* f) { return AnsiString(static_cast<TQueryCFMMCForm*>(f)->CppWebBrowser1->PageText()).Pos("investor page") > 0; }
    };
    ASSERT_TRUE(wintest::RunUntil(&Wait::Shown, form.get(), 10000));
    const std::string request = service.Request();
    const std::string body = request.substr(request.find("\r\n\r\n") + 4);
    EXPECT_EQ(body,
              "companyID=0001&userid=8800%26x%3D1&keyid=42&passwd=k%26y%3D2%20%25%2B&pcompinfo=VM&productinfo=TQX"
              "&productversion=V5.0.22");
    EXPECT_EQ(request.rfind("POST /loginByKey.do HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << request;
    EXPECT_TRUE(boxes.empty());
    form.reset();

    // Outside the test's admission a plain http address is refused: a box,
    // and nothing reaches the service.
    AdmitLoopbackHttpForTests(false);
    // The first form's connections are already counted, so the refusal is shown by an unchanged
    // number, not by zero.
    const int before = service.Connections();
    form.reset(NewForm<TQueryCFMMCForm>(nullptr, key.data()));
    form->Show();
    wintest::RunFor(50);
    EXPECT_EQ(service.Connections(), before);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("https"), std::string::npos) << boxes[0];
}

}  // namespace
