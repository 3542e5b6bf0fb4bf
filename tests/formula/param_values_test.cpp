// The parameter values file "iparam.dat": per-period values loaded into and
// saved from indicators, with the library's values as the fallback.
#include "library_fixture.h"

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;
using namespace library_fixture;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

// Checks how indicators save and load their per-slot parameter values through a file in the user
// folder. The fixture fills the shared index library with MACD and KDJ, and the tests make
// separate indicators of the same names that save to and load from that file. Library values stand
// in when there is no file and fill the unsaved slots of a new record. The tests read the raw
// bytes back, so they fix the file layout as well as the behaviour.
class ParamValues : public LibraryTree {
protected:
    void SetUp() override
    {
        LibraryTree::SetUp();
        CVmIndexManager* library = CVmIndexManager::GetInstance();
        // The library is one instance shared by the whole process, so it is emptied here and again
        // in TearDown to keep tests independent.
        library->RemoveAll();
        // The library's current values: 10 and 20, ranges 1..30 and 1..100.
        auto* macd = MakeIndex("MACD", {{"S", 1, 30, 12, 10}, {"L", 1, 100, 26, 20}});
        // The group must exist before the next line, which finds it again through GetFirstGroup.
        library->AddIndex(library->AddGroup("G"), macd);
        library->AddIndex(library->GetFirstGroup(), MakeIndex("KDJ", {{"N", 1, 100, 9, 9}}));
    }
    void TearDown() override
    {
        CVmIndexManager::GetInstance()->RemoveAll();
        LibraryTree::TearDown();
    }
    // Field order matters for the braces: {"S", 1, 30, 12, 10} is range 1..30, default 12, current
    // value 10.
    struct P {
        const char* name;
        double min, max, def, value;
    };
    static CVmIndex* MakeIndex(const char* name, std::initializer_list<P> params)
    {
        auto* index = new CVmIndex;
        std::strcpy(index->name, name);
        for (const P& p : params) {
            CVmIndexParam r{};
            std::strcpy(r.name, p.name);
            r.minValue = p.min;
            r.maxValue = p.max;
            r.defaultValue = p.def;
            r.value = p.value;
            index->AddParam(r);
        }
        return index;
    }
    std::string FilePath() const { return tree.Path("user/iparam.dat"); }
    // Reads parameter p, slot s of a record: a 4-byte header, then records of 16 name bytes and 16
    // x 16 doubles (16 + 2048 = 2064). Record 1, parameter 0, slot 3 is at 4 + 2064 + 16 + 24 =
    // 2108. The bytes are copied because these offsets are not multiples of 8.
    static double At(const std::string& file, size_t record, int p, int s)
    {
        double v;
        std::memcpy(&v, file.data() + 4 + record * 2064 + 16 + (p * 16 + s) * 8, 8);
        return v;
    }
    // A chart's copy with its own current values.
    static std::unique_ptr<CVmIndex> Chart(const char* name, double s, double l)
    {
        return std::unique_ptr<CVmIndex>(MakeIndex(name, {{"S", 1, 30, 12, s}, {"L", 1, 100, 26, l}}));
    }
};

TEST_F(ParamValues, WithoutAFileTheLibraryValuesApply)
{
    auto chart = Chart("macd", 3, 4);
    chart->LoadParamValues(8);
    EXPECT_EQ(chart->params[0].value, 10);
    EXPECT_EQ(chart->params[1].value, 20);
    EXPECT_FALSE(fs::exists(FilePath()));
}

