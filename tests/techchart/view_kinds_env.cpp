// The page window makes K-line charts through the maker their room
// registers; these tests register it once before they start.
#include "techchart/tech_form.h"

#include <gtest/gtest.h>

namespace {
class ViewKinds : public ::testing::Environment {
public:
    void SetUp() override { RegisterTechChartView(); }
};
const auto* const kViewKinds = ::testing::AddGlobalTestEnvironment(new ViewKinds);
}  // namespace
