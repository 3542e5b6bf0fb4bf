// The F10 text view against the local server's web side: requests, the
// day's cache, the title table, conversion, header geometry, links,
// save-as, zoom and printing.
#include "platform/canvas/print.h"
#include "platform/files/fileapi.h"
#include "platform/testing.h"
#include "platform/windows/keys.h"
#include "platform/windows/richedit.h"
#include "quotelists/text_form.h"
#include "text_views_fixture.h"
#include "uitoolkit/xplists.h"
#include "foundation/display_settings.h"
#include "views/view_defaults.h"

#include <cstring>
#include <ctime>
#include <memory>

using namespace text_views;
using testing_support::Exists;
using testing_support::ReadBytes;
using testing_support::WriteBytes;
using testing_support::kFaultOnlyMs;

namespace {

// The market is 7, the number that F10Info.ini maps market 1000 to, and not the market's own id.
// The double slash is part of the path that F10RequestPath builds.
const char kIdxTarget[] = "/MsgClient//MsgWebClient.aspx?user=xxx&license=12345&type=idx&subtype=0&market=7&code=600000";
// The trailing no is the ID of a title entry, here 11, so this request can be made only after the
// title list has been read.
const char kTxtTarget[] =
    "/MsgClient//MsgWebClient.aspx?user=xxx&license=12345&type=txt&subtype=0&market=7&code=600000&no=11";

// Titles go into the XML unescaped, so a title must not hold markup characters. Bytes that are not
// valid UTF-8 pass through unchanged, which the test of invalid text relies on.
std::string TitlesXml(const std::vector<std::pair<int, std::string>>& titles)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Indexes>";
    for (const auto& [id, title] : titles)
        xml += "<Index ID=\"" + std::to_string(id) + "\"><Title>" + title + "</Title></Index>";
    return xml + "</Indexes>";
}

// Server replies and cache files hold UTF-8, while the view's texts are compared with ordinary
// literals in the local two-byte character set. The cast is needed because u8 literals are of type
// char8_t.
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// A UTC file time for a local wall-clock time days from today.
SYSTEMTIME LocalDayTime(int daysFromToday, int hour, int minute)
{
    time_t now = time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The day may fall outside the month: on the 1st, -1 gives day 0, which mktime turns into the
    // last day of the month before.
    local.tm_mday += daysFromToday;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = 0;
    // -1 makes mktime work out summer time for the target day, which can differ from today's.
    local.tm_isdst = -1;
    const time_t then = mktime(&local);
    std::tm utc{};
    gmtime_r(&then, &utc);
    SYSTEMTIME st{};
    // A tm counts years from 1900 and months from 0, SYSTEMTIME from year 0 and month 1.
    st.wYear = WORD(utc.tm_year + 1900);
    st.wMonth = WORD(utc.tm_mon + 1);
    st.wDay = WORD(utc.tm_mday);
    st.wHour = WORD(utc.tm_hour);
    st.wMinute = WORD(utc.tm_min);
    return st;
}

// Sets up two markets, a map file and a patient fetcher. Market index 0 is 1000, mapped to 7, and
// index 1 is 2000, mapped to 0, so a market that a test adds gets index 2. Open only creates and
// shows a view; a test calls InitView or LoadTitles itself once server, link and cache files are
// as it wants them.
class F10View : public TextViewWorld {
protected:
    void SetUp() override
    {
        TextViewWorld::SetUp();
        AddMarket(1000, 0, {{"600000", "浦发银行"}, {"600001", "邯郸钢铁"}, {"600002", "齐鲁石化"}});
        // The same code as in the first market, so the code alone does not tell which texts an
        // instrument has.
        AddMarket(2000, 0, {{"600000", "别的市场"}});
        WriteBytes(tree.Path("cfg/F10Info.ini"), "[MktMap]\r\n1000=7\r\n2000=0\r\n[Server]\r\nLicense=12345\r\n");
        F10Options.Load(1);
        // The view's requests wait for the local server as long as only a
        // fault makes them; the time-out's own test puts the text's back.
        SetF10Fetcher([](const char* host, const char* path, const char* target, int) {
            return HttpGetFile(host, path, target, kFaultOnlyMs);
        });
    }
    void TearDown() override
    {
        // The fetcher is shared by all views and a test may have put in one that refers to its own
        // local variables, so it must not stay for the next test.
        SetF10Fetcher(nullptr);
        TextViewWorld::TearDown();
    }
    std::unique_ptr<TTextForm> Open(uint8_t market = 0, uint16_t index = 0, int width = 900, int height = 500)
    {
        VIEW_ATTR_15 a;
        InitViewAttr(VIEW_KIND_TEXT, &a);
        a.stock = STKPTR(market, 0, index);
        auto view = std::make_unique<TTextForm>(page, &a, nullptr, nullptr, nullptr);
        view->SetBounds(0, 0, width, height);
        view->Show();
        return view;
    }
    // Fits only the first instrument of market 1000; tests of other instruments spell out their
    // paths.
    std::string CacheFile(const char* name) const { return tree.Path(std::string("user/Data/M1000/base/600000/") + name); }
    std::vector<std::string> Titles(const TTextForm& v) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < v.TitleCount(); ++i) out.push_back(v.titles[i].title);
        return out;
    }
};

