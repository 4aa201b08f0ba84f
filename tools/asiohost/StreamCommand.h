#pragma once
// `asiohost stream`: streams through a driver and measures its callbacks.
#include <string>
#include <vector>

namespace asiohost {

int RunStream(const std::vector<std::string>& words);

} // namespace asiohost
