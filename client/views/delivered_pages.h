// The page files delivered with the program in the configuration folder:
// the default page that a first start opens and the system pages of the
// page list. They are made by the page writer itself (tools/pagegen writes
// them into resources/cfg/, and a test checks the delivered bytes against
// it), so they always read back as this program reads pages.
#pragma once
#include <string>
#include <utility>
#include <vector>

// File name (in the configuration folder) and bytes of every delivered page.
std::vector<std::pair<std::string, std::string>> DeliveredPages();