TEST_F(F10View, RequestsMatchByteForByteAndTodaysCacheIsUsed)
{
    WebPeer peer(std::string("get ") + kIdxTarget + "\n  type text/xml\n  text " +
                     TitlesXml({{11, U8(u8"公司概况")}, {12, U8(u8"最新提示")}, {0, ""}}) +
                     "\nend\nget " + kTxtTarget + "\n  text <News><Content>" + U8(u8"第一行\\n详见 http://a.example/x") +
                     "</Content></News>\nend\n",
                 tree.Root());
    ASSERT_GT(peer.Port(), 0);
    UseServer(peer);
    auto view = Open();
    view->InitView();
    // The order matters as well as the bytes: the title list first, then the text of its first
    // entry. The text of entry 12 is not fetched in advance.
    EXPECT_EQ(peer.Requests(), (std::vector<std::string>{std::string("GET ") + kIdxTarget + " HTTP/1.0",
                                                         std::string("GET ") + kTxtTarget + " HTTP/1.0"}));
    // The third entry has an empty title: it takes a slot of no entry.
    EXPECT_EQ(Titles(*view), (std::vector<std::string>{"公司概况", "最新提示"}));
    EXPECT_EQ(view->titles[1].number, 12);
    // The reply holds a backslash and the letter n, two characters, which the view turns into a
    // line break.
    EXPECT_EQ(std::string(view->RichEdit1->Text.c_str()), "第一行\n详见 http://a.example/x");
    // The title list and each text have a cache file of their own, the text's named by its entry
    // number.
    EXPECT_TRUE(Exists(CacheFile("F10_tit.ids")));
    EXPECT_TRUE(Exists(CacheFile("F10_11.ids")));

    // Another view of the instrument today reads the files only.
    auto again = Open();
    again->InitView();
    EXPECT_EQ(peer.Requests().size(), 2u);
    EXPECT_EQ(Titles(*again).size(), 2u);
    EXPECT_EQ(std::string(again->RichEdit1->Text.c_str()), "第一行\n详见 http://a.example/x");
}

TEST_F(F10View, StaleCacheIsFetchedAgainOnlineAndNeverShownOffline)
{
    WebPeer peer(std::string("get ") + kIdxTarget + "\n  text " + TitlesXml({{11, U8(u8"新标题")}}) + "\nend\n",
                 tree.Root());
    ASSERT_GT(peer.Port(), 0);
    // The requests field is the number made by that case alone. An empty title list also means
    // that LoadTitles must return false.
    struct Case {
        const char* what;
        int daysOld;
        bool online, server;
        size_t requests;
        std::vector<std::string> titles;
    } cases[] = {
        {"yesterday 23:59, online", -1, true, true, 1, {"新标题"}},
        {"yesterday 23:59, offline", -1, false, true, 0, {}},
        {"yesterday 23:59, no server chosen", -1, true, false, 0, {}},
        {"today 00:00, offline", 0, false, true, 0, {"旧标题"}},
    };
    size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // CreateDirectoryA makes one level at a time, so each parent comes before its child.
        CreateDirectoryA(tree.Path("user/Data").c_str());
        CreateDirectoryA(tree.Path("user/Data/M1000").c_str());
        CreateDirectoryA(tree.Path("user/Data/M1000/base").c_str());
        CreateDirectoryA(tree.Path("user/Data/M1000/base/600000").c_str());
        // Written anew for every case, as the first one fetches a newer list. The old title
        // differs from the server's, which tells the two sources apart.
        WriteBytes(CacheFile("F10_tit.ids"), TitlesXml({{5, U8(u8"旧标题")}}));
        // The two times are one minute apart across midnight: 23:59 yesterday is stale and 00:00
        // today is fresh. What counts is the local date, not the age in hours.
        const SYSTEMTIME when = LocalDayTime(c.daysOld, c.daysOld < 0 ? 23 : 0, c.daysOld < 0 ? 59 : 0);
        // Comes after the write, which would set the file's time to now.
        ASSERT_TRUE(SetFileLastWriteTime(tree.Path("user/Data/M1000/base/600000/F10_tit.ids").c_str(), when));
        UseServer(peer);
        // Only the address is emptied, so this case is online but has nowhere to ask.
        if (!c.server) F10Options.serverAddress[0] = '\0';
        SetInfoClientLink(c.online ? &link : nullptr);
        auto view = Open();
        EXPECT_EQ(view->LoadTitles(), !c.titles.empty());
        EXPECT_EQ(Titles(*view), c.titles);
        // The peer serves all cases and its list keeps growing, so only the difference since the
        // previous case is compared.
        EXPECT_EQ(peer.Requests().size() - before, c.requests);
        before = peer.Requests().size();
    }
}

