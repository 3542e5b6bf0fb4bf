// A program tree with the cipher keys, and library and export contents built
// by hand (byte by byte, apart from the writer under test).
#pragma once
#include "formula/index_library_file.h"
#include "formula/vm_index.h"
#include "formula/vm_index_manager.h"
#include "foundation/user_folder.h"
#include "platform/windows/msgbox.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace library_fixture {

// Key for the library files. It differs from the export key in the same ini file, so content
// enciphered with the wrong one of the two is noticed.
inline const std::string kTestKey = "TestKey-0123abcd";

// Writes the low byte first on any machine: 1 becomes the bytes 1, 0, 0, 0.
inline void Put32(std::string* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out->push_back(char(uint8_t(v >> (8 * i))));
}

// Fixed width, filled with zeros. Longer text is cut, and text that fills the field has no
// terminator.
inline std::string Field(const std::string& text, size_t size)
{
    std::string f(size, '\0');
    std::memcpy(f.data(), text.data(), std::min(size, text.size()));
    return f;
}

// The name takes 32 bytes and the five doubles 8 each, 72 bytes in all, in the byte order of the
// machine.
inline std::string ParamRecord(const std::string& name, double min, double max, double def, double value)
{
    std::string r = Field(name, 32);
    for (double d : {min, max, def, 1.0, value}) r.append(reinterpret_cast<const char*>(&d), 8);
    return r;
}

struct EntrySpec {
    std::string name;
    std::string formula = "A:C;";
    uint32_t flags = 0;
    std::string title = "";
    std::string notes = "";
    std::vector<std::string> params = {};
    std::string password = "";
};

// The leading one marks an entry where a zero would mark a group or its end. Texts carry their
// length and no terminator. With the default fields an entry takes 73 bytes: 1 + 16 + 32 for the
// fixed part, then 4 + 4 + 8 + 4 + 4.
inline std::string Entry(const EntrySpec& e)
{
    std::string out(1, '\1');
    out += Field(e.name, 16) + Field(e.password, 32);
    Put32(&out, uint32_t(e.title.size()));
    out += e.title;
    Put32(&out, uint32_t(e.params.size()));
    for (const std::string& p : e.params) out += p;
    Put32(&out, uint32_t(e.formula.size()));
    out += e.formula;
    Put32(&out, uint32_t(e.notes.size()));
    out += e.notes;
    Put32(&out, e.flags);
    return out;
}

// Seven letters and the version make 11 bytes, one less than the head of an export file.
inline std::string LibraryHead()
{
    std::string out = "VmIndex";
    Put32(&out, 1);
    return out;
}

// A library group: name field, entries, end marker.
inline std::string Group(const std::string& name, const std::vector<EntrySpec>& entries)
{
    std::string out = Field(name, 32);
    for (const EntrySpec& e : entries) out += Entry(e);
    return out + std::string(1, '\0');
}

// A program tree (working folder bin/) with the keys in cfg/VmIndex.ini, the
// user folder set, and every message box recorded.
class LibraryTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The user folder is global, so the old value is kept for TearDown.
        savedUser = UserFolder;
        SetUserFolder(tree.Path("user/").c_str());
        testing_support::WriteBytes(tree.Path("cfg/VmIndex.ini"),
                                    "[Cipher]\nLibraryKey=" + kTestKey + "\nExportKey=OtherKey-4567efgh\n");
        SetMessageBoxAnswerer([this](const MessageBoxCall& c) {
            boxes.push_back(c.caption + "|" + c.text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        // Replaces the callback that captures this fixture before the fixture is gone.
        testing_support::FailOnMessageBox();
        SetUserFolder(savedUser.c_str());
    }
    std::string SystemPath() const { return tree.Path("cfg/VmIndexS.dat"); }
    std::string UserPath() const { return tree.Path("user/vmindexu.dat"); }
    // Another key can be given to write a file that the program's own key does not open.
    void WriteSystem(const std::string& plain, const std::string& key = kTestKey)
    {
        testing_support::WriteBytes(SystemPath(), EncipherIndexFile(key, plain));
    }
    void WriteUser(const std::string& plain) { testing_support::WriteBytes(UserPath(), EncipherIndexFile(kTestKey, plain)); }
    static std::string Deciphered(const std::string& path)
    {
        std::string plain;
        EXPECT_TRUE(DecipherIndexFile(kTestKey, testing_support::ReadBytes(path), &plain)) << path;
        return plain;
    }
    // "group: name name | group: ..." of a library.
    static std::string Layout(const CVmIndexManager& library)
    {
        std::string out;
        for (const CVmIndexGroup* g = library.GetFirstGroup(); g; g = g->next) {
            if (!out.empty()) out += " | ";
            out += std::string(g->name) + ":";
            uint32_t n = 0;
            for (const CVmIndex* i = g->firstIndex; i; i = i->next, ++n) out += " " + std::string(i->name);
            // Each call also checks that the stored count agrees with the chain, so every layout
            // comparison tests both.
            EXPECT_EQ(n, g->count) << g->name;
        }
        return out;
    }

    testing_support::TempTree tree;
    std::string savedUser;
    std::vector<std::string> boxes;
};

}  // namespace library_fixture
