#pragma once

// The library summary that parse-m3u and load print: counts, and entries by region, quality and group.

#include "librarymodel.h"

#include <nlohmann/json.hpp>

nlohmann::ordered_json librarySummaryJson(const zelvani::PlaylistLibrary &library);
