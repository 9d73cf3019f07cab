#pragma once
// The temporary files a write killed midway leaves behind, recognised by their exact name
// pattern ("<target><tag>.<pid>.<n>", see atomic_write) and removed once their writer is gone.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace kalemo {

// Whether a process of that id is running (one this user may not signal counts too).
bool process_alive(long pid);

// The writer's process id when `name` is "<target><tag>.<pid>.<n>" for some non-empty target.
std::optional<long> temporary_name_pid(std::string_view name, std::string_view tag);

// Removes the regular files of `folder` (and of its subfolders when `recursive`; links are
// never followed) named as temporary files with one of `tags` whose process is gone, except
// those `keep` names (relative to `folder`, "/" between components). Files of this process
// and of running ones may be writes in progress and stay. Answers how many were removed.
std::uint64_t remove_leftover_temporaries(const std::filesystem::path& folder,
                                          std::initializer_list<std::string_view> tags, bool recursive,
                                          const std::function<bool(const std::string&)>& keep = nullptr);

}  // namespace kalemo