TEST_F(F10View, NotFoundAndRepliesSlowerThanTheTimeOutStoreNothing)
{
    // The text answers only long after its time-out, which it keeps here;
    // the title list's wait stays the fixture's.
    WebPeer peer(std::string("get ") + kIdxTarget + "\n  text " + TitlesXml({{11, "a"}}) + "\nend\nget " + kTxtTarget +
                     "\n  pause 600000\n  text <News><Content>late</Content></News>\nend\n",
                 tree.Root());
    ASSERT_GT(peer.Port(), 0);
    UseServer(peer);
    // Collects the time-out of each text request. The single value expected below also shows that
    // a failed text is not asked for a second time.
    std::vector<int> textTimeOuts;
    SetF10Fetcher([&](const char* host, const char* path, const char* target, int timeoutMs) {
        // Only the text request runs with the view's own time-out. Were the title list cut off on
        // a slow machine, no text would be asked for and the test would show nothing.
        const bool text = std::strstr(path, "type=txt") != nullptr;
        if (text) textTimeOuts.push_back(timeoutMs);
        return HttpGetFile(host, path, target, text ? timeoutMs : kFaultOnlyMs);
    });
    auto view = Open();
    view->InitView();
    // The text has not come within its 1500 ms: the area stays empty, no file.
    EXPECT_EQ(textTimeOuts, std::vector<int>{1500});
    EXPECT_EQ(Titles(*view), (std::vector<std::string>{"a"}));
    EXPECT_EQ(std::string(view->RichEdit1->Text.c_str()), "");
    EXPECT_FALSE(Exists(CacheFile("F10_11.ids")));
    // An instrument the service does not know: 404.
    auto other = Open(0, 1);
    other->InitView();
    EXPECT_EQ(other->TitleCount(), 0);
    EXPECT_FALSE(Exists(tree.Path("user/Data/M1000/base/600001/F10_tit.ids")));
    // Two requests for the first view and one for the second: without a title list no text request
    // follows.
    EXPECT_EQ(peer.Requests().size(), 3u);
}

TEST_F(F10View, TheDemonstrationServersGeneratedServiceFillsTheView)
{
    // Declared before the view, so it is destroyed after it.
    netpeers::Child server;
    const int port = StartMarketWebSide(server, tree.Path("accounts.ini"));
    ASSERT_GT(port, 0);
    // The address names the web side's port, as the program's settings do.
    const std::string self = "127.0.0.1:" + std::to_string(port);
    std::snprintf(F10Options.serverAddress, sizeof F10Options.serverAddress, "%s", self.c_str());
    auto view = Open();
    view->InitView();
    EXPECT_EQ(Titles(*view), (std::vector<std::string>{"公司概况", "最新提示", "财务分析", "股东研究", "分红融资", "行业分析"}));
    // The prefix is 16 bytes long in the two-byte character set: 7 for the code and the space, 4
    // for the next two characters, then 2, 1 and 2.
    EXPECT_EQ(std::string(view->RichEdit1->Text.c_str()).substr(0, 16), "600000 资料第1篇");
    // The web-news server list and a news page.
    const std::string list = tree.Path("cfg/webnews.ini");
    // HttpGetFile returns 1 when the file was stored and 0 for a page the server does not have.
    // The target path, relative and with backslashes, ends up in the test tree's cfg folder.
    ASSERT_EQ(HttpGetFile(self.c_str(), "webnews.html", "..\\cfg\\webnews.ini", kFaultOnlyMs), 1);
    EXPECT_NE(ReadBytes(list).find("s1=" + self + "\r\n"), std::string::npos);
    ASSERT_EQ(HttpGetFile(self.c_str(), "Index/abcIndex.html", "..\\cfg\\news.html", kFaultOnlyMs), 1);
    EXPECT_NE(ReadBytes(tree.Path("cfg/news.html")).find("今日要闻"), std::string::npos);
    EXPECT_EQ(HttpGetFile(self.c_str(), "missing.html", "..\\cfg\\missing.html", kFaultOnlyMs), 0);
}

