// A tree view of 10,000 nodes (100 groups of 100) filled through the class
// library and then wholly collapsed, against Qt's own tree widget filled and
// collapsed the same way, in one run: BM_TreeView* beside BM_QTreeWidget*.
// The goal is that both stay well inside a second and the ratio at most 3.
#include "bench_app.h"
#include "platform/windows/app.h"
#include "platform/testing.h"
#include "vcl/vcl.h"

#include <QtWidgets/QTreeWidget>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Node i opens a group when i % kGroup is 0, so nodes 0, 100, ... 9900 are top-level and each
// holds the 99 that follow: 100 groups and 9,900 children.
constexpr int kNodes = 10000, kGroup = 100;

// Labels run from IF2000 to IF11999; both benchmarks build them before timing and so fill their
// trees with the same text.
std::vector<std::string> Names()
{
    std::vector<std::string> n;
    for (int i = 0; i < kNodes; ++i) n.push_back("IF" + std::to_string(2000 + i));
    return n;
}

void BM_TreeViewFillExpandCollapse10000(benchmark::State& state)
{
    StartBenchApplication();
    std::vector<std::string> names = Names();
    // Each node gets the address of its own element, so this vector must not be resized while the
    // tree holds nodes.
    std::vector<int> data(kNodes);
    TForm* form = new TForm(nullptr);
    form->ClientWidth = 400;
    form->ClientHeight = 600;
    auto* tree = new TTreeView(form);
    tree->Parent = form;
    tree->SetBounds(0, 0, 400, 600);
    form->Show();
    for (auto _ : state) {
        tree->Items->BeginUpdate();
        TTreeNode* group = nullptr;
        for (int i = 0; i < kNodes; ++i) {
            // i = 0 takes this branch, so group is set before the first child needs it.
            if (i % kGroup == 0) group = tree->Items->AddObject(nullptr, AnsiString(names[size_t(i)]), &data[size_t(i)]);
            else tree->Items->AddChildObject(group, AnsiString(names[size_t(i)]), &data[size_t(i)]);
        }
        tree->Items->EndUpdate();
        tree->FullExpand();
        // Paints now, inside the timed iteration; otherwise the expanded state could be collapsed
        // again without ever being drawn.
        UpdateWindow(tree->Handle);
        tree->FullCollapse();
        UpdateWindow(tree->Handle);
        // Emptying is left out of the time, yet needed: the next iteration must start from an
        // empty tree.
        state.PauseTiming();
        tree->Items->Clear();
        state.ResumeTiming();
    }
    // The form owns the tree, which goes with it.
    delete form;
}
BENCHMARK(BM_TreeViewFillExpandCollapse10000)->Unit(benchmark::kMillisecond);

void BM_QTreeWidgetFillExpandCollapse10000(benchmark::State& state)
{
    StartBenchApplication();
    std::vector<std::string> names = Names();
    QTreeWidget tree;
    tree.setHeaderHidden(true);
    tree.setUniformRowHeights(true);
    tree.resize(400, 600);
    tree.show();
    for (auto _ : state) {
        QTreeWidgetItem* group = nullptr;
        for (int i = 0; i < kNodes; ++i) {
            // Created without a parent; the tree or the group takes ownership below, and clear()
            // deletes them all.
            auto* item = new QTreeWidgetItem(QStringList(QString::fromStdString(names[size_t(i)])));
            if (i % kGroup == 0) {
                tree.addTopLevelItem(item);
                group = item;
            } else {
                group->addChild(item);
            }
        }
        tree.expandAll();
        tree.repaint();
        // Only top-level items have children, so closing these collapses the whole tree.
        for (int i = 0; i < tree.topLevelItemCount(); ++i) tree.topLevelItem(i)->setExpanded(false);
        tree.repaint();
        state.PauseTiming();
        tree.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QTreeWidgetFillExpandCollapse10000)->Unit(benchmark::kMillisecond);

}  // namespace
