// The page window makes views through the makers their rooms register; the
// running program registers them when its main window is made, these tests
// once before they start.
#include "mainwindow/view_kinds.h"

#include <gtest/gtest.h>

namespace {
class ViewKinds : public ::testing::Environment {
public:
    void SetUp() override { InstallViewKinds(); }
};
const auto* const kViewKinds = ::testing::AddGlobalTestEnvironment(new ViewKinds);
}  // namespace