// The demonstration server answers sections that suit what the code is:
// a futures contract, an index, a share and an option each get their own,
// and the view of a futures market shows its titles and texts.
TEST_F(F10View, TheDemonstrationServerAnswersSectionsForEachKindOfInstrument)
{
    netpeers::Child server;
    const int port = StartMarketWebSide(server, tree.Path("accounts.ini"));
    ASSERT_GT(port, 0);
    const std::string self = "127.0.0.1:" + std::to_string(port);
    // The server lists contract months from its own month on: next month's
    // is listed whichever side of a month's end the server started.
    const time_t ahead = time(nullptr) + 8 * 3600 + 31 * 86400;
    std::tm t{};
    // Eight hours were added to the time above, so the UTC conversion yields the date at UTC+8,
    // whatever the zone of the machine.
    gmtime_r(&ahead, &t);
    char month[16];
    // For May 2021, tm_year is 121 and tm_mon is 4, which gives "2105".
    std::snprintf(month, sizeof month, "%02d%02d", t.tm_year % 100, t.tm_mon + 1);
    struct Case {
        std::string code;
        std::vector<std::string> titles;
    } cases[] = {
        {std::string("IF") + month, {"合约规格", "交易规则", "保证金", "交割规则", "品种概况", "最新提示"}},
        {"000001", {"指数简介", "编制方法", "成份股", "行情回顾", "相关期货"}},
        {"600000", {"公司概况", "最新提示", "财务分析", "股东研究", "分红融资", "行业分析"}},
        {std::string("IO") + month + "-C-3900", {"合约规格", "行权规则", "标的资产", "保证金", "风险提示"}},
    };
    // All cases send the same market number, 1, so the server can tell the kinds apart only by the
    // code. Each reply overwrites the same file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_EQ(HttpGetFile(self.c_str(), F10RequestPath("idx", 1, c.code.c_str(), 0).c_str(), "..\\cfg\\idx.xml", kFaultOnlyMs), 1);
        std::vector<std::string> titles;
        // The callback gets raw UTF-8 and returns true to go on to the next entry. The converter
        // is shared, so its output is copied into the vector before the next title replaces it.
        EXPECT_TRUE(ReadF10Titles("..\\cfg\\idx.xml", [&](int32_t, const std::string& utf8) {
            EXPECT_TRUE(Utf8Converter.Convert(utf8.c_str()));
            titles.push_back(Utf8Converter.Output());
            return true;
        }));
        EXPECT_EQ(titles, c.titles);
    }

    const std::string code = std::string("IF") + month;
    TMarketData* futures = AddMarket(2300, 1, {{code.c_str(), "沪深300"}});
    // Replaces the fixture's map, which has no line for market 2300; without a map number the view
    // would ask for nothing. Load has to follow for the new line to take effect.
    WriteBytes(tree.Path("cfg/F10Info.ini"), "[MktMap]\r\n1000=7\r\n2300=6\r\n");
    F10Options.Load(1);
    std::snprintf(F10Options.serverAddress, sizeof F10Options.serverAddress, "%s", self.c_str());
    // The added market is the third one, so its index is 2.
    auto view = Open(2, 0);
    ASSERT_EQ(futures->stockCount, 1);
    view->InitView();
    EXPECT_EQ(Titles(*view), cases[0].titles);
    const std::string text = view->RichEdit1->Text.c_str();
    // A search with rfind from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(text.rfind(code + " 资料第101篇", 0), 0u) << text;
    EXPECT_NE(text.find("交易单位"), std::string::npos) << text;
}

// Esc on the view itself (where the keyboard is when the view opens, and
// where the tool bar's back button sends it) goes back as the text area's
// Esc does.
TEST_F(F10View, EscOnTheViewOrItsTextGoesBack)
{
    auto view = Open();
    for (HWND target : {HWND(view->Handle), HWND(view->RichEdit1->Handle)}) {
        // Exactly one back message is expected for each target, with the view itself as its
        // parameter.
        EXPECT_EQ(BacksAfterEscOn(target), std::vector<LPARAM>{reinterpret_cast<LPARAM>(view.get())}) << (target == view->Handle ? "view" : "text");
    }
}

TEST_F(F10View, InvalidUtf8FailsTheLoadKeepingEarlierTitlesAndTheTableNeverOverflows)
{
    CreateDirectoryA(tree.Path("user/Data").c_str());
    auto view = Open();
    std::string folder;
    uint16_t number = 0;
    ASSERT_TRUE(F10CacheFolder(view->attr.stock, &folder, &number));
    EXPECT_EQ(number, 7);
    view->LoadTitles();  // makes the folders
    // The bytes FF and FE occur nowhere in valid UTF-8. The third entry ends the load, so the
    // valid fourth one is not added either.
    WriteBytes(CacheFile("F10_tit.ids"), TitlesXml({{1, "one"}, {2, "two"}, {3, "bad\xFF\xFE"}, {4, "four"}}));
    EXPECT_FALSE(view->LoadTitles());
    EXPECT_EQ(Titles(*view), (std::vector<std::string>{"one", "two"}));

    // 20 entries, one of them 200 bytes of two-byte characters: 16 entries,
    // the long one cut on a character boundary within 143 bytes.
    std::vector<std::pair<int, std::string>> many;
    std::string longTitle;
    for (int i = 0; i < 100; ++i) longTitle += U8(u8"长");
    many.push_back({1, longTitle});
    for (int i = 2; i <= 20; ++i) many.push_back({i, "t" + std::to_string(i)});
    WriteBytes(CacheFile("F10_tit.ids"), TitlesXml(many));
    // The failed load left "one" and "two" in the table; the count below has to start from an
    // empty one.
    view->ClearTitles();
    EXPECT_TRUE(view->LoadTitles());
    EXPECT_EQ(view->TitleCount(), 16);
    // The title is 100 characters of 2 bytes. Of the 143 bytes allowed, 71 whole characters fill
    // 142, and the last byte stays unused rather than hold half a character.
    EXPECT_EQ(std::strlen(view->titles[0].title), 142u);
    // The table keeps the first entries and drops the rest: t16 is in the last slot, and t17 to
    // t20 are lost.
    EXPECT_EQ(std::string(view->titles[15].title), "t16");
}

