// A temporary program tree for a benchmark: <tmp>/<prefix>-<random>/bin is
// the working folder while the tree lives (so "..\data" and "..\cfg" land
// beside it); the old working folder comes back and the tree goes after.
#pragma once
#include "platform/files/fileapi.h"

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

class BenchProgramTree {
public:
    explicit BenchProgramTree(const std::string& prefix)
    {
        root = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root / "bin");
        oldCwd_ = GetCurrentDirectoryA();
        SetCurrentDirectoryA((root / "bin").string().c_str());
    }
    ~BenchProgramTree()
    {
        SetCurrentDirectoryA(oldCwd_.c_str());
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    BenchProgramTree(const BenchProgramTree&) = delete;
    BenchProgramTree& operator=(const BenchProgramTree&) = delete;

    std::filesystem::path root;

private:
    std::string oldCwd_;
};
