// The statement cache files: their layout, the round trip, and the headers
// and streams that must not be trusted.
#include "autoorders/statement_cache.h"
#include "platform/files/fileapi.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class StatementCacheFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("statement_cache_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const char* name) const { return (dir / name).string(); }
    static void Write(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir;
};

TEST_F(StatementCacheFiles, StatementRoundTripsThroughALengthAndAZlibStream)
{
    std::string statement;
    for (int i = 0; i < 2000; ++i) statement += "|20250103|SHFE|cu2502|买|75000.00|" + std::to_string(i) + "|\r\n";
    Write(Path("source"), statement);
    ASSERT_EQ(CompressStatementFile(Path("source").c_str(), Path("20250103").c_str()), StatementCaching::Kept);
    const std::string cache = Read(Path("20250103"));
    ASSERT_GT(cache.size(), 4u);
    const uint32_t n = uint8_t(cache[0]) | uint8_t(cache[1]) << 8 | uint8_t(cache[2]) << 16 | uint32_t(uint8_t(cache[3])) << 24;
    EXPECT_EQ(n, statement.size());
    // The rest is a plain zlib stream of the text.
    std::string plain(n, '\0');
    uLongf length = n;
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(plain.data()), &length,
                         reinterpret_cast<const Bytef*>(cache.data() + 4), uLong(cache.size() - 4)),
              Z_OK);
    EXPECT_EQ(plain, statement);

    ASSERT_TRUE(ExpandStatementFile(Path("20250103").c_str(), Path("temp").c_str()));
    EXPECT_EQ(Read(Path("temp")), statement);
}

// Mended: an empty statement was kept as an empty cache file, which is
// also what a writer killed in the middle leaves; neither is kept as a day.
TEST_F(StatementCacheFiles, AnEmptyStatementIsNotKept)
{
    Write(Path("source"), "");
    EXPECT_EQ(CompressStatementFile(Path("source").c_str(), Path("day").c_str()), StatementCaching::NothingToKeep);
    EXPECT_FALSE(fs::exists(Path("day")));
}

// Mended: the cache was written in place, and removed when that failed.
TEST_F(StatementCacheFiles, ACacheThatCannotBeWrittenLeavesWhatStoodThere)
{
    Write(Path("source"), "statement text");
    Write(Path("day"), "old");
    FailReplacerWritesForTests(ENOSPC);
    EXPECT_EQ(CompressStatementFile(Path("source").c_str(), Path("day").c_str()), StatementCaching::NotSaved);
    FailReplacerWritesForTests(0);
    EXPECT_EQ(Read(Path("day")), "old");
    fs::remove(Path("day"));
    fs::create_directory(Path("day"));
    EXPECT_EQ(CompressStatementFile(Path("source").c_str(), Path("day").c_str()), StatementCaching::NotSaved);
    EXPECT_TRUE(fs::is_directory(Path("day")));
}

TEST_F(StatementCacheFiles, UntrustworthyCacheFilesAreDeleted)
{
    // Mended: the header could ask for a 4 GiB buffer; a file that does not
    // expand was kept and read as an empty day on every run.
    const std::string good = CompressStatement("statement text");
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"4 GiB header", std::string("\xFF\xFF\xFF\xFF", 4) + good.substr(4)},
        {"above the cap", std::string("\x01\x00\x00\x04", 4) + good.substr(4)},
        {"length differs", std::string("\x20\x00\x00\x00", 4) + good.substr(4)},
        {"stream cut", good.substr(0, good.size() - 3)},
        {"header cut", good.substr(0, 3)},
        {"empty", std::string()},
        {"header alone", good.substr(0, 4)},
        {"length 0", std::string(4, '\0') + good.substr(4)},
        {"not zlib", std::string("\x05\x00\x00\x00hello", 9)},
    };
    for (const Case& c : cases) {
        Write(Path("day"), c.bytes);
        Write(Path("temp"), "left over");
        EXPECT_FALSE(ExpandStatementFile(Path("day").c_str(), Path("temp").c_str())) << c.name;
        EXPECT_FALSE(fs::exists(Path("day"))) << c.name;
        EXPECT_EQ(Read(Path("temp")), "") << c.name;
    }
    std::string text;
    EXPECT_TRUE(ExpandStatement(good, text));
    EXPECT_EQ(text, "statement text");
}

TEST_F(StatementCacheFiles, MissingSourceWritesNoCache)
{
    EXPECT_EQ(CompressStatementFile(Path("none").c_str(), Path("day").c_str()), StatementCaching::NoSource);
    EXPECT_FALSE(fs::exists(Path("day")));
}

}  // namespace