TEST_F(F10View, UnmappedMarketsAndUnsafeCodesHaveNoTexts)
{
    // The peer has no replies to give and serves only to record requests, of which there must be
    // none.
    WebPeer peer("", tree.Root());
    UseServer(peer);
    // Each code becomes a folder name in the cache path, and each of these has something with a
    // meaning there: a slash, a backslash, a leading dot or a drive colon. The market itself is
    // mapped, to 8, so it is the code that gets refused.
    TMarketData* unsafe = AddMarket(1001, 0, {{"../x", "a"}, {".hid", "b"}, {"a\\b", "c"}, {"C:x", "d"}, {"a/b", "e"}});
    WriteBytes(tree.Path("cfg/F10Info.ini"), "[MktMap]\r\n1000=7\r\n1001=8\r\n2000=0\r\n");
    F10Options.Load(1);
    for (uint16_t i = 0; i < unsafe->stockCount; ++i) {
        SCOPED_TRACE(unsafe->stocks[i].code);
        auto view = Open(2, i);
        std::string folder;
        uint16_t number = 0;
        EXPECT_FALSE(F10CacheFolder(view->attr.stock, &folder, &number));
        view->InitView();
        EXPECT_EQ(view->TitleCount(), 0);
    }
    auto other = Open(1, 0);  // a market whose map number is 0
    other->InitView();
    EXPECT_EQ(other->TitleCount(), 0);
    EXPECT_TRUE(peer.Requests().empty());
    EXPECT_FALSE(Exists(tree.Path("user/Data/M1001")));
    EXPECT_FALSE(Exists(tree.Path("user/x")));
}

TEST(F10Settings, MapLinesAndServerCandidatesOfTheLoginsNetworkLine)
{
    testing_support::TempTree tree;
    // The options are global, so they are cleared here and at the end to keep other tests'
    // settings apart.
    F10Options.Clear();
    WriteBytes(tree.Path("cfg/F10Info.ini"),
               "[MktMap]\r\n1000=7\r\n2000=0\r\n3000=65536\r\n4000=9\r\n[Server]\r\nAddress0=a.example\r\n"
               "Network0=2\r\nAddress1=b.example\r\nAddress2=c.example\r\nNetwork2=1\r\nAddress3=d.example\r\n"
               "Network3=2\r\nAddress4=\r\nAddress5=e.example\r\n");
    F10Options.marketMap[4000] = 1;
    const uint32_t seeds[] = {1, 2, 3, 7, 11};
    for (uint32_t seed : seeds) {
        F10Options.random.seed(seed);
        std::minstd_rand expected(seed);
        EXPECT_EQ(SelectF10Server(1), 1);
        const char* line1[] = {"b.example", "c.example"};
        EXPECT_STREQ(F10Options.serverAddress, line1[expected() % 2]) << seed;
        // Load chooses a server as well and uses up a draw, so both generators start again from
        // the seed.
        F10Options.random.seed(seed);
        expected.seed(seed);
        F10Options.Load(2);
        const char* line2[] = {"a.example", "d.example"};
        EXPECT_STREQ(F10Options.serverAddress, line2[expected() % 2]) << seed;
    }
    // Lines with number 0 (also in the low 16 bits) add nothing; later
    // lines replace older entries.
    EXPECT_EQ(F10Options.marketMap, (std::map<uint16_t, uint16_t>{{1000, 7}, {4000, 9}}));
    // A line with no candidate keeps the address.
    F10Options.Load(3);
    EXPECT_TRUE(std::strcmp(F10Options.serverAddress, "a.example") == 0 ||
                std::strcmp(F10Options.serverAddress, "d.example") == 0);
    F10Options.Clear();
}

