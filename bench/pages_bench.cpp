// Page files: loading the delivered default page, and building the page list
// from its index and the two page folders, each as the program does it:
// inside the handling of one window message, so one run of settings
// look-ups (ProfileBurst). References: reading the page file's bytes, and
// listing the two folders.
#include "foundation/user_folder.h"
#include "platform/files/fileapi.h"
#include "platform/files/profile.h"
#include "views/page_files.h"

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
#include <string>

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

static void BM_LoadDeliveredPage(benchmark::State& state)
{
    PageTree tree;
    PageImage image;
    for (auto _ : state) {
        ProfileBurst message;
        PageLoad r = LoadPageFile(DELIVERED_DEFAULT_PAGE, image);
        benchmark::DoNotOptimize(r);
    }
    state.counters["read"] = LoadPageFile(DELIVERED_DEFAULT_PAGE, image) == PageLoad::Read;
}
BENCHMARK(BM_LoadDeliveredPage);

static void BM_ReadDeliveredPageBytes(benchmark::State& state)
{
    PageTree tree;
    const std::string path = (tree.root / "cfg" / "Default.ppg").string();
    char buf[65536];
    for (auto _ : state) {
        std::FILE* in = std::fopen(path.c_str(), "rb");
        size_t n = in ? std::fread(buf, 1, sizeof buf, in) : 0;
        if (in) std::fclose(in);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ReadDeliveredPageBytes);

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
