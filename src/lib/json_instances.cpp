// The one compiled copy of the JSON types' members (json.hpp declares them extern).
#include "lib/json.hpp"

template class nlohmann::basic_json<nlohmann::ordered_map>;
template class nlohmann::basic_json<>;
