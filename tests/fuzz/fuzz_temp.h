// A folder of the fuzz entry point's own in the temporary folder ($TMPDIR
// when set), removed with all it holds when the process ends normally.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzz_temp {

struct Folder {
    // prefix names the folder, e.g. "clfuzz-ini".
    explicit Folder(const char* prefix)
    {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string tmpl = (base / (std::string(prefix) + "-XXXXXX")).string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        path = tmpl;
    }
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string path;
};

}  // namespace fuzz_temp
