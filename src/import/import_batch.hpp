#pragma once
// Streamed imports: a batch of photos built in parallel, each reported over
// the page's channel as soon as its record is ready.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lib/command.hpp"

namespace kalemo::import {

// Every image file below the folder, depth first, each folder's entries in
// name order; links met inside are neither followed nor kept. The walk stops
// (keeping what it has) when `keep_going` says no before an entry.
std::vector<std::string> collect_image_files(const std::string& folder, const std::function<bool()>& keep_going);

// An empty list when the path is not a folder.
std::vector<std::string> list_image_files(const std::string& folder);

// Sends "started", one "image" or "failed" per photo begun while the import
// generation still equals `generation`, then "done". Returns after "done".
void run_import_batch(const std::vector<std::string>& paths, Channel& channel, std::uint64_t generation);

}  // namespace kalemo::import
