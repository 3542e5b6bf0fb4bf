#include "formula/vm_index_manager.h"

#include "formula/vm_index.h"

#include <cstring>

static_assert(sizeof(CVmIndex::name) == VMINDEX_NAME_SIZE);
static_assert(sizeof(CVmIndex::title) == VMINDEX_DESCRIPTION_SIZE);

const char* GetVmIndexName(const CVmIndex* index) { return index ? index->name : ""; }
const char* GetVmIndexDescription(const CVmIndex* index) { return index ? index->title : ""; }
CVmIndex* NextVmIndex(const CVmIndex* index) { return index ? index->next : nullptr; }

CVmIndexManager::~CVmIndexManager() { Clear(); }

CVmIndexManager* CVmIndexManager::GetInstance()
{
    static CVmIndexManager instance;
    return &instance;
}

CVmIndexGroup* CVmIndexManager::AddGroup(const char* name)
{
    auto* group = new CVmIndexGroup;
    if (name) std::strncpy(group->name, name, sizeof group->name - 1);
    CVmIndexGroup** tail = &firstGroup;
    while (*tail) tail = &(*tail)->next;
    *tail = group;
    return group;
}

void CVmIndexManager::AddIndex(CVmIndexGroup* group, CVmIndex* index)
{
    if (!group || !index) return;
    index->next = nullptr;
    CVmIndex** tail = &group->firstIndex;
    while (*tail) tail = &(*tail)->next;
    *tail = index;
}

CVmIndex* CVmIndexManager::GetIndexAt(int32_t n) const
{
    if (n < 0) return nullptr;
    for (CVmIndexGroup* g = firstGroup; g; g = g->next)
        for (CVmIndex* i = g->firstIndex; i; i = i->next)
            if (n-- == 0) return i;
    return nullptr;
}

int32_t CVmIndexManager::GetIndexCount() const
{
    int32_t count = 0;
    for (CVmIndexGroup* g = firstGroup; g; g = g->next)
        for (CVmIndex* i = g->firstIndex; i; i = i->next) ++count;
    return count;
}

void CVmIndexManager::Clear()
{
    while (firstGroup) {
        CVmIndexGroup* g = firstGroup;
        firstGroup = g->next;
        while (g->firstIndex) {
            CVmIndex* i = g->firstIndex;
            g->firstIndex = i->next;
            i->next = nullptr;
            delete i;
        }
        delete g;
    }
}

void CVmIndexManager::Load() {}