TEST(F10Text, ConversionRefusesInvalidUtf8AndKeepsTheLastText)
{
    // The same converter serves the whole test, so a refused text has an earlier result to leave
    // alone.
    ConVertUtf8ToChar converter;
    ASSERT_TRUE(converter.Convert(reinterpret_cast<const char*>(u8"资料")));
    EXPECT_STREQ(converter.Output(), "资料");
    // Two characters of two bytes each and the ending zero: the length counts the zero.
    EXPECT_EQ(converter.OutputLength(), 5u);
    // One sample for each way to be invalid: a byte that UTF-8 never uses, a three-byte sequence
    // cut short, an overlong zero, a surrogate, a value above 10FFFF and a continuation byte with
    // no lead.
    for (const char* bad : {"\xFF", "a\xE8\xB5", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80x"}) {
        EXPECT_FALSE(converter.Convert(bad)) << testing_support::Hex(bad);
        EXPECT_STREQ(converter.Output(), "资料");
    }
    // Growth past the first buffer.
    const std::string big(100000, 'x');
    ASSERT_TRUE(converter.Convert(big.c_str()));
    EXPECT_EQ(converter.OutputLength(), 100001u);
}

TEST(F10Text, QueryValuesArePercentEncoded)
{
    testing_support::TempTree tree;
    WriteBytes(tree.Path("cfg/F10Info.ini"), "[Server]\r\nLicense=1&2\r\n");
    // Separators inside a value are encoded, so the & in the license becomes %26 and cannot start
    // a new parameter. A space becomes %20, not a plus sign, and the entry number may be negative.
    EXPECT_EQ(F10RequestPath("txt", 3, "A B&c=d", -4),
              "MsgClient//MsgWebClient.aspx?user=xxx&license=1%262&type=txt&subtype=0&market=3&code=A%20B%26c%3Dd&no=-4");
}

TEST(F10Text, TheFirstTitleOfAnIndexAndTheFirstContentWin)
{
    // Titles: one entry an Index, taken from its first Title; Titles nested
    // deeper or outside Indexes/Index, and an Index without one, add nothing.
    const std::string titles = "<Indexes>"
                               "<Index ID=\"7\"><Title>first</Title><Title>second</Title></Index>"
                               "<Index ID=\"8\"><Note><Title>nested</Title></Note></Index>"
                               "<Index><Title>no id</Title></Index>"
                               "<Other><Title>outside</Title></Other>"
                               "</Indexes>";
    std::vector<std::string> seen;
    EXPECT_TRUE(ParseF10Titles(titles, [&](int32_t id, const std::string& utf8) {
        seen.push_back(std::to_string(id) + " " + utf8);
        return true;
    }));
    // An Index without an ID is still reported, with the number 0.
    EXPECT_EQ(seen, (std::vector<std::string>{"7 first", "0 no id"}));

    struct Case {
        const char* xml;
        bool found;
        const char* text;
    };
    for (const Case& c : {Case{"<News><Content>one</Content><Content>two</Content></News>", true, "one"},
                          Case{"<News><Part><Content>deep</Content></Part><Content>own</Content></News>", true, "own"},
                          Case{"<News><Title>t</Title></News>", false, ""},
                          Case{"<Other><Content>elsewhere</Content></Other>", false, ""}}) {
        // Both outputs start wrong on purpose: the text is not empty and found is the opposite of
        // what is expected. The parser must therefore set both, also when there is no content.
        // That case still returns true, because the XML itself was readable.
        std::string text = "left over";
        bool found = !c.found;
        ASSERT_TRUE(ParseF10Content(c.xml, &text, &found)) << c.xml;
        EXPECT_EQ(found, c.found) << c.xml;
        EXPECT_EQ(text, c.text) << c.xml;
    }
}

TEST_F(F10View, HeaderCellsFollowTheWidth)
{
    // Each hit pairs a point with its entry, or -1 for none. Cells start at x 95, y 2 and are 75
    // by 24 pixels, in two rows; the entry is row * columns + column. At width 900, the point
    // 620,30 is in column (620 - 95) / 75 = 7 of the second row, so 8 + 7 = 15. At width 600 there
    // are 5 columns, and x 470 is just past the last one.
    struct Case {
        int width;
        int columns;
        std::vector<std::pair<POINT, int>> hits;
    } cases[] = {
        {284, 0, {{{100, 10}, -1}}},
        {600, 5, {{{95, 2}, 0}, {{169, 25}, 0}, {{170, 10}, 1}, {{94, 10}, -1}, {{395, 10}, 4}, {{95, 26}, 5}, {{395, 49}, 9},
                  {{470, 10}, -1}, {{470, 30}, -1}}},
        {659, 5, {{{395, 30}, 9}, {{470, 30}, -1}}},
        {900, 8, {{{620, 30}, 15}, {{95, 26}, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        auto view = Open(0, 0, c.width, 400);
        // A negative result for a very narrow view counts as no columns.
        EXPECT_EQ(std::max(0, TTextForm::TitleColumns(c.width)), c.columns);
        ASSERT_EQ(view->ClientWidth, c.width);
        for (const auto& [p, entry] : c.hits) EXPECT_EQ(view->HitEntry(p.x, p.y), entry) << p.x << "," << p.y;
        // Below a width of 810 the text starts 24 pixels lower.
        EXPECT_EQ(view->RichEdit1->Top, c.width < 810 ? 88 : 64);
        EXPECT_EQ(view->RichEdit1->Left, 12);
    }
}

TEST_F(F10View, HiddenEntriesCannotBeClickedAndTheHintShowsWhenNarrow)
{
    auto view = Open(0, 0, 600, 400);
    // At this width 5 columns in 2 rows show t0 to t9; the last six entries are in the table but
    // have no cell.
    for (int i = 0; i < 16; ++i) view->AddTitle(("t" + std::to_string(i)).c_str(), i);
    view->Show();
    wintest::RecordWindowDrawing(view->Handle, true);
    view->Repaint();
    const std::vector<std::string> drawn = wintest::RecordedDrawing(view->Handle);
    wintest::RecordWindowDrawing(view->Handle, false);
    auto drew = [&](const std::string& text) {
        // The quotes are part of the search, so that "t1" would not be found in "t10".
        for (const std::string& line : drawn)
            if (line.find("\"" + text + "\"") != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(drew("t9"));
    EXPECT_FALSE(drew("t10"));
    EXPECT_TRUE(drew("请放大窗口查看完整内容。"));
    // Clicks on every cell of the header: entries 10-15 never get selected.
    for (int x = 95; x < 470; x += 10)
        for (int y = 2; y < 50; y += 6) {
            view->FormMouseDown(nullptr, mbLeft, TShiftState(), x, y);
            EXPECT_LT(view->selected, 10);
        }
    // Column (400 - 95) / 75 = 4 of the second row is entry 5 + 4 = 9. The last visible entry can
    // be selected, so the loop above did not pass merely because clicks were ignored.
    view->FormMouseDown(nullptr, mbLeft, TShiftState(), 400, 30);
    EXPECT_EQ(view->selected, 9);
}

TEST_F(F10View, LinksReachTheOpenerOnlyForWebAddresses)
{
    auto view = Open();
    view->Show();
    // Comes before the text is set, since InitView fills the text area itself.
    view->InitView();
    const std::string longLink = "http://x.example/" + std::string(495, 'a');  // 512 characters
    const std::string text = "http://a.example/p https://b.example/ file:///etc/passwd ftp://c.example/ " + longLink;
    view->RichEdit1->Text = text.c_str();
    // The mouse button going down opens a link and going up does not, so a click opens it once. A
    // link of 511 characters still opens, one of 512 gets a message box, and so does an address
    // that is neither http nor https.
    struct Case {
        std::string link;
        UINT mouse;
        std::vector<std::string> opened;
        std::vector<std::string> boxes;
    } cases[] = {
        {"http://a.example/p", WM_LBUTTONDOWN, {"http://a.example/p"}, {}},
        {"http://a.example/p", WM_LBUTTONUP, {}, {}},
        {"https://b.example/", WM_LBUTTONDOWN, {"https://b.example/"}, {}},
        {"file:///etc/passwd", WM_LBUTTONDOWN, {}, {"无法启动浏览器。  "}},
        {"ftp://c.example/", WM_LBUTTONDOWN, {}, {"无法启动浏览器。  "}},
        {longLink, WM_LBUTTONDOWN, {}, {"链接地址太长。  "}},
        {longLink.substr(0, 511), WM_LBUTTONDOWN, {longLink.substr(0, 511)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.substr(0, 40));
        // The fixture collects both lists, so they are emptied to hold only this case's results.
        opened.clear();
        boxes.clear();
        ENLINK notice{};
        notice.nmhdr.hwndFrom = view->RichEdit1->Handle;
        notice.nmhdr.code = EN_LINK;
        notice.msg = c.mouse;
        // The range counts characters and find counts bytes; the two agree because the whole text
        // is ASCII.
        notice.chrg.cpMin = LONG(text.find(c.link));
        notice.chrg.cpMax = notice.chrg.cpMin + LONG(c.link.size());
        // The notice is answered with 1 in every case, also when no link is opened.
        EXPECT_EQ(SendMessageA(view->Handle, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice)), 1);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(boxes, c.boxes);
    }
}

TEST_F(F10View, SaveAsWritesWholeLinesUnderTheCompletedName)
{
    auto view = Open();
    // Far wider than the view, so it wraps on screen; the saved file must still hold it as a
    // single line.
    const std::string longLine(2000, 'L');
    view->RichEdit1->Text = ("第一行\n" + longLine + "\n末行").c_str();
    // A folder with a dot in its name: only the last part of the path may decide whether an
    // extension is missing.
    CreateDirectoryA(tree.Path("user/a.b").c_str());
    struct Case {
        std::string chosen, written;
    } cases[] = {
        {tree.Path("user/report"), tree.Path("user/report.txt")},
        {tree.Path("user/a.b/report"), tree.Path("user/a.b/report.txt")},
        {tree.Path("user/notes.log"), tree.Path("user/notes.log")},
    };
    for (const Case& c : cases) {
        SetCommonDialogAnswerer([&](const CommonDialogCall& call) {
            CommonDialogAnswer a;
            // Says yes to a save dialog only; if the view opened another kind, nothing would be
            // written.
            a.ok = call.kind == CommonDialogKind::Save;
            a.fileName = c.chosen;
            return a;
        });
        view->N2Click(nullptr);
        // Line breaks are saved as a carriage return and line feed, and the last line gets one
        // too, though the text has none there.
        EXPECT_EQ(ReadBytes(c.written), "第一行\r\n" + longLine + "\r\n末行\r\n") << c.chosen;
    }
    // A backslash separates folders just as a slash does.
    EXPECT_EQ(text_view::SaveAsName("a.b\\report"), "a.b\\report.txt");
    // A file that cannot be made is skipped in silence.
    SetCommonDialogAnswerer([&](const CommonDialogCall&) {
        CommonDialogAnswer a;
        a.ok = true;
        a.fileName = tree.Path("user/missing/x.txt");
        return a;
    });
    view->N2Click(nullptr);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(F10View, ZoomStopsAtStepsZeroAndTen)
{
    // The theme's font is read when the view is built, so the global entry is changed only around
    // Open and put back before any check can end the test.
    const ThemeFont saved = ThemeFonts[1];
    ThemeFonts[1] = ThemeFont{0, "宋体", 12};
    auto view = Open();
    ThemeFonts[1] = saved;
    EXPECT_EQ(view->RichEdit1->Font->Height, -12);
    // More steps than there are, so the extra ones must have no effect. A negative Height is a
    // character height in pixels: -21 at step 10 and -11 at step 0, one pixel a step.
    for (int i = 0; i < 12; ++i) view->Notify(NOTIFY_ZOOM, STKPTR(), 1, 0);
    EXPECT_EQ(view->fontStep, 10);
    EXPECT_EQ(view->RichEdit1->Font->Height, -21);
    for (int i = 0; i < 12; ++i) view->Notify(NOTIFY_ZOOM, STKPTR(), -1, 0);
    EXPECT_EQ(view->fontStep, 0);
    EXPECT_EQ(view->RichEdit1->Font->Height, -11);
}

TEST_F(F10View, PrintsTheTextToPdf)
{
    auto view = Open();
    std::string text;
    // Two hundred lines give the printer far more than the view can show at once.
    for (int i = 0; i < 200; ++i) text += "行 " + std::to_string(i) + "\n";
    view->RichEdit1->Text = text.c_str();
    const std::string pdf = tree.Path("user/f10.pdf");
    SetCommonDialogAnswerer([&](const CommonDialogCall& call) {
        CommonDialogAnswer a;
        // Only a print dialog is accepted, and its answer names the PDF file to write.
        a.ok = call.kind == CommonDialogKind::Print;
        a.pdfFile = pdf;
        return a;
    });
    view->PrintView();
    const std::string bytes = ReadBytes(pdf);
    ASSERT_GT(bytes.size(), 100u);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    // Cancelled: nothing printed.
    DeleteFileA(pdf.c_str());
    // A default answer stands for a cancelled dialog. The first PDF was deleted before, so a file
    // found afterwards could only come from this call.
    SetCommonDialogAnswerer([](const CommonDialogCall&) { return CommonDialogAnswer{}; });
    view->PrintView();
    EXPECT_FALSE(Exists(pdf));
}

TEST_F(F10View, PageKeysStepThroughTheMarketWrappingAtTheEnd)
{
    // Opens the last of the market's three instruments, so the next one wraps to index 0 and the
    // previous one is index 1. NeighbourStock only works out the neighbour; the view moves with
    // the key below.
    auto view = Open(0, 2);
    EXPECT_EQ(view->NeighbourStock(1), STKPTR(0, 0, 0));
    EXPECT_EQ(view->NeighbourStock(-1), STKPTR(0, 0, 1));
    WORD key = VK_NEXT;
    view->FormKeyDown(nullptr, key, TShiftState());
    // The key is passed by reference and set to 0 to mark it as used, which keeps it from further
    // handling.
    EXPECT_EQ(key, 0);
    EXPECT_EQ(view->attr.stock, STKPTR(0, 0, 0));
    // A list of one item keeps the instrument.
    const STKPTR only(0, 0, 1);
    view->stockList.Adopt(StockListCreate(&only, 1), 0);
    StockListAddRef(view->stockList.list);
    view->StepStock(1);
    EXPECT_EQ(view->attr.stock, only);
}

}  // namespace
