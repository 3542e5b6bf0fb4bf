// Page files: loading the delivered default page, and building the page list
// from its index and the two page folders, each as the program does it:
// inside the handling of one window message, so one run of settings
// look-ups (ProfileBurst). References: the page file read whole with stdio
// and its tree built by a plain recursive reader of the newest form (the
// same records copied and the same names resolved, without the program's
// checks, path rules and file layer), its tree checked equal to the
// program's before timing; and listing the two folders.
#include "foundation/user_folder.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"
#include "views/page_files.h"
#include "views/view_records.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <memory>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

// A program tree with the delivered page and eight pages in each page
// folder, all last changed long ago, as on a machine that starts the program.
class PageTree {
public:
    PageTree()
    {
        root = fs::temp_directory_path() / ("clbench-pages-" + std::to_string(std::random_device{}()));
        fs::create_directories(root / "bin");
        fs::create_directories(root / "cfg");
        fs::create_directories(root / "user");
        oldCwd = GetCurrentDirectoryA();
        SetCurrentDirectoryA((root / "bin").string().c_str());
        savedUser = UserFolder;
        SetUserFolder("..\\user\\");

        PageFileNode top;
        top.splitKind = 1;
        top.first = std::make_unique<PageFileNode>();
        top.first->leaf = true;
        top.second = std::make_unique<PageFileNode>();
        top.second->leaf = true;
        char name[PAGE_NAME_SIZE] = "Bench page";
        const std::string bytes = SerializePage(name, top);
        Put(root / "cfg" / "Default.ppg", bytes);
        for (int n = 0; n < 8; ++n) {
            Put(root / "cfg" / ("vmpage" + std::to_string(n) + ".ppg"), bytes);
            Put(root / "user" / ("vmpage" + std::to_string(n) + ".ppg"), bytes);
        }
        LoadPageList();  // writes the index
        for (const char* dir : {"", "bin", "cfg", "user"}) Settle(root / dir);
        for (const auto& e : fs::directory_iterator(root / "user")) Settle(e.path());
        // The change times cannot be set back: wait until they are older
        // than the tick within which a folder or file counts as still
        // changing (0.1 s), as they long are when the program starts.
        // Otherwise the first iterations measure a tree just made.
        ::usleep(150 * 1000);
    }
    ~PageTree()
    {
        SetUserFolder(savedUser.c_str());
        SetCurrentDirectoryA(oldCwd.c_str());
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;

private:
    static void Put(const fs::path& p, const std::string& bytes)
    {
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        Settle(p);
    }
    static void Settle(const fs::path& p)
    {
        struct timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ::utimensat(AT_FDCWD, p.c_str(), times, 0);
    }
    std::string oldCwd, savedUser;
};
}  // namespace

namespace {

// The reference reader: the newest form only, trusted.
uint32_t Word(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::unique_ptr<PageFileNode> ReferenceNode(const uint8_t* body, uint32_t offset)
{
    const uint8_t* rec = body + offset;
    auto node = std::make_unique<PageFileNode>();
    node->splitKind = int32_t(Word(rec + 12));
    std::memcpy(&node->share, rec + 16, sizeof node->share);
    if (Word(rec + 8) != 0) {
        node->leaf = true;
        VIEW_ATTR_FILE_VERSION_15 form;
        std::memcpy(&form, rec + PAGE_NODE_SIZE, sizeof form);
        node->attr.FromFileVersion(form);
        const uint8_t* data = rec + PAGE_NODE_SIZE + sizeof form;
        std::memcpy(static_cast<void*>(&node->data), data, offsetof(MVCDATA_16, reserved4156));
        std::memcpy(node->data.blockNames, data + offsetof(MVCDATA_16, blockNames), sizeof node->data.blockNames);
        node->data.ResolveBlockNames();
        node->data.OverlayTexts(0);
        return node;
    }
    if (uint32_t first = Word(rec)) node->first = ReferenceNode(body, first);
    if (uint32_t second = Word(rec + 4)) node->second = ReferenceNode(body, second);
    return node;
}

bool ReferenceLoad(const char* path, std::vector<uint8_t>& bytes, PageImage& out)
{
    std::FILE* in = std::fopen(path, "rb");
    if (!in) return false;
    struct stat st;
    bool ok = ::fstat(::fileno(in), &st) == 0 && st.st_size > off_t(PAGE_HEADER_SIZE);
    if (ok) {
        bytes.resize(size_t(st.st_size));
        ok = std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
    }
    std::fclose(in);
    if (!ok || std::memcmp(bytes.data(), "vmpage16", 8) != 0) return false;
    out.version = 16;
    std::memcpy(out.name, bytes.data() + 8, PAGE_NAME_SIZE);
    out.top = ReferenceNode(bytes.data() + PAGE_HEADER_SIZE, 0);
    return true;
}

bool SameTree(const PageFileNode* a, const PageFileNode* b)
{
    if (!a || !b) return a == b;
    if (a->splitKind != b->splitKind || a->share != b->share || a->leaf != b->leaf) return false;
    if (a->leaf)
        return std::memcmp(&a->attr, &b->attr, sizeof a->attr) == 0 &&
               std::memcmp(static_cast<const void*>(&a->data), static_cast<const void*>(&b->data), sizeof a->data) == 0;
    return SameTree(a->first.get(), b->first.get()) && SameTree(a->second.get(), b->second.get());
}

// Both readers give the same page before either is timed.
bool ReadersAgree(benchmark::State& state, const PageTree& tree)
{
    PageImage program, reference;
    std::vector<uint8_t> bytes;
    if (LoadPageFile(DELIVERED_DEFAULT_PAGE, program) != PageLoad::Read ||
        !ReferenceLoad((tree.root / "cfg" / "Default.ppg").string().c_str(), bytes, reference) ||
        std::memcmp(program.name, reference.name, PAGE_NAME_SIZE) != 0 || !SameTree(program.top.get(), reference.top.get())) {
        state.SkipWithError("the reference reader gives another page than the program");
        return false;
    }
    return true;
}

}  // namespace

static void BM_LoadDeliveredPage(benchmark::State& state)
{
    PageTree tree;
    if (!ReadersAgree(state, tree)) return;
    PageImage image;
    for (auto _ : state) {
        ProfileBurst message;
        PageLoad r = LoadPageFile(DELIVERED_DEFAULT_PAGE, image);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_LoadDeliveredPage);

static void BM_ReadAndParseDeliveredPage(benchmark::State& state)
{
    PageTree tree;
    if (!ReadersAgree(state, tree)) return;
    const std::string path = (tree.root / "cfg" / "Default.ppg").string();
    std::vector<uint8_t> bytes;
    PageImage image;
    for (auto _ : state) {
        bool read = ReferenceLoad(path.c_str(), bytes, image);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_ReadAndParseDeliveredPage);

static void BM_LoadPageList(benchmark::State& state)
{
    PageTree tree;
    for (auto _ : state) {
        ProfileBurst message;
        LoadPageList();
        benchmark::DoNotOptimize(PageCount);
    }
    state.counters["pages"] = PageCount;
}
BENCHMARK(BM_LoadPageList);

static void BM_ListPageFolders(benchmark::State& state)
{
    PageTree tree;
    for (auto _ : state) {
        size_t n = 0;
        for (const char* dir : {"cfg", "user"})
            for (const auto& e : fs::directory_iterator(tree.root / dir)) n += e.path().native().size();
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ListPageFolders);