TEST_F(ParamValues, SavingOneSlotKeepsTheLibraryValuesElsewhereAndSlotZeroReplacesAll)
{
    auto chart = Chart("MACD", 5, 50);
    chart->SaveParamValues(5);
    std::string file = ReadBytes(FilePath());
    ASSERT_EQ(file.size(), 4u + 2064);
    // The explicit length keeps the three zero bytes, which would otherwise end the string after
    // the first.
    EXPECT_EQ(file.substr(0, 4), std::string("\1\0\0\0", 4));
    EXPECT_EQ(file.substr(4, 16), Field("MACD", 16));
    for (int s = 0; s < 16; ++s) {
        EXPECT_EQ(At(file, 0, 0, s), s == 5 ? 5 : 10) << s;
        EXPECT_EQ(At(file, 0, 1, s), s == 5 ? 50 : 20) << s;
        EXPECT_EQ(At(file, 0, 2, s), 0) << s;  // rows past the count are zeros
    }

    // Another slot changes only that slot of the record.
    chart->params[0].value = 7;
    chart->SaveParamValues(9);
    file = ReadBytes(FilePath());
    ASSERT_EQ(file.size(), 4u + 2064);
    EXPECT_EQ(At(file, 0, 0, 9), 7);
    EXPECT_EQ(At(file, 0, 0, 5), 5);
    EXPECT_EQ(At(file, 0, 0, 1), 10);

    // A second name appends its record; slot 0 replaces every slot.
    auto kdj = std::unique_ptr<CVmIndex>(MakeIndex("KDJ", {{"N", 1, 100, 9, 14}}));
    kdj->SaveParamValues(3);
    chart->params[0].value = 8;
    chart->params[1].value = 9;
    chart->SaveParamValues(0);
    file = ReadBytes(FilePath());
    ASSERT_EQ(file.size(), 4u + 2 * 2064);
    for (int s = 0; s < 16; ++s) {
        EXPECT_EQ(At(file, 0, 0, s), 8) << s;
        EXPECT_EQ(At(file, 0, 1, s), 9) << s;
    }
    // Replacing all slots of MACD left the KDJ record alone.
    EXPECT_EQ(At(file, 1, 0, 3), 14);

    // Loading per slot, by name without regard to case.
    auto reader = Chart("Macd", 0, 0);
    reader->LoadParamValues(4);
    EXPECT_EQ(reader->params[0].value, 8);
    auto other = std::unique_ptr<CVmIndex>(MakeIndex("kdj", {{"N", 1, 100, 9, 1}}));
    other->LoadParamValues(3);
    EXPECT_EQ(other->params[0].value, 14);
    // Slot 2 was never saved itself; it got the library's 9 when slot 3 created the record.
    other->LoadParamValues(2);
    EXPECT_EQ(other->params[0].value, 9);  // the library's value there
}

TEST_F(ParamValues, StoredValuesAreClampedAndNotANumberGivesTheDefault)
{
    auto chart = Chart("MACD", 50, NAN);
    chart->SaveParamValues(0);
    // The range moved: 50 for 1..30.
    auto reader = Chart("MACD", 1, 1);
    reader->LoadParamValues(8);
    EXPECT_EQ(reader->params[0].value, 30);
    // Not a number gives the default 26, not the library's current 20.
    EXPECT_EQ(reader->params[1].value, 26);
    // Below the minimum.
    chart->params[0].value = -4;
    chart->SaveParamValues(0);
    reader->LoadParamValues(8);
    EXPECT_EQ(reader->params[0].value, 1);

    // A name without a record keeps its values; a chain loads each by its
    // own name.
    auto chain = Chart("KDJ", 2, 3);
    reader->next = chain.get();
    reader->LoadParamValues(8);
    // Unlinked because chain has its own owner and is destroyed before reader, which would leave
    // this pointer dangling.
    reader->next = nullptr;
    EXPECT_EQ(chain->params[0].value, 2);
    EXPECT_EQ(reader->params[0].value, 1);
}

TEST_F(ParamValues, AnotherVersionIsSetAsideAtTheNextSaveAndSlotsOutsideTheTableAreRefused)
{
    std::string v2(4 + 2064, '\0');
    v2[0] = 2;
    WriteBytes(FilePath(), v2);
    auto chart = Chart("MACD", 5, 6);
    chart->LoadParamValues(8);
    EXPECT_EQ(chart->params[0].value, 5);  // untouched, and the file kept
    EXPECT_EQ(ReadBytes(FilePath()), v2);

    chart->SaveParamValues(5);
    EXPECT_EQ(ReadBytes(tree.Path("user/iparam.dat.old")), v2);
    const std::string file = ReadBytes(FilePath());
    ASSERT_EQ(file.size(), 4u + 2064);
    EXPECT_EQ(file[0], 1);
    EXPECT_EQ(At(file, 0, 0, 5), 5);

    // Valid slots are 0 to 15: these are one past the end, one below the start and the largest
    // int8_t.
    for (int8_t slot : {int8_t(16), int8_t(-1), int8_t(127)}) {
        // 11 is in no slot of the stored row (5 in slot 5, 10 elsewhere), so a load that read any
        // of them would show.
        chart->params[0].value = 11;
        chart->SaveParamValues(slot);
        EXPECT_EQ(ReadBytes(FilePath()), file) << int(slot);
        chart->LoadParamValues(slot);
        EXPECT_EQ(chart->params[0].value, 11) << int(slot);
    }

    // An incomplete record at the end is written over.
    WriteBytes(FilePath(), file + std::string(100, 'x'));
    auto kdj = std::unique_ptr<CVmIndex>(MakeIndex("KDJ", {{"N", 1, 100, 9, 14}}));
    kdj->SaveParamValues(0);
    const std::string grown = ReadBytes(FilePath());
    ASSERT_EQ(grown.size(), 4u + 2 * 2064);
    EXPECT_EQ(grown.substr(4 + 2064, 16), Field("KDJ", 16));
}

}  // namespace
