/*
 * Adds one group to the process-wide indicator library and fills it with a heap-allocated index
 * per pair; a name may fill its whole field, a title stops one byte short.
 */
#include "kb_fixture.h"

#include "formula/vm_index.h"

namespace kb_fixture {

void AddIndicatorGroup(const char* group, const std::vector<std::pair<std::string, std::string>>& list)
{
    CVmIndexGroup* g = CVmIndexManager::GetInstance()->AddGroup(group);
    for (const auto& [name, title] : list) {
        auto* index = new CVmIndex;
        std::memcpy(index->name, name.data(), std::min(name.size(), sizeof index->name));
        std::strncpy(index->title, title.c_str(), sizeof index->title - 1);
        CVmIndexManager::GetInstance()->AddIndex(g, index);
    }
}

}  // namespace kb_fixture
